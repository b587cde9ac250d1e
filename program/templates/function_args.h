#pragma once
// How the catalogue's functions read their arguments: an absent argument is none, integers are read as
// they are or by their number form cut toward zero.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "program/templates/jinja_eval.h"
#include "program/templates/jinja_value.h"

namespace corvane::templates {

// Argument i, or none when the list is shorter.
inline const Value& argOr(const List& args, std::size_t i) {
  static const Value kNone;
  return i < args.size() ? args[i] : kNone;
}

// Argument i as text; empty when absent.
inline std::string argStr(const List& args, std::size_t i) { return jString(argOr(args, i)); }

// A float cut toward zero to an integer; NaN gives 0 and values beyond the integers the nearest end.
inline std::int64_t truncToInt(double d) {
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  if (d >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
  if (d < -0x1p63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// Argument i read as an integer (absent gives 0).
inline std::int64_t argInt(const List& args, std::size_t i) {
  const Value& v = argOr(args, i);
  if (v.kind() == Value::Kind::Int) return v.asInt();
  return truncToInt(jFloat(v));
}

// A catalogue function from a plain one: the catalogue's functions never fail.
template <class F>
TemplateFunction never(F f) {
  return [f](const List& args) -> Result<Value> { return f(args); };
}

}  // namespace corvane::templates

// The operators with two operands, and arithmetic negation.
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "program/templates/jinja_value.h"

namespace corvane::templates {

namespace {

// Computes the operators on finished values and maps operators to and from their text through one
// table. jBinary picks the operation; arithmetic, modulo and compare do the numeric work, with
// jFloat giving the number form of anything that is not handled as an integer, string or list.
// Division by zero gives 0 rather than an error, and integer overflow wraps or saturates. The one
// error is an unknown operator, which includes or and and. Operands are not modified.
struct OpName {
  std::string_view text;
  BinaryOp op;
};

constexpr OpName kOps[] = {
    {"or", BinaryOp::Or},    {"and", BinaryOp::And},      {"==", BinaryOp::Eq}, {"!=", BinaryOp::Ne},
    {"<", BinaryOp::Lt},     {">", BinaryOp::Gt},         {"<=", BinaryOp::Le}, {">=", BinaryOp::Ge},
    {"in", BinaryOp::In},    {"not in", BinaryOp::NotIn}, {"+", BinaryOp::Add}, {"-", BinaryOp::Sub},
    {"~", BinaryOp::Concat}, {"*", BinaryOp::Mul},        {"/", BinaryOp::Div}, {"//", BinaryOp::FloorDiv},
    {"%", BinaryOp::Mod},
};

// Converting a float outside the 64-bit range (or NaN) to an integer is undefined in C++; these
// saturate instead, and NaN gives 0.
std::int64_t saturatingInt(double d) {
  if (std::isnan(d)) return 0;
  // The limit is 2^63, one above the largest integer, because that integer has no exact double;
  // hence >= here. The lower limit, -2^63, is exact and fits, hence the strict < below.
  if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// The integer part used by "%": integers as they are, anything else its number form cut toward zero.
std::int64_t integerPart(const Value& v) {
  if (v.kind() == Value::Kind::Int) return v.asInt();
  return saturatingInt(std::trunc(jFloat(v)));
}

// Sums are made unsigned, where overflow wraps, and turned back here; signed overflow would be
// undefined. 9223372036854775807 + 1 gives -9223372036854775808.
std::int64_t wrap(std::uint64_t u) { return static_cast<std::int64_t>(u); }

// Takes Add, Sub or Mul, and default stands for Mul. Two integers stay an integer; any other pair
// is computed and returned as a float.
Value arithmetic(BinaryOp op, const Value& a, const Value& b) {
  if (a.kind() == Value::Kind::Int && b.kind() == Value::Kind::Int) {
    auto x = static_cast<std::uint64_t>(a.asInt());
    auto y = static_cast<std::uint64_t>(b.asInt());
    switch (op) {
      case BinaryOp::Add: return Value::integer(wrap(x + y));
      case BinaryOp::Sub: return Value::integer(wrap(x - y));
      default: return Value::integer(wrap(x * y));
    }
  }
  double x = jFloat(a), y = jFloat(b);
  switch (op) {
    case BinaryOp::Add: return Value::number(x + y);
    case BinaryOp::Sub: return Value::number(x - y);
    default: return Value::number(x * y);
  }
}

// Both operands are cut to integers first, so 7.9 % 3 is 1 and 7 % 0.5 has divisor 0 and gives 0.
// For -7 % 3 the C++ remainder is -1, whose sign differs from the divisor's, so 3 is added and the
// result is 2; 7 % -3 gives -2 in the same way.
Value modulo(const Value& a, const Value& b) {
  std::int64_t divisor = integerPart(b);
  if (divisor == 0) return Value::integer(0);
  std::int64_t dividend = integerPart(a);
  if (divisor == -1) return Value::integer(0);  // also keeps the smallest integer from trapping
  std::int64_t r = dividend % divisor;
  // Floored remainder: it takes the sign of the divisor (from 0 up to a positive divisor).
  if (r != 0 && ((r < 0) != (divisor < 0))) r += divisor;
  return Value::integer(r);
}

// Two strings compare byte by byte, so "10" is less than "9"; any other pair compares as numbers.
bool compare(BinaryOp op, const Value& a, const Value& b) {
  if (a.kind() == Value::Kind::String && b.kind() == Value::Kind::String) {
    int c = a.asString().compare(b.asString());
    switch (op) {
      case BinaryOp::Lt: return c < 0;
      case BinaryOp::Gt: return c > 0;
      case BinaryOp::Le: return c <= 0;
      default: return c >= 0;
    }
  }
  double x = jFloat(a), y = jFloat(b);
  // NaN acts as equal to everything here: <= and >= hold, < and > do not.
  if (std::isnan(x) || std::isnan(y)) return op == BinaryOp::Le || op == BinaryOp::Ge;
  switch (op) {
    case BinaryOp::Lt: return x < y;
    case BinaryOp::Gt: return x > y;
    case BinaryOp::Le: return x <= y;
    default: return x >= y;
  }
}

}  // namespace

// On false op is left untouched, so it must not be read then.
bool binaryOpFromText(std::string_view text, BinaryOp& op) {
  for (const auto& entry : kOps)
    if (entry.text == text) {
      op = entry.op;
      return true;
    }
  return false;
}

std::string_view binaryOpText(BinaryOp op) {
  for (const auto& entry : kOps)
    if (entry.op == op) return entry.text;
  return "?";
}

Result<Value> jBinary(std::string_view op, const Value& a, const Value& b) {
  BinaryOp known;
  // or and and are in the table but are refused here. The lookup comes first in the condition
  // because known has no value until it succeeds.
  if (!binaryOpFromText(op, known) || known == BinaryOp::Or || known == BinaryOp::And)
    return fail(fmt::format("unknown operator {}", op));
  return jBinary(known, a, b);
}

Result<Value> jBinary(BinaryOp op, const Value& a, const Value& b) {
  switch (op) {
    case BinaryOp::Add:
      // The left operand decides: a string on the left appends the text of whatever is on the
      // right, while a number on the left with a string on the right goes to arithmetic.
      if (a.kind() == Value::Kind::String) {
        std::string text = a.asString();
        appendString(text, b);
        return Value::string(std::move(text));
      }
      if (a.kind() == Value::Kind::List && b.kind() == Value::Kind::List) {
        List items = a.asList();
        items.insert(items.end(), b.asList().begin(), b.asList().end());
        return Value::list(std::move(items));
      }
      return arithmetic(op, a, b);
    case BinaryOp::Sub:
    case BinaryOp::Mul: return arithmetic(op, a, b);
    case BinaryOp::Div: {
      double divisor = jFloat(b);
      if (divisor == 0) return Value::integer(0);
      // The quotient is a float even when it is whole; the zero case above gives an integer.
      return Value::number(jFloat(a) / divisor);
    }
    case BinaryOp::FloorDiv: {
      double divisor = jFloat(b);
      if (divisor == 0) return Value::integer(0);
      // Rounds down, not toward zero: -7 // 2 is floor(-3.5), which is -4.
      return Value::integer(saturatingInt(std::floor(jFloat(a) / divisor)));
    }
    case BinaryOp::Mod: return modulo(a, b);
    case BinaryOp::Concat: {
      std::string text;
      appendString(text, a);
      appendString(text, b);
      return Value::string(std::move(text));
    }
    case BinaryOp::Lt:
    case BinaryOp::Gt:
    case BinaryOp::Le:
    case BinaryOp::Ge: return Value::boolean(compare(op, a, b));
    case BinaryOp::Eq: return Value::boolean(jEqual(a, b));
    case BinaryOp::Ne: return Value::boolean(!jEqual(a, b));
    // The operands swap places: jContains takes the container first, and in x in items that is the
    // right one.
    case BinaryOp::In: return Value::boolean(jContains(b, a));
    case BinaryOp::NotIn: return Value::boolean(!jContains(b, a));
    case BinaryOp::Or:
    case BinaryOp::And: break;
  }
  return fail(fmt::format("unknown operator {}", binaryOpText(op)));
}

// The smallest integer has no positive counterpart and wraps back to itself.
Value jNegate(const Value& value) {
  if (value.kind() == Value::Kind::Int) return Value::integer(wrap(0 - static_cast<std::uint64_t>(value.asInt())));
  return Value::number(-jFloat(value));
}

}  // namespace corvane::templates

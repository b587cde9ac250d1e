// Rendering: running statement nodes and evaluating expressions in a context.
#include "program/templates/jinja_eval.h"

#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "program/base/text.h"
#include "program/templates/render_memo.h"

namespace corvane::templates {

namespace {

constexpr std::string_view kLoop = "loop";

// Where a for-loop is: what its "loop" variable tells.
struct LoopPass {
  std::int64_t index0 = 0;
  std::int64_t length = 0;
  Value parent;  // the enclosing loop's "loop", or none
};

// The "loop" map of a pass, as templates see it when they use it whole.
Value loopMap(const LoopPass& pass) {
  const bool first = pass.index0 == 0, last = pass.index0 == pass.length - 1;
  return Value::map(Map{
      {"first", Value::boolean(first)},
      {"index", Value::integer(pass.index0 + 1)},
      {"index0", Value::integer(pass.index0)},
      {"is_first", Value::boolean(first)},
      {"is_last", Value::boolean(last)},
      {"last", Value::boolean(last)},
      {"length", Value::integer(pass.length)},
      {"parent", pass.parent},
  });
}

// A member of the "loop" map by its exact name, made without the map; none for another name.
std::optional<Value> loopMember(const LoopPass& pass, std::string_view name) {
  const bool first = pass.index0 == 0, last = pass.index0 == pass.length - 1;
  if (name == "index") return Value::integer(pass.index0 + 1);
  if (name == "index0") return Value::integer(pass.index0);
  if (name == "first" || name == "is_first") return Value::boolean(first);
  if (name == "last" || name == "is_last") return Value::boolean(last);
  if (name == "length") return Value::integer(pass.length);
  if (name == "parent") return pass.parent;
  return std::nullopt;
}

// The variables of a render: the caller's, only read, below the names set while rendering. The caller's
// are thus neither copied nor changed. Inside a for-loop "loop" is the loop's pass, made into a map only
// when a template uses it whole (most use only loop.index or loop.last).
class Variables {
 public:
  explicit Variables(VariableSource& given) : given_(given) {}
  const Value* find(std::string_view name) {
    if (pass_ && name == kLoop) {
      if (!passValue_) passValue_ = loopMap(*pass_);
      return &*passValue_;
    }
    if (!set_.empty())
      if (auto it = set_.find(name); it != set_.end()) return &it->second;
    return given_.find(name);
  }
  void set(const std::string& name, Value value) {
    if (name == kLoop) pass_ = nullptr;  // a set "loop" hides the pass until the next one
    set_.insert_or_assign(name, std::move(value));
  }
  // Forgets a name that find() did not know before it was set (so the caller's variables do not hold it).
  void forget(const std::string& name) {
    if (name == kLoop) pass_ = nullptr;
    set_.erase(name);
  }
  // "loop" is now this pass (which the caller keeps alive and changes only through here).
  void setPass(const LoopPass* pass) {
    static const std::string kLoopName(kLoop);
    if (!pass_) set_.erase(kLoopName);
    pass_ = pass;
    passValue_.reset();
  }
  const LoopPass* pass() const { return pass_; }

 private:
  VariableSource& given_;
  std::unordered_map<std::string, Value, NameHash, std::equal_to<>> set_;
  const LoopPass* pass_ = nullptr;  // while set, "loop" is this pass and set_ holds no "loop"
  std::optional<Value> passValue_;  // the pass's map, once asked for
};

// Shared by a render and all its included templates.
struct Shared {
  Variables variables;
  const FunctionMap* functions;
  const TemplateLoader* loader;
  std::uint64_t steps = 0;
  std::uint64_t maxSteps;
};

// One template being run. An included template writes straight into the output of the one that
// includes it, from start on; the bound on the output counts only its own text.
struct Context {
  Shared& shared;
  std::string& output;
  std::size_t start;
  int depth;
};

Result<Value> eval(Context& ctx, const Expr& e);
Result<void> run(Context& ctx, const std::vector<Node>& nodes);

Result<void> step(Context& ctx) {
  if (++ctx.shared.steps > ctx.shared.maxSteps)
    return fail(fmt::format("the template runs too long (over {} steps)", ctx.shared.maxSteps));
  return {};
}

Result<void> checkOutput(const Context& ctx) {
  if (ctx.output.size() - ctx.start > kMaxOutputBytes)
    return fail(fmt::format("the output is too long (over {} bytes)", kMaxOutputBytes));
  return {};
}

std::unexpected<Error> tooLarge() {
  return fail(fmt::format("a value grows too large (over {} bytes)", kMaxValueWeight));
}

Result<Value> checkWeight(Value v) {
  if (v.weight() > kMaxValueWeight) return tooLarge();
  return v;
}

// Renders the template of a name at the end of out. On failure out is as it was: a failed include
// shows none of its text.
Result<void> renderSub(Context& ctx, const std::string& name, std::string& out) {
  if (ctx.depth > kMaxIncludeDepth) return fail(fmt::format("templates include each other too deeply ({})", name));
  auto tpl = (*ctx.shared.loader)(name);
  if (!tpl) return std::unexpected(tpl.error());
  if (!*tpl) return fail(fmt::format("no prompt {}", quote(name)));
  const std::size_t start = out.size();
  out.reserve(start + (*tpl)->sourceBytes);
  Context child{ctx.shared, out, start, ctx.depth + 1};
  if (auto r = run(child, (*tpl)->nodes); !r) {
    out.resize(start);
    return fail(fmt::format("{}: {}", name, r.error().message));
  }
  return {};
}

std::int64_t indexPosition(const Value& i) {
  if (i.kind() == Value::Kind::Int) return i.asInt();
  double d = std::trunc(jFloat(i));
  if (std::isnan(d)) return 0;
  if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min() + 1;
  return static_cast<std::int64_t>(d);
}

Value indexValue(const Value& x, const Value& i) {
  if (i.kind() == Value::Kind::String) return jGet(x, i.asString());
  std::int64_t position = indexPosition(i);
  if (x.kind() == Value::Kind::List) {
    const List& items = x.asList();
    auto size = static_cast<std::int64_t>(items.size());
    if (position < 0) position += size;
    if (position < 0 || position >= size) return Value();
    return items[static_cast<std::size_t>(position)];
  }
  if (x.kind() == Value::Kind::String) {
    std::string_view text = x.asString();
    if (position < 0) {
      std::int64_t count = 0;
      for (std::size_t at = 0; at < text.size(); at += decodeRune(text, at).width) ++count;
      position += count;
      if (position < 0) return Value();
    }
    std::size_t at = 0;
    for (std::int64_t n = 0; at < text.size() && n < position; ++n) at += decodeRune(text, at).width;
    if (at >= text.size()) return Value();
    std::string character;
    appendRune(character, decodeRune(text, at).code);
    return Value::string(std::move(character));
  }
  return Value();
}

Result<Value> call(Context& ctx, const Expr& e) {
  List args;
  args.reserve(e.items.size() + (e.x ? 1 : 0));
  if (e.x) {
    auto r = eval(ctx, *e.x);
    if (!r) return r;
    args.push_back(std::move(*r));
  }
  for (const auto& item : e.items) {
    auto r = eval(ctx, *item);
    if (!r) return r;
    args.push_back(std::move(*r));
  }
  if (e.name == "render_template" || e.name == "render_subcomponent") {
    if (args.empty()) return Value::string("");
    std::string text;
    if (auto r = renderSub(ctx, jString(args.front()), text); !r) return std::unexpected(r.error());
    return Value::string(std::move(text));
  }
  auto it = ctx.shared.functions->find(e.name);
  if (it == ctx.shared.functions->end() || !it->second)
    return fail(fmt::format("unknown function or decorator {}", quote(e.name)));
  auto result = it->second(args);
  if (!result) return fail(fmt::format("{}(): {}", e.name, result.error().message));
  return checkWeight(std::move(*result));
}

Result<Value> eval(Context& ctx, const Expr& e) {
  switch (e.kind) {
    case ExprKind::Lit: return e.v;
    case ExprKind::Var: {
      if (const Value* v = ctx.shared.variables.find(e.name)) return *v;
      if (auto it = ctx.shared.functions->find(e.name); it != ctx.shared.functions->end() && it->second) {
        auto result = it->second(List{});
        return result ? std::move(*result) : Value();
      }
      return Value();
    }
    case ExprKind::Attr: {
      if (const LoopPass* pass = ctx.shared.variables.pass(); pass && e.x->kind == ExprKind::Var && e.x->name == kLoop)
        if (auto member = loopMember(*pass, e.name)) return std::move(*member);
      auto x = eval(ctx, *e.x);
      if (!x) return x;
      return jGet(*x, e.name);
    }
    case ExprKind::Index: {
      auto x = eval(ctx, *e.x);
      if (!x) return x;
      auto i = eval(ctx, *e.i);
      if (!i) return i;
      return indexValue(*x, *i);
    }
    case ExprKind::Call: return call(ctx, e);
    case ExprKind::Not: {
      auto x = eval(ctx, *e.x);
      if (!x) return x;
      return Value::boolean(!jTruthy(*x));
    }
    case ExprKind::Neg: {
      auto x = eval(ctx, *e.x);
      if (!x) return x;
      return jNegate(*x);
    }
    case ExprKind::Cond: {
      auto c = eval(ctx, *e.x);
      if (!c) return c;
      return eval(ctx, jTruthy(*c) ? *e.i : *e.y);
    }
    case ExprKind::Bin: {
      auto a = eval(ctx, *e.x);
      if (!a) return a;
      if (e.op == BinaryOp::And) {
        if (!jTruthy(*a)) return Value::boolean(false);
        auto b = eval(ctx, *e.i);
        if (!b) return b;
        return Value::boolean(jTruthy(*b));
      }
      if (e.op == BinaryOp::Or) return jTruthy(*a) ? std::move(*a) : eval(ctx, *e.i);
      auto b = eval(ctx, *e.i);
      if (!b) return b;
      if (e.op != BinaryOp::Add && e.op != BinaryOp::Concat) return jBinary(e.op, *a, *b);
      // Joining is where repeated sets could double a value without end.
      if (a->weight() + b->weight() > kMaxValueWeight) return tooLarge();
      auto joined = jBinary(e.op, *a, *b);
      if (!joined) return joined;
      return checkWeight(std::move(*joined));
    }
    case ExprKind::List: {
      List items;
      items.reserve(e.items.size());
      for (const auto& item : e.items) {
        auto v = eval(ctx, *item);
        if (!v) return v;
        items.push_back(std::move(*v));
      }
      return checkWeight(Value::list(std::move(items)));
    }
    case ExprKind::Dict: {
      Map members;
      for (std::size_t k = 0; k < e.items.size(); ++k) {
        auto v = eval(ctx, *e.items[k]);
        if (!v) return v;
        members.insert_or_assign(e.keys[k], std::move(*v));
      }
      return checkWeight(Value::map(std::move(members)));
    }
  }
  return fail("bad expression");
}

// The (key, value) pairs of one pass each, taken from the iterated value before the first pass.
class Passes {
 public:
  Passes(const Value& iterated, bool twoNames) : iterated_(iterated), twoNames_(twoNames) {
    switch (iterated.kind()) {
      case Value::Kind::String: {
        std::string_view text = iterated.asString();
        for (std::size_t at = 0; at < text.size(); at += decodeRune(text, at).width) ++count_;
        break;
      }
      case Value::Kind::List: count_ = iterated.asList().size(); break;
      case Value::Kind::Map:
        count_ = iterated.asMap().size();
        mapAt_ = iterated.asMap().begin();
        break;
      default: break;
    }
  }
  std::size_t count() const { return count_; }

  // The next pair; call exactly count() times.
  std::pair<Value, Value> next() {
    std::size_t j = taken_++;
    switch (iterated_.kind()) {
      case Value::Kind::String: {
        std::string_view text = iterated_.asString();
        Rune rune = decodeRune(text, byteAt_);
        std::string character;
        appendRune(character, rune.code);
        Value key = Value::integer(static_cast<std::int64_t>(byteAt_));
        byteAt_ += rune.width;
        return {key, Value::string(std::move(character))};
      }
      case Value::Kind::List: return {Value::integer(static_cast<std::int64_t>(j)), iterated_.asList()[j]};
      default: {
        auto it = mapAt_++;
        Value key = Value::string(it->first);
        return {key, twoNames_ ? it->second : key};
      }
    }
  }

 private:
  Value iterated_;  // holds lists and maps alive; they are immutable, so the passes cannot change
  bool twoNames_;
  std::size_t count_ = 0;
  std::size_t taken_ = 0;
  std::size_t byteAt_ = 0;
  Map::const_iterator mapAt_;
};

// A variable, or a chain of map members below one, as stored: printing it needs no copy. Null for any
// other expression and for names that are not stored (eval then gives functions or none).
const Value* storedValue(Context& ctx, const Expr& e) {
  if (e.kind == ExprKind::Var) {
    return ctx.shared.variables.find(e.name);
  }
  if (e.kind == ExprKind::Attr) {
    // loop.index and the like are made without the loop's map (eval's way).
    if (ctx.shared.variables.pass() && e.x->kind == ExprKind::Var && e.x->name == kLoop) return nullptr;
    const Value* x = storedValue(ctx, *e.x);
    if (!x || x->kind() != Value::Kind::Map) return nullptr;
    return findMember(x->asMap(), e.name);
  }
  return nullptr;
}

// Whether an expression is true. A stored value is looked at where it is: a condition on a long text
// copies nothing.
Result<bool> truthy(Context& ctx, const Expr& e) {
  if (const Value* stored = storedValue(ctx, e)) return jTruthy(*stored);
  auto v = eval(ctx, e);
  if (!v) return std::unexpected(v.error());
  return jTruthy(*v);
}

Result<void> runFor(Context& ctx, const Node& n) {
  auto iterated = eval(ctx, *n.e);
  if (!iterated) return std::unexpected(iterated.error());
  bool twoNames = !n.k.empty();
  Passes passes(*iterated, twoNames);
  if (passes.count() == 0) return run(ctx, n.els);

  Variables& vars = ctx.shared.variables;
  auto remember = [&](const std::string& name) -> std::optional<Value> {
    const Value* v = vars.find(name);
    return v ? std::optional<Value>(*v) : std::nullopt;
  };
  struct Saved {
    const std::string* name;
    std::optional<Value> value;
  };
  static const std::string kLoopName(kLoop);
  std::vector<Saved> saved;
  saved.push_back({&n.v, remember(n.v)});
  if (twoNames) saved.push_back({&n.k, remember(n.k)});
  // The enclosing loop's pass (or whatever "loop" was) comes back after the last pass.
  const LoopPass* enclosing = vars.pass();
  std::optional<Value> before = remember(kLoopName);
  LoopPass pass{0, static_cast<std::int64_t>(passes.count()), before.value_or(Value())};

  for (std::int64_t j = 0; j < pass.length; ++j) {
    if (auto r = step(ctx); !r) return r;
    auto [key, value] = passes.next();
    vars.set(n.v, std::move(value));
    if (twoNames) vars.set(n.k, std::move(key));
    pass.index0 = j;
    vars.setPass(&pass);
    if (auto r = run(ctx, n.bodies.front()); !r) {
      vars.setPass(enclosing);  // an error ends the render; the pass must not outlive this frame
      return r;
    }
  }
  if (enclosing) vars.setPass(enclosing);
  else if (before) vars.set(kLoopName, std::move(*before));
  else vars.forget(kLoopName);
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
    if (it->value) vars.set(*it->name, std::move(*it->value));
    else vars.forget(*it->name);
  }
  return {};
}

Result<void> run(Context& ctx, const std::vector<Node>& nodes) {
  for (const Node& n : nodes) {
    if (auto r = step(ctx); !r) return r;
    switch (n.kind) {
      case NodeKind::Text: ctx.output += n.s; break;
      case NodeKind::Out: {
        if (const Value* stored = storedValue(ctx, *n.e)) {
          appendString(ctx.output, *stored);
          break;
        }
        auto v = eval(ctx, *n.e);
        if (!v) return std::unexpected(v.error());
        appendString(ctx.output, *v);
        break;
      }
      case NodeKind::Set: {
        auto v = eval(ctx, *n.e);
        if (!v) return std::unexpected(v.error());
        ctx.shared.variables.set(n.s, std::move(*v));
        break;
      }
      case NodeKind::Include: {
        // Most includes name their template in a literal string: its text is used where it stands.
        if (const Value& literal = n.e->v; n.e->kind == ExprKind::Lit && literal.kind() == Value::Kind::String) {
          if (auto r = renderSub(ctx, literal.asString(), ctx.output); !r) return r;
          break;
        }
        auto v = eval(ctx, *n.e);
        if (!v) return std::unexpected(v.error());
        if (auto r = renderSub(ctx, jString(*v), ctx.output); !r) return r;
        break;
      }
      case NodeKind::If: {
        const std::vector<Node>* chosen = &n.els;
        for (std::size_t c = 0; c < n.conds.size(); ++c) {
          auto holds = truthy(ctx, *n.conds[c]);
          if (!holds) return std::unexpected(holds.error());
          if (*holds) {
            chosen = &n.bodies[c];
            break;
          }
        }
        if (auto r = run(ctx, *chosen); !r) return r;
        break;
      }
      case NodeKind::For:
        if (auto r = runFor(ctx, n); !r) return r;
        break;
    }
    if (auto r = checkOutput(ctx); !r) return r;
  }
  return {};
}

RenderResult renderWith(const Template& tpl, VariableSource& variables, const RenderEnvironment& environment) {
  static const FunctionMap kNoFunctions;
  RenderMemoScope memo;
  Shared shared{Variables(variables), environment.functions ? environment.functions.get() : &kNoFunctions,
                &environment.loader, 0, environment.maxSteps};
  RenderResult result;
  result.text.reserve(tpl.sourceBytes);
  Context ctx{shared, result.text, 0, 0};
  auto r = run(ctx, tpl.nodes);
  if (!r) result.error = Error{fmt::format("{}: {}", tpl.name, r.error().message)};
  return result;
}

RenderEnvironment installedEnvironment() {
  return RenderEnvironment{templateFuncs(), [](std::string_view name) { return loadSubTemplate(name); }};
}

}  // namespace

void VariableIndex::reserve(std::size_t names) { slots_.resize(std::bit_ceil(2 * names + 1)); }

void VariableIndex::add(std::string_view name, const Value* value) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = NameHash{}(name)&mask;
  for (; slots_[at].value; at = (at + 1) & mask)
    if (slots_[at].name == name) return;
  slots_[at] = Slot{name, value};
}

const Value* VariableIndex::find(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = NameHash{}(name)&mask; slots_[at].value; at = (at + 1) & mask)
    if (slots_[at].name == name) return slots_[at].value;
  return nullptr;
}

const Value* MapVariables::find(std::string_view name) {
  if (map_.size() <= kIndexAbove) {
    auto it = map_.find(name);
    return it == map_.end() ? nullptr : &it->second;
  }
  if (!indexed_) {
    index_.reserve(map_.size());
    for (const auto& [key, value] : map_) index_.add(key, &value);
    indexed_ = true;
  }
  return index_.find(name);
}

RenderResult Render(const Template& tpl, const Map& variables, const RenderEnvironment& environment) {
  MapVariables source(variables);
  if (!environment.loader) {
    RenderEnvironment withLoader = environment;
    withLoader.loader = [](std::string_view name) { return loadSubTemplate(name); };
    return renderWith(tpl, source, withLoader);
  }
  return renderWith(tpl, source, environment);
}

RenderResult Render(const Template& tpl, const Map& variables) {
  return Render(tpl, variables, installedEnvironment());
}

RenderResult Render(const Template& tpl, VariableSource& variables) {
  return renderWith(tpl, variables, installedEnvironment());
}

RenderResult Render(const Template& tpl, const Json& variables) {
  Map vars;
  if (variables.is_object())
    for (auto it = variables.begin(); it != variables.end(); ++it) vars.insert_or_assign(it.key(), jValue(it.value()));
  MapVariables source(vars);
  return renderWith(tpl, source, installedEnvironment());
}

RenderResult renderString(std::string_view name, std::string_view text, const Map& variables,
                          const RenderEnvironment& environment) {
  auto tpl = parseTemplate(name, text);
  if (!tpl) return RenderResult{{}, tpl.error()};
  return Render(**tpl, variables, environment);
}

RenderResult renderString(std::string_view name, std::string_view text, const Map& variables) {
  return renderString(name, text, variables, installedEnvironment());
}

}  // namespace corvane::templates

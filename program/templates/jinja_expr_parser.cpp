// The expression parser: tokens to an expression tree, one operation per precedence level.
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "program/base/text.h"
#include "program/templates/jinja_syntax.h"

namespace corvane::templates {

namespace {

// Turns expression text into a tree by recursive descent. parseExpr tokenizes the text and hands
// the tokens to a single-use ExprParser, whose whole() starts at the loosest operators and works
// down through ternary, or, and, not, comparison, addition, multiplication, unary minus and
// postfix to primary. The levels share one cursor, pos_, which moves only forward, and choose by
// looking one or two tokens ahead. Operator nodes pass through finish, which bounds the height of
// the tree, while nesting_ bounds the recursion of the parser itself. The first error goes up to
// the caller and ends the parse.
constexpr std::string_view kTooDeep = "expression nested too deeply";

ExprPtr makeExpr(ExprKind kind) {
  auto e = std::make_unique<Expr>();
  e->kind = kind;
  return e;
}

// A missing child counts as 0, so finish can look at the child slots without knowing which ones a
// node kind uses.
int heightOf(const ExprPtr& e) { return e ? e->height : 0; }

class ExprParser {
 public:
  explicit ExprParser(std::vector<jTok> tokens) : tokens_(std::move(tokens)) {}

  // The leftover check rejects text such as a b: ternary stops after a, and b would otherwise be
  // dropped unnoticed.
  Result<ExprPtr> whole() {
    auto e = ternary();
    if (!e) return e;
    if (pos_ < tokens_.size()) return fail(fmt::format("unexpected {}", quote(tokens_[pos_].s)));
    return e;
  }

 private:
  // Null past the last token, so the result must be tested before it is read. The pointer stays
  // valid after pos_ moves, since tokens_ does not change during the parse.
  const jTok* peek(std::size_t ahead = 0) const {
    return pos_ + ahead < tokens_.size() ? &tokens_[pos_ + ahead] : nullptr;
  }
  // The kind is compared as well as the text, so a quoted "+" is not taken for an operator; isWord
  // does the same for words.
  bool isOp(std::string_view s, std::size_t ahead = 0) const {
    auto t = peek(ahead);
    return t && t->k == TokKind::Op && t->s == s;
  }
  bool isWord(std::string_view s, std::size_t ahead = 0) const {
    auto t = peek(ahead);
    return t && t->k == TokKind::Id && t->s == s;
  }

  // Gives the node back, or the depth error when the tree has grown too tall to evaluate safely.
  Result<ExprPtr> finish(ExprPtr e) {
    // Children are finished before their parent, so their stored heights are enough. A chain such
    // as a + b + c + d grows by one level per operator without any nested parsing, which is why
    // this bound is needed besides the one on nesting_.
    int h = std::max({heightOf(e->x), heightOf(e->i), heightOf(e->y)});
    for (const auto& item : e->items) h = std::max(h, heightOf(item));
    e->height = h + 1;
    if (e->height > kMaxExprHeight) return fail(std::string(kTooDeep));
    return e;
  }

  Result<ExprPtr> binary(BinaryOp op, ExprPtr a, ExprPtr b) {
    auto e = makeExpr(ExprKind::Bin);
    e->op = op;
    e->x = std::move(a);
    e->i = std::move(b);
    return finish(std::move(e));
  }

  Result<ExprPtr> ternary() {
    // Parentheses, brackets and arguments recurse through here without adding nodes.
    if (++nesting_ > kMaxExprNesting) return fail(std::string(kTooDeep));
    auto result = ternaryInner();
    // The early return above leaves the count raised, which has no effect because an error ends
    // the whole parse.
    --nesting_;
    return result;
  }

  // The value stands before its condition in the text, so a is parsed first but stored second: x
  // is the condition, i the value when it is true, y the other value. The else branch goes back
  // through ternary, so a if b else c if d else e groups to the right.
  Result<ExprPtr> ternaryInner() {
    auto a = orLevel();
    if (!a || !isWord("if")) return a;
    ++pos_;
    auto c = orLevel();
    if (!c) return c;
    ExprPtr b;
    if (isWord("else")) {
      ++pos_;
      auto r = ternary();
      if (!r) return r;
      b = std::move(*r);
    } else {
      // Without an else the node still gets a third child, a literal left at its default value.
      b = makeExpr(ExprKind::Lit);
    }
    auto e = makeExpr(ExprKind::Cond);
    e->x = std::move(*c);
    e->i = std::move(*a);
    e->y = std::move(b);
    return finish(std::move(e));
  }

  // Loops instead of recursing, so a or b or c becomes (a or b) or c. andLevel has already taken
  // the tighter operators, so a or b and c reads as a or (b and c).
  Result<ExprPtr> orLevel() {
    auto a = andLevel();
    while (a && (isWord("or") || isOp("||"))) {
      ++pos_;
      auto b = andLevel();
      if (!b) return b;
      a = binary(BinaryOp::Or, std::move(*a), std::move(*b));
    }
    return a;
  }

  Result<ExprPtr> andLevel() {
    auto a = notLevel();
    while (a && (isWord("and") || isOp("&&"))) {
      ++pos_;
      auto b = notLevel();
      if (!b) return b;
      a = binary(BinaryOp::And, std::move(*a), std::move(*b));
    }
    return a;
  }

  // Prefixes are counted, then wrapped around the operand from the inside out, so a long run of
  // them uses no extra stack and meets the height bound in finish. The operand is a whole
  // comparison: not a == b means not (a == b).
  Result<ExprPtr> notLevel() {
    int count = 0;
    while (isWord("not") || isOp("!")) {
      ++pos_;
      ++count;
    }
    auto x = cmpLevel();
    for (; x && count > 0; --count) {
      auto e = makeExpr(ExprKind::Not);
      e->x = std::move(*x);
      x = finish(std::move(e));
    }
    return x;
  }

  // Comparisons group to the left like arithmetic: a < b < c compares the outcome of a < b with c.
  Result<ExprPtr> cmpLevel() {
    auto a = addLevel();
    while (a) {
      auto t = peek();
      if (!t) break;
      BinaryOp op;
      if (t->k == TokKind::Op &&
          (t->s == "==" || t->s == "!=" || t->s == "<=" || t->s == ">=" || t->s == "<" || t->s == ">")) {
        // The result can be ignored because the six texts tested above are all in the operator
        // table.
        binaryOpFromText(t->s, op);
        ++pos_;
      } else if (isWord("in")) {
        op = BinaryOp::In;
        ++pos_;
      } else if (isWord("not") && isWord("in", 1)) {
        // Both words are checked before either is consumed, so a not without in behind it stays
        // unread and ends this level.
        op = BinaryOp::NotIn;
        pos_ += 2;
      } else if (isWord("is")) {
        ++pos_;
        bool negated = false;
        if (isWord("not")) {
          negated = true;
          ++pos_;
        }
        auto name = peek();
        if (!name) return fail("is what?");
        ++pos_;
        // A test becomes a call of a function named is_ plus the word, with the tested value in
        // items rather than as the receiver: x is not defined turns into Not over is_defined(x).
        auto call = makeExpr(ExprKind::Call);
        call->name = "is_" + name->s;
        call->items.push_back(std::move(*a));
        a = finish(std::move(call));
        if (a && negated) {
          auto e = makeExpr(ExprKind::Not);
          e->x = std::move(*a);
          a = finish(std::move(e));
        }
        continue;
      } else {
        break;
      }
      auto b = addLevel();
      if (!b) return b;
      a = binary(op, std::move(*a), std::move(*b));
    }
    return a;
  }

  // The three operators share one level, so a ~ b + c is (a ~ b) + c. For 1 + 2 * 3 the first
  // mulLevel gives 1 and the second takes 2 * 3 whole, which puts the product below the sum.
  Result<ExprPtr> addLevel() {
    auto a = mulLevel();
    while (a && (isOp("+") || isOp("-") || isOp("~"))) {
      BinaryOp op = isOp("+") ? BinaryOp::Add : isOp("-") ? BinaryOp::Sub : BinaryOp::Concat;
      ++pos_;
      auto b = mulLevel();
      if (!b) return b;
      a = binary(op, std::move(*a), std::move(*b));
    }
    return a;
  }

  Result<ExprPtr> mulLevel() {
    auto a = unaryLevel();
    while (a && (isOp("*") || isOp("//") || isOp("/") || isOp("%"))) {
      BinaryOp op = isOp("*")    ? BinaryOp::Mul
                    : isOp("//") ? BinaryOp::FloorDiv
                    : isOp("/")  ? BinaryOp::Div
                                 : BinaryOp::Mod;
      ++pos_;
      auto b = unaryLevel();
      if (!b) return b;
      a = binary(op, std::move(*a), std::move(*b));
    }
    return a;
  }

  // Minus binds tighter than * and looser than a suffix: -2 * 3 is (-2) * 3, while -x | abs
  // negates the filtered value.
  Result<ExprPtr> unaryLevel() {
    int count = 0;
    while (isOp("-")) {
      ++pos_;
      ++count;
    }
    auto x = postfix();
    for (; x && count > 0; --count) {
      auto e = makeExpr(ExprKind::Neg);
      e->x = std::move(*x);
      x = finish(std::move(e));
    }
    return x;
  }

  // Each suffix wraps the tree built so far, so suffixes apply from left to right. x.f(1) and x |
  // f(1) give the same node: a Call named f with x as receiver and 1 in items.
  Result<ExprPtr> postfix() {
    auto x = primary();
    while (x) {
      if (isOp(".")) {
        ++pos_;
        // The token is taken by its text whatever its kind, so items.0 gives an Attr named 0.
        auto name = peek();
        if (!name) return fail("missing name after .");
        ++pos_;
        if (isOp("(")) {
          ++pos_;
          x = call(name->s, std::move(*x));
        } else {
          auto e = makeExpr(ExprKind::Attr);
          e->name = name->s;
          e->x = std::move(*x);
          x = finish(std::move(e));
        }
      } else if (isOp("[")) {
        ++pos_;
        auto i = ternary();
        if (!i) return i;
        if (!isOp("]")) return fail("missing ]");
        ++pos_;
        auto e = makeExpr(ExprKind::Index);
        e->x = std::move(*x);
        e->i = std::move(*i);
        x = finish(std::move(e));
      } else if (isOp("|")) {
        ++pos_;
        auto name = peek();
        if (!name) return fail("missing filter name");
        ++pos_;
        if (isOp("(")) {
          ++pos_;
          x = call(name->s, std::move(*x));
        } else {
          auto e = makeExpr(ExprKind::Call);
          e->name = name->s;
          e->x = std::move(*x);
          x = finish(std::move(e));
        }
      } else {
        break;
      }
    }
    return x;
  }

  // A call whose "(" has been read; receiver is null for a plain call.
  Result<ExprPtr> call(std::string name, ExprPtr receiver) {
    auto e = makeExpr(ExprKind::Call);
    e->name = std::move(name);
    e->x = std::move(receiver);
    if (auto r = args(")", e->items); !r) return std::unexpected(r.error());
    return finish(std::move(e));
  }

  // Reads up to and including the closer, for calls and list literals alike. No items and a
  // trailing comma are both accepted: after the second comma in [1, 2,] the loop starts again and
  // meets the closer first.
  Result<void> args(std::string_view closer, std::vector<ExprPtr>& items) {
    for (;;) {
      if (!peek()) return fail(fmt::format("missing {}", closer));
      if (isOp(closer)) {
        ++pos_;
        return {};
      }
      // f(a, sep=b) gives the items a and b. The tokenizer makes == a token of its own, so f(a ==
      // b) does not match here.
      if (peek()->k == TokKind::Id && isOp("=", 1)) pos_ += 2;  // keyword arguments count by position
      auto item = ternary();
      if (!item) return std::unexpected(item.error());
      items.push_back(std::move(*item));
      if (!peek()) return fail(fmt::format("missing {}", closer));
      if (isOp(",")) {
        ++pos_;
        continue;
      }
      if (isOp(closer)) {
        ++pos_;
        return {};
      }
      return fail(fmt::format("expected , or {}", closer));
    }
  }

  // A dot selects floating point, and text that does not parse to its end, such as 1.2.3, counts
  // as 0. An integer past 64 bits is clamped: 9223372036854775808 becomes 9223372036854775807.
  static Value number(const std::string& text) {
    if (text.find('.') != std::string::npos) {
      double d = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::fixed);
      if (ec != std::errc() || end != text.data() + text.size()) return Value::number(0);
      return Value::number(d);
    }
    std::int64_t i = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
    if (ec == std::errc::result_out_of_range) return Value::integer(std::numeric_limits<std::int64_t>::max());
    return Value::integer(i);
  }

  static ExprPtr literal(Value v) {
    auto e = makeExpr(ExprKind::Lit);
    e->v = std::move(v);
    return e;
  }

  Result<ExprPtr> primary() {
    auto t = peek();
    if (!t) return fail("unexpected end");
    ++pos_;
    switch (t->k) {
      case TokKind::Id:
        // The constant words are tested before the call form and the variable, so none of them can
        // name a variable or a plain call.
        if (t->s == "none" || t->s == "None" || t->s == "null") return literal(Value());
        if (t->s == "true" || t->s == "True") return literal(Value::boolean(true));
        if (t->s == "false" || t->s == "False") return literal(Value::boolean(false));
        if (isOp("(")) {
          ++pos_;
          return call(t->s, nullptr);
        } else {
          auto e = makeExpr(ExprKind::Var);
          e->name = t->s;
          return e;
        }
      case TokKind::Num: return literal(number(t->s));
      case TokKind::Str: return literal(Value::string(t->s));
      case TokKind::Op: break;
    }
    if (t->s == "(") {
      auto e = ternary();
      if (!e) return e;
      if (!isOp(")")) return fail("missing )");
      ++pos_;
      return e;
    }
    if (t->s == "[") {
      auto e = makeExpr(ExprKind::List);
      if (auto r = args("]", e->items); !r) return std::unexpected(r.error());
      return finish(std::move(e));
    }
    if (t->s == "{") return dict();
    return fail(fmt::format("unexpected {}", quote(t->s)));
  }

  // Keys are fixed at parse time: literals by their text, bare names as themselves, anything else "".
  static std::string keyText(const Expr& key) {
    if (key.kind == ExprKind::Var) return key.name;
    if (key.kind != ExprKind::Lit) return "";
    if (key.v.kind() == Value::Kind::Float) return floatJsonText(key.v.asFloat());
    return jString(key.v);
  }

  // Counts nesting itself because a dict can be the key of another dict, a path that runs through
  // primary and back here without passing ternary.
  Result<ExprPtr> dict() {
    if (++nesting_ > kMaxExprNesting) return fail(std::string(kTooDeep));
    auto result = dictInner();
    --nesting_;
    return result;
  }

  Result<ExprPtr> dictInner() {
    auto e = makeExpr(ExprKind::Dict);
    for (;;) {
      if (!peek()) return fail("missing }");
      if (isOp("}")) {
        ++pos_;
        return finish(std::move(e));
      }
      auto key = primary();
      if (!key) return key;
      if (!isOp(":")) return fail("missing : in dict");
      ++pos_;
      auto value = ternary();
      if (!value) return value;
      // Both are added once the value has parsed, so keys and items keep the same length and match
      // by position. A repeated key is kept as a further pair.
      e->keys.push_back(keyText(**key));
      e->items.push_back(std::move(*value));
      if (isOp(",")) ++pos_;
    }
  }

  std::vector<jTok> tokens_;
  std::size_t pos_ = 0;
  int nesting_ = 0;
};

}  // namespace

Result<ExprPtr> parseExpr(std::string_view text) {
  auto tokens = jTokens(text);
  if (!tokens) return std::unexpected(tokens.error());
  return ExprParser(std::move(*tokens)).whole();
}

}  // namespace corvane::templates

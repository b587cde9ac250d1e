// The statement parser: pieces to the node tree of a Template.
#include <fmt/format.h>

#include "program/base/text.h"
#include "program/templates/jinja_syntax.h"

namespace corvane::templates {

namespace {

// Builds a Template from the lexer's pieces. parseTemplate runs jLex, then StmtParser, whose
// body() reads pieces in order and calls ifStmt or forStmt for blocks; these call body() again for
// their insides, and all of them advance the same pos_. body() does not judge a closing or
// dividing tag but hands it back as an Ending, and the caller decides whether it fits. Expressions
// inside tags go to parseExpr, and errors from them gain a line number here. The first error ends
// the parse.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The first word of a tag and the trimmed rest.
std::pair<std::string_view, std::string_view> splitWord(std::string_view tag) {
  // The word ends at white space alone, so {% if(x) %} has the word if(x) and is an unknown tag.
  std::size_t end = 0;
  while (end < tag.size() && !isSpace(tag[end])) ++end;
  return {tag.substr(0, end), trimSpace(tag.substr(end))};
}

// What ended a body: the whole text of a closing or dividing tag (empty at the end of the pieces), and
// its line.
struct Ending {
  // Empty is unambiguous: a tag without text is rejected by body as unknown and so cannot come
  // back as an ending.
  std::string tag;
  int line = 0;
};

class StmtParser {
 public:
  explicit StmtParser(std::vector<jPiece> pieces) : pieces_(std::move(pieces)) {}

  // At the outermost level no block is open, so any ending tag that comes back has nothing to
  // close.
  Result<std::vector<Node>> top(std::string_view name) {
    std::vector<Node> nodes;
    auto ending = body(nodes);
    if (!ending) return fail(fmt::format("{}: {}", name, ending.error().message));
    if (!ending->tag.empty()) return fail(fmt::format("{}: unexpected {{% {} %}}", name, ending->tag));
    return nodes;
  }

 private:
  Result<Ending> body(std::vector<Node>& nodes) {
    while (pos_ < pieces_.size()) {
      // The cursor moves before the piece is handled, so nested calls start behind the tag. The
      // reference and the views taken from it stay valid because pieces_ is not changed during the
      // parse.
      const jPiece& p = pieces_[pos_++];
      if (p.kind == 't') {
        if (!p.s.empty()) nodes.push_back(text(p.s));
        continue;
      }
      if (p.kind == 'e') {
        auto e = parseExpr(p.s);
        if (!e) return fail(fmt::format("line {}: {{{{ {} }}}}: {}", p.line, p.s, e.error().message));
        Node n;
        n.kind = NodeKind::Out;
        n.e = std::move(*e);
        nodes.push_back(std::move(n));
        continue;
      }
      auto [word, rest] = splitWord(p.s);
      // The whole tag is returned, not just the word, because ifStmt still needs the condition of
      // an elif.
      if (word == "elif" || word == "else" || word == "endif" || word == "endfor") return Ending{p.s, p.line};
      if (word == "if" || word == "for") {
        // Bounds the recursion of body through ifStmt and forStmt. Further elif branches loop
        // inside one ifStmt and do not count.
        if (nesting_ >= kMaxStatementNesting) return fail(fmt::format("line {}: statements nested too deeply", p.line));
        ++nesting_;
        auto n = word == "if" ? ifStmt(rest, p.line) : forStmt(rest, p.line);
        --nesting_;
        if (!n) return std::unexpected(n.error());
        nodes.push_back(std::move(*n));
      } else if (word == "set") {
        // The first = separates name and value, so x = a == b sets x to the outcome of a == b.
        auto eq = rest.find('=');
        if (eq == std::string_view::npos) return fail(fmt::format("line {}: set needs name = value", p.line));
        auto e = parseExpr(trimSpace(rest.substr(eq + 1)));
        if (!e) return fail(fmt::format("line {}: {}", p.line, e.error().message));
        Node n;
        n.kind = NodeKind::Set;
        n.s = std::string(trimSpace(rest.substr(0, eq)));
        n.e = std::move(*e);
        nodes.push_back(std::move(n));
      } else if (word == "include") {
        auto e = parseExpr(rest);
        if (!e) return fail(fmt::format("line {}: {}", p.line, e.error().message));
        Node n;
        n.kind = NodeKind::Include;
        n.e = std::move(*e);
        nodes.push_back(std::move(n));
      } else if (word == "raw") {
        raw(nodes);
      } else {
        return fail(fmt::format("line {}: unknown tag {{% {} %}}", p.line, word));
      }
    }
    return Ending{};
  }

  static Node text(std::string s) {
    Node n;
    n.kind = NodeKind::Text;
    n.s = std::move(s);
    return n;
  }

  // Everything up to the endraw tag is literal; the lexer has already dropped comments and applied
  // trim markers and line rules, so tags come back with one space inside each delimiter.
  void raw(std::vector<Node>& nodes) {
    std::string literal;
    while (pos_ < pieces_.size()) {
      const jPiece& p = pieces_[pos_++];
      if (p.kind == 's' && p.s == "endraw") break;
      if (p.kind == 't') literal += p.s;
      else if (p.kind == 'e') literal += "{{ " + p.s + " }}";
      else literal += "{% " + p.s + " %}";
    }
    if (!literal.empty()) nodes.push_back(text(std::move(literal)));
  }

  // Each pass adds one condition and one body, so conds and bodies match by position; els takes
  // the branch without a condition. Errors in a condition name the line of its own tag, a missing
  // endif the line of the if.
  Result<Node> ifStmt(std::string_view condition, int line) {
    Node n;
    n.kind = NodeKind::If;
    // Owned text is needed: for an elif it is cut from ending, which is gone by the next pass.
    std::string conditionText(condition);
    int conditionLine = line;
    for (;;) {
      auto c = parseExpr(conditionText);
      if (!c) return fail(fmt::format("line {}: if {}: {}", conditionLine, conditionText, c.error().message));
      n.conds.push_back(std::move(*c));
      n.bodies.emplace_back();
      auto ending = body(n.bodies.back());
      if (!ending) return std::unexpected(ending.error());
      auto [word, rest] = splitWord(ending->tag);
      if (word == "elif") {
        // 4 is the length of elif; the rest of the tag is the next condition.
        conditionText = std::string(trimSpace(std::string_view(ending->tag).substr(4)));
        conditionLine = ending->line;
        continue;
      }
      if (word == "endif") return n;
      // Behind else nothing but endif is accepted, so a second else or a later elif falls through
      // to the error, as does an endfor or the end of the template.
      if (word == "else") {
        auto last = body(n.els);
        if (!last) return std::unexpected(last.error());
        if (last->tag == "endif") return n;
      }
      return fail(fmt::format("line {}: if without endif", line));
    }
  }

  Result<Node> forStmt(std::string_view header, int line) {
    // The first in with a space on both sides divides the header: k, v in items gives the names k
    // and v and the list items. A further in belongs to the list expression.
    auto in = header.find(" in ");
    if (in == std::string_view::npos) return fail(fmt::format("line {}: for needs 'x in list'", line));
    Node n;
    n.kind = NodeKind::For;
    std::string_view names = header.substr(0, in);
    if (auto comma = names.find(','); comma != std::string_view::npos) {
      n.k = std::string(trimSpace(names.substr(0, comma)));
      n.v = std::string(trimSpace(names.substr(comma + 1)));
    } else {
      // With a single name k stays empty and the name goes to v.
      n.v = std::string(trimSpace(names));
    }
    auto iter = parseExpr(trimSpace(header.substr(in + 4)));
    if (!iter) return fail(fmt::format("line {}: {}", line, iter.error().message));
    n.e = std::move(*iter);
    n.bodies.emplace_back();
    auto ending = body(n.bodies.back());
    if (!ending) return std::unexpected(ending.error());
    // The else body goes to els, and the ending is read anew so that the check below covers both
    // forms.
    if (ending->tag == "else") {
      ending = body(n.els);
      if (!ending) return std::unexpected(ending.error());
    }
    if (ending->tag != "endfor") return fail(fmt::format("line {}: for without endfor", line));
    return n;
  }

  std::vector<jPiece> pieces_;
  std::size_t pos_ = 0;
  int nesting_ = 0;
};

}  // namespace

Result<std::shared_ptr<const Template>> parseTemplate(std::string_view name, std::string_view text) {
  auto pieces = jLex(text);
  if (!pieces) return std::unexpected(pieces.error());
  auto nodes = StmtParser(std::move(*pieces)).top(name);
  if (!nodes) return std::unexpected(nodes.error());
  auto t = std::make_shared<Template>();
  t->name = std::string(name);
  t->nodes = std::move(*nodes);
  t->sourceBytes = text.size();
  // The finished tree is handed out as const, so holders of the pointer can share it but not
  // change it.
  return std::shared_ptr<const Template>(std::move(t));
}

}  // namespace corvane::templates

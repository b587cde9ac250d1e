#pragma once
// The parsed form of a template: pieces, tokens, expression trees and statement nodes, and the lexer
// and parsers that make them. A parsed Template is never changed; several tasks may render it at once.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/templates/jinja_value.h"

namespace corvane::templates {

// Trees are kept shallow enough that evaluating and destroying them can never exhaust the stack.
inline constexpr int kMaxExprHeight = 200;
inline constexpr int kMaxExprNesting = 64;  // brackets, parentheses and dict literals inside each other
inline constexpr int kMaxStatementNesting = 100;

struct jPiece {
  char kind;  // 't' text, 's' statement tag, 'e' output tag
  std::string s;
  int line;
};

enum class TokKind : std::uint8_t { Str, Num, Id, Op };

struct jTok {
  TokKind k;
  std::string s;
};

// jLex: the pieces of a template text, with every white-space rule applied.
Result<std::vector<jPiece>> jLex(std::string_view text);
// jTokens: the tokens of one expression text.
Result<std::vector<jTok>> jTokens(std::string_view text);

enum class ExprKind : std::uint8_t { Lit, Var, Attr, Index, Call, Bin, Not, Neg, Cond, List, Dict };

struct Expr {
  ExprKind kind;
  int height = 1;                            // levels of the tree below and including this node
  Value v;                                   // Lit
  std::string name;                          // Var, Attr (the attribute), Call (the function)
  BinaryOp op = BinaryOp::Add;               // Bin
  std::unique_ptr<Expr> x;                   // Attr, Index, Not, Neg; Call's receiver; Bin's a; Cond's cond
  std::unique_ptr<Expr> i;                   // Index; Bin's b; Cond's a
  std::unique_ptr<Expr> y;                   // Cond's b
  std::vector<std::unique_ptr<Expr>> items;  // Call's arguments, List's items, Dict's values
  std::vector<std::string> keys;             // Dict
};
using ExprPtr = std::unique_ptr<Expr>;

enum class NodeKind : std::uint8_t { Text, Out, If, For, Set, Include };

struct Node {
  NodeKind kind = NodeKind::Text;
  std::string s;                          // Text; Set's name
  ExprPtr e;                              // Out, Set, Include; For's iterated expression
  std::vector<ExprPtr> conds;             // If
  std::vector<std::vector<Node>> bodies;  // If: one per condition; For: the body
  std::vector<Node> els;                  // If, For
  std::string k, v;                       // For: key name (empty in the one-name form) and value name
};

struct Template {
  std::string name;  // only for error messages
  std::vector<Node> nodes;
  std::size_t sourceBytes = 0;  // of the text it was parsed from: what a render reserves for its output
};

// parseExpr: one expression; the whole text must form it.
Result<ExprPtr> parseExpr(std::string_view text);
// parseTemplate: the only way in for whole templates.
Result<std::shared_ptr<const Template>> parseTemplate(std::string_view name, std::string_view text);

}  // namespace corvane::templates

// The compiler of the regular-expression engine: a syntax tree to the instructions the matcher runs.
// Counted repetitions are written out, so their counts and the program's size are bounded here.
#include <algorithm>

#include "program/base/regex_detail.h"

namespace corvane::regex_detail {
namespace {

// True for the shapes of *, + and ?, which emitRepeat builds from at most one copy of the body, so
// they use up none of the repetition budget.
bool simpleRepeat(const Node& n) { return (n.min == 0 || n.min == 1) && (n.max == -1 || (n.min == 0 && n.max == 1)); }

// Walks the tree once, appending instructions to program_; a branch whose target is not yet known
// is patched once here() reaches it. It keeps a reference to the tree, which must outlive it, and
// run() moves program_ out, so an instance serves for one run.
class Compiler {
 public:
  explicit Compiler(const Tree& tree) : tree_(tree) {}

  Result<Program> run() {
    if (!repeatsBounded(tree_.root, kMaxRepeat))
      return fail("bad repetition operator: counts inside one another multiply to more than 1000");
    // Slots 0 and 1 hold the bounds of the whole match, which is why group numbers start at 1.
    push({.op = Op::Save, .x = 0});
    emit(tree_.root);
    push({.op = Op::Save, .x = 1});
    push({.op = Op::Match});
    // This comes before anything reads the program: once push has dropped an instruction, the
    // branch targets no longer fit the code.
    if (tooBig_) return fail("pattern too large: it compiles to more than 20000 instructions");
    const std::size_t slots = 2 * (static_cast<std::size_t>(tree_.groups) + 1);
    // With 20000 instructions, 25 groups need 52 slots each, 1,040,000 in all, which fits under
    // 1,048,576; 26 groups need 1,080,000 and are refused.
    if (program_.insts.size() * slots > kMaxSlots) return fail("pattern too large: too many groups for its size");
    program_.classes = tree_.classes;
    program_.groups = tree_.groups;
    program_.names = tree_.names;
    program_.anchoredStart = anchored(tree_.root);
    // Runs last because it follows the finished branches and looks classes up in program_.classes.
    firstBytes();
    return std::move(program_);
  }

 private:
  const Tree& tree_;
  Program program_;
  bool tooBig_ = false;

  const Node& node(int n) const { return tree_.nodes[static_cast<std::size_t>(n)]; }
  std::uint32_t here() const { return static_cast<std::uint32_t>(program_.insts.size()); }

  std::uint32_t push(Inst inst) {
    if (program_.insts.size() >= kMaxProgram) {
      tooBig_ = true;
      // This index is one past the last instruction, where at() gives null, so later patches
      // through it do nothing.
      return here();
    }
    program_.insts.push_back(inst);
    return here() - 1;
  }
  Inst* at(std::uint32_t pc) { return pc < program_.insts.size() ? &program_.insts[pc] : nullptr; }
  void setY(std::uint32_t pc, std::uint32_t y) {
    if (Inst* inst = at(pc)) inst->y = y;
  }
  void setX(std::uint32_t pc, std::uint32_t x) {
    if (Inst* inst = at(pc)) inst->x = x;
  }

  // Counted repetitions, multiplied through their nesting, stay within budget (as RE2 counts them).
  bool repeatsBounded(int n, int budget) const {
    const Node& x = node(n);
    if (x.kind == Kind::Repeat && !simpleRepeat(x)) {
      // An open-ended {n,} counts as n. For (x{10}){100} the budget goes 1000, 10, 1 and passes;
      // with {101} outside it goes 1000, 9, 0 and is refused. Siblings each start from the same
      // budget, as only nesting multiplies.
      int m = x.max >= 0 ? x.max : x.min;
      // x{0} has m = 0, which must not be divided by.
      if (m > 0) budget /= m;
      if (budget == 0) return false;
    }
    return std::all_of(x.children.begin(), x.children.end(), [&](int c) { return repeatsBounded(c, budget); });
  }

  // Whether the node can match without consuming a unit. Assertions count, since they only test a
  // position; star relies on this to pick its loop shape.
  bool nullable(int n) const {
    const Node& x = node(n);
    switch (x.kind) {
      case Kind::Empty:
      case Kind::Assert: return true;
      case Kind::Rune:
      case Kind::Class:
      case Kind::AnyChar:
      case Kind::AnyNotNewline: return false;
      case Kind::Capture: return nullable(x.children[0]);
      case Kind::Concat: return std::all_of(x.children.begin(), x.children.end(), [&](int c) { return nullable(c); });
      case Kind::Alternate:
        return std::any_of(x.children.begin(), x.children.end(), [&](int c) { return nullable(c); });
      case Kind::Repeat: return x.min == 0 || nullable(x.children[0]);
    }
    return false;
  }

  // Whether every match must begin at the start of the text. A true answer makes the matcher give
  // up at once when from > 0, so it has to be certain; false merely loses that shortcut. Only the
  // first child of a sequence is looked at, and a repetition gives false, since (^a)* can also
  // match empty elsewhere.
  bool anchored(int n) const {
    const Node& x = node(n);
    if (x.kind == Kind::Assert) return x.assertion == Assertion::BeginText;
    if ((x.kind == Kind::Concat || x.kind == Kind::Capture) && !x.children.empty()) return anchored(x.children[0]);
    if (x.kind == Kind::Alternate)
      return std::all_of(x.children.begin(), x.children.end(), [&](int c) { return anchored(c); });
    return false;
  }

  // A split whose preferred branch is the next instruction (greedy) or the other (lazy); the other
  // branch is patched later through setOther.
  std::uint32_t split(bool greedy) {
    std::uint32_t pc = push({.op = Op::Split});
    if (greedy) setX(pc, pc + 1);
    else setY(pc, pc + 1);
    return pc;
  }
  void setOther(std::uint32_t pc, bool greedy, std::uint32_t target) {
    if (greedy) setY(pc, target);
    else setX(pc, target);
  }
  // A split back to loop (preferred when greedy), going on with the next instruction otherwise.
  void loopBack(std::uint32_t loop, bool greedy) {
    std::uint32_t pc = push({.op = Op::Split});
    if (greedy) setX(pc, loop), setY(pc, pc + 1);
    else setX(pc, pc + 1), setY(pc, loop);
  }

  void star(int child, bool greedy) {
    if (nullable(child)) {
      // An empty body could loop inside one step and lose the order of preference: (x+)? instead.
      std::uint32_t skip = split(greedy);
      // Taken after the skip split, so the loop returns to the body and not to the entry test.
      std::uint32_t loop = here();
      emit(child);
      loopBack(loop, greedy);
      setOther(skip, greedy, here());
      return;
    }
    // For a* starting at instruction 1: 1 is Split to 2 or 4, 2 is the rune, 3 jumps back to 1,
    // and 4 is whatever follows.
    std::uint32_t loop = split(greedy);
    emit(child);
    std::uint32_t back = push({.op = Op::Jump, .x = loop});
    (void)back;
    setOther(loop, greedy, here());
  }

  void emitRepeat(const Node& x) {
    const int child = x.children[0];
    const bool greedy = x.greedy;
    if (x.min == 0 && x.max == -1) return star(child, greedy);
    if (x.max == -1) {
      // min is at least 1 here, as star took the other case. x{3,} becomes two plain copies and a
      // third that loops on itself; x+ is just the looping copy.
      for (int k = 0; k + 1 < x.min && !tooBig_; ++k) emit(child);
      std::uint32_t loop = here();
      emit(child);
      loopBack(loop, greedy);
      return;
    }
    // Captures inside the body save to the same slots in each copy, so a later iteration
    // overwrites an earlier one's span.
    for (int k = 0; k < x.min && !tooBig_; ++k) emit(child);
    // x{n,m}: n copies, then m - n nested optional ones, which all skip to the same end.
    std::vector<std::uint32_t> skips;
    for (int k = x.min; k < x.max && !tooBig_; ++k) {
      // x{2,4} gives x x Split x Split x. Leaving at the first split passes over the second as
      // well, so each count is reached by one path; x{0} emits nothing.
      skips.push_back(split(greedy));
      emit(child);
    }
    for (std::uint32_t pc : skips) setOther(pc, greedy, here());
  }

  void emit(int n) {
    if (tooBig_) return;
    const Node& x = node(n);
    switch (x.kind) {
      case Kind::Empty: return;
      case Kind::Rune: push({.op = Op::Rune, .fold = x.fold, .x = x.rune}); return;
      case Kind::Class: push({.op = Op::Class, .x = static_cast<std::uint32_t>(x.index)}); return;
      case Kind::AnyChar: push({.op = Op::Any}); return;
      case Kind::AnyNotNewline: push({.op = Op::AnyNotNewline}); return;
      case Kind::Assert: push({.op = Op::Assert, .assertion = x.assertion}); return;
      case Kind::Capture: {
        // Group 1 uses slots 2 and 3, group 2 uses 4 and 5; run() sizes the slots by the same
        // rule.
        const auto slot = static_cast<std::uint32_t>(2 * x.index);
        push({.op = Op::Save, .x = slot});
        emit(x.children[0]);
        push({.op = Op::Save, .x = slot + 1});
        return;
      }
      case Kind::Concat:
        for (int c : x.children) emit(c);
        return;
      case Kind::Alternate: {
        std::vector<std::uint32_t> jumps;
        for (std::size_t k = 0; k + 1 < x.children.size(); ++k) {
          // The left alternative is the preferred branch, which gives leftmost-first matching.
          // a|b|c becomes Split a Jump Split b Jump c, with both jumps going past c.
          std::uint32_t pc = split(true);
          emit(x.children[k]);
          jumps.push_back(push({.op = Op::Jump}));
          // The other branch starts after the jump, at the next alternative's split or at the last
          // alternative.
          setY(pc, here());
        }
        emit(x.children.back());
        for (std::uint32_t pc : jumps) setX(pc, here());
        return;
      }
      case Kind::Repeat: emitRepeat(x); return;
    }
  }

  // The bytes a match may begin with: those of the units the start can consume. No set when an empty
  // match is possible or any byte may begin one.
  void firstBytes() {
    auto& first = program_.firstBytes;
    // Marking visited instructions ends the walk on loops. The order of visits does not matter, as
    // only the set of bytes is wanted.
    std::vector<bool> seen(program_.insts.size());
    std::vector<std::uint32_t> stack{0};
    // Bytes from 0x80 up are taken all together: they begin longer UTF-8 sequences and also
    // malformed units, which decode to U+FFFD.
    auto addNonAscii = [&] { std::fill(first.begin() + 0x80, first.end(), true); };
    while (!stack.empty()) {
      std::uint32_t pc = stack.back();
      stack.pop_back();
      if (pc >= seen.size() || seen[pc]) continue;
      seen[pc] = true;
      const Inst& inst = program_.insts[pc];
      switch (inst.op) {
        case Op::Split: stack.push_back(inst.y), stack.push_back(inst.x); break;
        case Op::Jump: stack.push_back(inst.x); break;
        case Op::Save:
        // An assertion is taken to hold, which can make the set too wide but cannot leave a byte
        // out.
        case Op::Assert: stack.push_back(pc + 1); break;
        // Returning early leaves firstBytesUseful false, so the matcher ignores whatever was
        // already put in the set.
        case Op::Match: return;  // an empty match: no set
        case Op::Any:
        case Op::AnyNotNewline: return;
        case Op::Rune:
          // Under fold even an ASCII letter may be met by a non-ASCII one: U+212A, the Kelvin
          // sign, lower-cases to k.
          if (inst.fold || inst.x >= 0x80) addNonAscii();
          for (char32_t c = 0; c < 0x80; ++c)
            if (c == inst.x || (inst.fold && c >= 'A' && c <= 'Z' && c + 32 == inst.x)) first[c] = true;
          break;
        case Op::Class: {
          const CharClass& cls = program_.classes[inst.x];
          for (char32_t c = 0; c < 0x80; ++c)
            if (cls.matches(c)) first[c] = true;
          // The ranges are sorted, so the last one's upper end tells whether any reaches beyond
          // ASCII.
          if (cls.negated || cls.fold || (!cls.ranges.empty() && cls.ranges.back().second >= 0x80)) addNonAscii();
          break;
        }
      }
    }
    // With all 256 bytes set, the matcher's skip ahead could pass over nothing.
    program_.firstBytesUseful = std::count(first.begin(), first.end(), true) < 256;
  }
};

}  // namespace

Result<Program> compile(const Tree& tree) { return Compiler(tree).run(); }

}  // namespace corvane::regex_detail

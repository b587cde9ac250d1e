// The matcher of the regular-expression engine: a Pike machine. Every thread of the program advances
// over the same unit of text in order of preference, at most one thread per instruction, so a search
// costs at most (instructions x units) steps and (instructions x capture slots) memory; the closure
// over empty moves uses its own stack, never the call stack.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/unicode_lower.h"
#include "program/base/regex.h"
#include "program/base/regex_detail.h"

namespace corvane {
namespace {

using namespace regex_detail;
constexpr std::size_t kUnset = RegexMatch::npos;

bool wordByte(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// The threads of one step: a sparse set of the instructions reached (so each is entered once) and, in
// order of preference, the threads waiting on a unit with their capture slots.
class Queue {
 public:
  Queue(std::size_t instructions, std::size_t slots)
      : sparse_(instructions), dense_(instructions), threads_(instructions), slots_(slots) {}

  bool seen(std::uint32_t pc) const {
    std::uint32_t k = sparse_[pc];
    return k < marked_ && dense_[k] == pc;
  }
  void mark(std::uint32_t pc) {
    sparse_[pc] = static_cast<std::uint32_t>(marked_);
    dense_[marked_++] = pc;
  }
  void addThread(std::uint32_t pc, const std::size_t* caps) {
    threads_[size_] = pc;
    if (slots_) {
      // Capture storage grows with the threads actually alive, up to instructions x slots.
      if (caps_.size() < (size_ + 1) * slots_) caps_.resize((size_ + 1) * slots_ * 2);
      std::copy(caps, caps + slots_, caps_.data() + size_ * slots_);
    }
    ++size_;
  }
  void clear() {
    marked_ = 0;
    size_ = 0;
  }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::uint32_t pc(std::size_t k) const { return threads_[k]; }
  std::size_t* caps(std::size_t k) { return caps_.data() + k * slots_; }

 private:
  std::vector<std::uint32_t> sparse_, dense_, threads_;
  std::size_t marked_ = 0, size_ = 0;
  std::size_t slots_;
  std::vector<std::size_t> caps_;
};

class Machine {
 public:
  Machine(const Program& program, std::string_view text, std::size_t slots)
      : program_(program),
        text_(text),
        slots_(slots),
        run_(program.insts.size(), slots),
        next_(program.insts.size(), slots),
        fresh_(slots, kUnset),
        stack_(program.insts.size() + 1) {}

  // Whether a match is found; its slots in best (when slots were asked for). earliest: stop at the
  // first match reached, whichever it is (enough to know that there is one).
  bool run(std::size_t from, Regex::Anchor anchor, bool earliest, std::vector<std::size_t>& best) {
    const std::size_t n = text_.size();
    if (program_.anchoredStart && from > 0) return false;
    const bool anchorStart = anchor != Regex::Anchor::None || program_.anchoredStart;
    Queue* run = &run_;
    Queue* next = &next_;
    bool matched = false;
    std::size_t pos = from;
    for (;;) {
      if (!matched && (!anchorStart || pos == from)) {
        if (run->empty() && !anchorStart && program_.firstBytesUseful) {
          // Nothing is under way: go straight to the next byte a match can begin with.
          while (pos < n && !program_.firstBytes[static_cast<unsigned char>(text_[pos])]) ++pos;
          if (pos >= n) break;
        }
        addThread(*run, 0, pos, fresh_.data());
      }
      // Nothing under way and nothing more may start: done.
      if (run->empty() && (matched || anchorStart)) break;
      char32_t unit = 0;
      std::size_t length = 0;
      if (pos < n) std::tie(unit, length) = decodeAt(text_, pos);
      next->clear();
      for (std::size_t k = 0; k < run->size(); ++k) {
        const Inst& inst = program_.insts[run->pc(k)];
        if (inst.op == Op::Match) {
          if (anchor == Regex::Anchor::Both && pos != n) continue;
          matched = true;
          if (earliest) return true;
          best.assign(run->caps(k), run->caps(k) + slots_);
          break;  // the threads after this one are less preferred: dropped
        }
        if (pos < n && consumes(inst, unit)) addThread(*next, run->pc(k) + 1, pos + length, run->caps(k));
      }
      std::swap(run, next);
      if (pos >= n) break;
      pos += length;
    }
    run_.clear();
    next_.clear();
    return matched;
  }

 private:
  struct Entry {
    std::uint32_t pc = 0;
    std::uint32_t slot = 0;  // with restore: the slot to put back
    std::size_t value = 0;   // with restore: its value
    bool restore = false;
  };

  const Program& program_;
  std::string_view text_;
  std::size_t slots_;
  Queue run_, next_;
  std::vector<std::size_t> fresh_;
  std::vector<Entry> stack_;

  bool consumes(const Inst& inst, char32_t c) const {
    switch (inst.op) {
      case Op::Rune: return inst.fold ? lowerCodePoint(c) == inst.x : c == inst.x;
      case Op::Class: return program_.classes[inst.x].matches(c);
      case Op::Any: return true;
      case Op::AnyNotNewline: return c != '\n';
      default: return false;
    }
  }

  bool holds(Assertion a, std::size_t pos) const {
    const std::size_t n = text_.size();
    switch (a) {
      case Assertion::BeginText: return pos == 0;
      case Assertion::EndText: return pos == n;
      case Assertion::BeginLine: return pos == 0 || text_[pos - 1] == '\n';
      case Assertion::EndLine: return pos == n || text_[pos] == '\n';
      case Assertion::WordBoundary:
      case Assertion::NotWordBoundary: {
        const bool before = pos > 0 && wordByte(text_[pos - 1]);
        const bool after = pos < n && wordByte(text_[pos]);
        return (before != after) == (a == Assertion::WordBoundary);
      }
    }
    return false;
  }

  // Follows the empty moves from pc at pos in order of preference, adding a thread for each
  // instruction that waits on a unit. caps is changed on the way and put back before returning.
  void addThread(Queue& queue, std::uint32_t start, std::size_t pos, std::size_t* caps) {
    if (queue.seen(start)) return;
    if (const Op op = program_.insts[start].op; op < Op::Split || op == Op::Match) {
      // The common case: straight to an instruction that waits on a unit.
      queue.mark(start);
      queue.addThread(start, caps);
      return;
    }
    // Each instruction is entered once per step, and each pushes at most one entry: the stack never
    // holds more than the program's instructions. Entries are written and read field by field.
    std::size_t top = 0;
    auto pushBranch = [&](std::uint32_t pc) {
      Entry& e = stack_[top++];
      e.pc = pc;
      e.restore = false;
    };
    pushBranch(start);
    while (top > 0) {
      Entry& entry = stack_[--top];
      if (entry.restore) {
        caps[entry.slot] = entry.value;
        continue;
      }
      std::uint32_t pc = entry.pc;
      for (bool going = true; going && !queue.seen(pc);) {
        queue.mark(pc);
        const Inst& inst = program_.insts[pc];
        switch (inst.op) {
          case Op::Jump: pc = inst.x; break;
          case Op::Split:
            pushBranch(inst.y);
            pc = inst.x;
            break;
          case Op::Save:
            if (inst.x < slots_) {
              Entry& e = stack_[top++];
              e.restore = true;
              e.slot = inst.x;
              e.value = caps[inst.x];
              caps[inst.x] = pos;
            }
            ++pc;
            break;
          case Op::Assert:
            if (holds(inst.assertion, pos)) ++pc;
            else going = false;
            break;
          default:
            queue.addThread(pc, caps);
            going = false;
            break;
        }
      }
    }
  }
};

std::size_t unitLength(std::string_view text, std::size_t at) { return decodeAt(text, at).second; }

void appendRewrite(std::string& out, std::string_view rewrite, const RegexMatch& m, const Regex& re) {
  for (std::size_t k = 0; k < rewrite.size(); ++k) {
    const char c = rewrite[k];
    if (c != '$' || k + 1 >= rewrite.size()) {
      out += c;
      continue;
    }
    const char d = rewrite[k + 1];
    if (d == '$') {
      out += '$';
      ++k;
    } else if (d >= '0' && d <= '9') {
      std::size_t group = static_cast<std::size_t>(d - '0');
      k += 1;
      if (k + 1 < rewrite.size() && rewrite[k + 1] >= '0' && rewrite[k + 1] <= '9' &&
          group * 10 + static_cast<std::size_t>(rewrite[k + 1] - '0') < m.size()) {
        group = group * 10 + static_cast<std::size_t>(rewrite[k + 1] - '0');
        ++k;
      }
      out += m.view(group);
    } else if (d == '{') {
      const std::size_t close = rewrite.find('}', k + 2);
      if (close == std::string_view::npos) {
        out += c;
        continue;
      }
      std::string_view name = rewrite.substr(k + 2, close - k - 2);
      int group = -1;
      if (!name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos)
        group = name.size() <= 3 ? std::stoi(std::string(name)) : -1;
      else group = re.groupNumber(name);
      if (group >= 0) out += m.view(static_cast<std::size_t>(group));
      k = close;
    } else {
      out += c;
    }
  }
}

}  // namespace

Result<Regex> Regex::compile(std::string_view pattern) {
  auto tree = regex_detail::parse(pattern);
  if (!tree) return std::unexpected(tree.error());
  auto program = regex_detail::compile(*tree);
  if (!program) return std::unexpected(program.error());
  return Regex(std::make_shared<const Program>(std::move(*program)));
}

Regex::Regex(std::string_view builtinPattern) {
  auto compiled = compile(builtinPattern);
  if (!compiled) {
    std::fprintf(stderr, "built-in regular expression %.*s does not compile: %s\n",
                 static_cast<int>(builtinPattern.size()), builtinPattern.data(), compiled.error().message.c_str());
    std::abort();
  }
  program_ = std::move(compiled->program_);
}

bool Regex::find(std::string_view text) const {
  Machine machine(*program_, text, 0);
  std::vector<std::size_t> none;
  return machine.run(0, Anchor::None, true, none);
}

std::optional<RegexMatch> Regex::search(std::string_view text, std::size_t from, Anchor anchor) const {
  if (from > text.size()) return std::nullopt;
  const std::size_t slots = 2 * (static_cast<std::size_t>(program_->groups) + 1);
  Machine machine(*program_, text, slots);
  RegexMatch match;
  if (!machine.run(from, anchor, false, match.spans_)) return std::nullopt;
  match.text_ = text;
  return match;
}

std::optional<RegexMatch> Regex::next(std::string_view text, const RegexMatch& previous) const {
  const std::size_t lastEnd = previous.end();
  std::size_t pos = lastEnd;
  while (pos <= text.size()) {
    auto m = search(text, pos);
    if (!m || m->length() > 0 || m->position() != lastEnd) return m;
    if (pos >= text.size()) break;
    pos += unitLength(text, pos);
  }
  return std::nullopt;
}

void Regex::forEachMatch(std::string_view text, const std::function<void(const RegexMatch&)>& each) const {
  for (auto m = search(text); m; m = next(text, *m)) each(*m);
}

std::vector<RegexMatch> Regex::matches(std::string_view text) const {
  std::vector<RegexMatch> out;
  forEachMatch(text, [&](const RegexMatch& m) { out.push_back(m); });
  return out;
}

std::string Regex::replaceAll(std::string_view text, const std::function<std::string(const RegexMatch&)>& with) const {
  std::string out;
  std::size_t last = 0;
  forEachMatch(text, [&](const RegexMatch& m) {
    out.append(text.substr(last, m.position() - last));
    out += with(m);
    last = m.end();
  });
  out.append(text.substr(last));
  return out;
}

std::string Regex::replaceAll(std::string_view text, std::string_view rewrite) const {
  return replaceAll(text, [&](const RegexMatch& m) {
    std::string out;
    appendRewrite(out, rewrite, m, *this);
    return out;
  });
}

int Regex::groups() const { return program_->groups; }

int Regex::groupNumber(std::string_view name) const {
  if (name.empty()) return -1;
  for (std::size_t k = 1; k < program_->names.size(); ++k)
    if (program_->names[k] == name) return static_cast<int>(k);
  return -1;
}

}  // namespace corvane

#pragma once
// Writes JSON text straight into a string, for the field tables (jsonstream.h) and document trees
// alike. The output is byte for byte what nlohmann's dump writes (compact, or indented with ": "
// after keys), or, for the configuration file, Go-style numbers and <, > and & escaped.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane {

struct JsonStyle {
  enum class Numbers : std::uint8_t {
    Shortest,  // nlohmann's: 1.0, 1e+21; a number that is not finite becomes null
    Go,        // Go's: 1, 1e+21, 1e-7; a number that is not finite fails the write
  };
  int indent = -1;  // spaces per level; below 0 compact
  Numbers numbers = Numbers::Shortest;
  bool escapeHtml = false;        // <, > and & inside strings as \u003c, \u003e, \u0026
  bool emptyListsAsNull = false;  // a record's list field that holds nothing is written as null
};

// Whether a key needs no escape in any style.
constexpr bool plainJsonKey(std::string_view key) {
  for (char c : key)
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' ||
        static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

// Not thread-safe; one writer per text. The caller opens and closes containers in pairs.
class JsonWriter {
 public:
  JsonWriter(std::string& out, JsonStyle style) : out_(out), style_(style) {}

  const JsonStyle& style() const { return style_; }
  // False once a value could not be written (a number that is not finite, under Go numbers).
  bool ok() const { return ok_; }

  void beginObject();
  // Goes on inside an object that another writer opened, as if this one had opened it; hasMembers: that
  // writer wrote members into it already. Lets several writers each write a run of one object's
  // members into a text of their own, which then join end to end as one writer would have written them.
  void continueObject(bool hasMembers);
  void key(std::string_view name);
  // A key known to need no escape in any style (the field tables' keys, checked when compiled). Inline:
  // the stores write millions of keys, and a key known when compiled is then copied in a step or two.
  void plainKey(std::string_view name) {
    Level& level = levels_.back();
    const bool comma = !level.empty;
    level.empty = false;
    afterKey_ = true;
    if (style_.indent >= 0) return indentedPlainKey(name, comma);
    // One step for the comma, the quoted key and the colon.
    put(name.size() + 4, [&](char* p) {
      char* q = p;
      *q = ',';
      q += comma;
      *q++ = '"';
      if (!name.empty()) std::memcpy(q, name.data(), name.size());  // an empty view may hold no pointer
      q += name.size();
      *q++ = '"';
      *q++ = ':';
      return static_cast<std::size_t>(q - p);
    });
  }
  void endObject() { close('}'); }
  void beginArray();
  void endArray() { close(']'); }

  void null();
  void boolean(bool value);
  void integer(std::int64_t value);
  void unsignedInteger(std::uint64_t value);
  void number(double value);
  // A 32-bit float in its shortest form that reads back to the same float (vectors stay compact).
  void shortFloat(float value);
  void string(std::string_view text) {
    beforeValue();
    quoted(text);
  }
  // A text known to need no escape in any style (a time's digits and signs), of at most `most` bytes, which
  // fill(p) writes at p, answering how many: it goes straight where it belongs.
  template <class Fill>
  void plainStringWith(std::size_t most, Fill fill) {
    beforeValue();
    put(most + 2, [&](char* p) {
      p[0] = '"';
      const std::size_t size = fill(p + 1);
      p[size + 1] = '"';
      return size + 2;
    });
  }

  // A document tree of either kind, in its own order.
  template <class J>
  void tree(const J& j);

 private:
  void beforeValue() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    beforeListedValue();
  }
  void beforeListedValue();
  void indentedPlainKey(std::string_view name, bool comma);
  void close(char bracket) {
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty && style_.indent >= 0) return closeIndented(bracket);
    out_ += bracket;
  }
  void closeIndented(char bracket);
  void newline(std::size_t level);
  void quoted(std::string_view text);
  void quotedFrom(std::string_view text, std::size_t from);
  void quotedIllFormed(std::string_view text);
  // Appends at most `most` bytes in one step: fill(p) writes them at p and returns how many it wrote.
  template <class Fill>
  [[gnu::always_inline]] void put(std::size_t most, Fill fill) {
    const std::size_t at = out_.size();
    if (out_.capacity() - at < most) [[unlikely]]
      makeRoom(most);
    // The room is there now: the string's own growth, which the step below holds, is left out.
    if (out_.capacity() - at < most) __builtin_unreachable();
    out_.resize_and_overwrite(at + most, [&](char* p, std::size_t) { return at + fill(p + at); });
  }
  // Grows the text's room to hold `most` more bytes, at least doubling it.
  [[gnu::cold]] void makeRoom(std::size_t most);

  struct Level {
    bool object;
    bool empty = true;
  };
  std::string& out_;
  JsonStyle style_;
  std::vector<Level> levels_;
  bool afterKey_ = false;
  bool ok_ = true;
};

template <class J>
void JsonWriter::tree(const J& j) {
  using Type = typename J::value_t;
  switch (j.type()) {
    case Type::object:
      beginObject();
      for (auto it = j.begin(); it != j.end(); ++it) {
        key(it.key());
        tree(it.value());
      }
      endObject();
      return;
    case Type::array:
      beginArray();
      for (const auto& e : j) tree(e);
      endArray();
      return;
    case Type::string: string(j.template get_ref<const std::string&>()); return;
    case Type::boolean: boolean(j.template get<bool>()); return;
    case Type::number_integer: integer(j.template get<std::int64_t>()); return;
    case Type::number_unsigned: unsignedInteger(j.template get<std::uint64_t>()); return;
    case Type::number_float: number(j.template get<double>()); return;
    case Type::null: null(); return;
    default: ok_ = false; return;  // binary and discarded values have no JSON text
  }
}

}  // namespace corvane

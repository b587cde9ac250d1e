#pragma once
// Texts that stores keep by the hundred thousand (conversation lines, memories): a std::string costs 32
// bytes in the record and, past 15 bytes, a block of its own besides; these cost one pointer.
//
// StoredText owns one block holding the length and the bytes; blocks of up to a few hundred bytes come
// from a pool of its own, packed without the heap's per-block header and rounding. SharedName points at a name kept once
// for the whole process (who said a line: a handful of names stand behind thousands of lines); names
// are never freed, so a SharedName is a plain pointer to copy and any thread may read it.
#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "program/base/jsonfields.h"

namespace corvane {

class StoredText {
 public:
  StoredText() noexcept = default;
  StoredText(std::string_view text) { assign(text); }
  StoredText(const std::string& text) { assign(text); }
  StoredText(const char* text) { assign(text); }
  StoredText(const StoredText& other) { assign(other.view()); }
  StoredText(StoredText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  StoredText& operator=(const StoredText& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  StoredText& operator=(StoredText&& other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  StoredText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  StoredText& operator=(const std::string& text) { return *this = std::string_view(text); }
  StoredText& operator=(const char* text) { return *this = std::string_view(text); }
  ~StoredText() { release(); }

  std::string_view view() const noexcept {
    if (!block_) return {};
    const auto first = static_cast<unsigned char>(block_[0]);
    if (first != kLongMark) return {block_ + 1, first};
    return {block_ + kLongHead, longLength()};
  }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return str(); }
  std::string str() const { return std::string(view()); }
  bool empty() const noexcept { return block_ == nullptr; }
  std::size_t size() const noexcept { return view().size(); }
  std::size_t length() const noexcept { return size(); }
  char front() const noexcept { return view().front(); }
  char back() const noexcept { return view().back(); }
  void clear() noexcept {
    release();
    block_ = nullptr;
  }
  // What the field tables ask before leaving out a field marked Omit::Empty.
  bool isZero() const noexcept { return empty(); }
  // Asks the processor to fetch the text's block, for a writer that reads it soon (a prefetch of the
  // empty text's null is a no-op).
  void prefetch() const noexcept { __builtin_prefetch(block_); }
  StoredText& operator+=(std::string_view more) {
    std::string joined;
    joined.reserve(size() + more.size());
    joined.append(view()).append(more);
    return *this = std::string_view(joined);
  }
  // Ends with a zero byte, as std::string does.
  const char* c_str() const noexcept { return block_ ? view().data() : ""; }
  const char* data() const noexcept { return c_str(); }
  // What readers of a std::string use, on the text as it stands.
  auto begin() const noexcept { return view().begin(); }
  auto end() const noexcept { return view().end(); }
  char operator[](std::size_t at) const noexcept { return view()[at]; }
  std::size_t find(std::string_view what, std::size_t from = 0) const noexcept { return view().find(what, from); }
  std::size_t find(char what, std::size_t from = 0) const noexcept { return view().find(what, from); }
  std::size_t rfind(std::string_view what, std::size_t from = std::string_view::npos) const noexcept {
    return view().rfind(what, from);
  }
  bool starts_with(std::string_view what) const noexcept { return view().starts_with(what); }
  bool ends_with(std::string_view what) const noexcept { return view().ends_with(what); }
  bool contains(std::string_view what) const noexcept { return view().find(what) != std::string_view::npos; }
  std::string substr(std::size_t from, std::size_t count = std::string_view::npos) const {
    return std::string(view().substr(from, count));
  }

  friend bool operator==(const StoredText& a, const StoredText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const StoredText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const StoredText& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const StoredText& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const StoredText& a, const StoredText& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const StoredText& a, std::string_view b) noexcept { return a.view() <=> b; }

 private:
  // A text shorter than kLongMark has its length in the block's first byte; a longer one has the mark
  // there and the length in the next four (unaligned).
  static constexpr unsigned char kLongMark = 0xFF;
  static constexpr std::size_t kLongHead = 1 + sizeof(std::uint32_t);
  std::size_t longLength() const noexcept;
  void assign(std::string_view text);
  void release() noexcept;  // gives the block back; leaves block_ as it was
  char* block_ = nullptr;   // the length, the bytes and a zero; null for the empty text
};

class SharedName {
 public:
  SharedName() noexcept = default;
  SharedName(std::string_view name);
  SharedName(const std::string& name) : SharedName(std::string_view(name)) {}
  SharedName(const char* name) : SharedName(std::string_view(name)) {}

  const std::string& str() const noexcept { return name_ ? *name_ : empty_; }
  operator const std::string&() const noexcept { return str(); }
  operator std::string_view() const noexcept { return str(); }
  std::string_view view() const noexcept { return str(); }
  bool empty() const noexcept { return name_ == nullptr; }
  std::size_t size() const noexcept { return str().size(); }
  std::size_t length() const noexcept { return size(); }
  const char* c_str() const noexcept { return str().c_str(); }
  const char* data() const noexcept { return str().data(); }
  auto begin() const noexcept { return view().begin(); }
  auto end() const noexcept { return view().end(); }
  std::size_t find(std::string_view what, std::size_t from = 0) const noexcept { return view().find(what, from); }
  std::size_t rfind(std::string_view what, std::size_t from = std::string_view::npos) const noexcept {
    return view().rfind(what, from);
  }
  bool contains(std::string_view what) const noexcept { return view().find(what) != std::string_view::npos; }
  std::string substr(std::size_t from, std::size_t count = std::string_view::npos) const {
    return str().substr(from, count);
  }
  bool starts_with(std::string_view what) const noexcept { return view().starts_with(what); }
  bool ends_with(std::string_view what) const noexcept { return view().ends_with(what); }

  // Names are kept once, so equal names are the same pointer.
  friend bool operator==(const SharedName& a, const SharedName& b) noexcept { return a.name_ == b.name_; }
  friend bool operator==(const SharedName& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const SharedName& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const SharedName& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SharedName& a, const SharedName& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const SharedName& a, std::string_view b) noexcept { return a.view() <=> b; }

 private:
  static const std::string empty_;
  const std::string* name_ = nullptr;  // null for the empty name
};

template <class T>
concept StoredString = std::same_as<T, StoredText> || std::same_as<T, SharedName>;

// Joining as with std::string, for the texts built from lines ("speaker: text").
template <class A, class B>
requires(StoredString<A> || StoredString<B>) &&
    std::convertible_to<const A&, std::string_view>&& std::convertible_to<const B&, std::string_view> std::string
    operator+(const A& a, const B& b) {
  std::string_view left(a), right(b);
  std::string out;
  out.reserve(left.size() + right.size());
  out.append(left).append(right);
  return out;
}

std::ostream& operator<<(std::ostream& out, const StoredText& text);
std::ostream& operator<<(std::ostream& out, const SharedName& name);

// As JSON strings, through the field tables (jsonstream.h) and the trees; null leaves the text as it
// was, as for std::string, and any other kind is a type error.
inline std::string_view jsonText(const StoredText& text) { return text.view(); }
inline std::string_view jsonText(const SharedName& name) { return name.view(); }
inline bool readJsonText(std::string_view text, StoredText& target) {
  target = text;
  return true;
}
inline bool readJsonText(std::string_view text, SharedName& target) {
  target = SharedName(text);
  return true;
}
template <JsonDom J>
void to_json(J& j, const StoredText& text) {
  j = std::string(text.view());
}
template <JsonDom J>
void to_json(J& j, const SharedName& name) {
  j = name.str();
}
template <JsonDom J>
void from_json(const J& j, StoredText& text) {
  if (!j.is_null()) text = j.template get_ref<const std::string&>();
}
template <JsonDom J>
void from_json(const J& j, SharedName& name) {
  if (!j.is_null()) name = SharedName(j.template get_ref<const std::string&>());
}

}  // namespace corvane

template <>
struct fmt::formatter<corvane::StoredText> : fmt::formatter<std::string_view> {
  auto format(const corvane::StoredText& text, fmt::format_context& context) const {
    return fmt::formatter<std::string_view>::format(text.view(), context);
  }
};
template <>
struct fmt::formatter<corvane::SharedName> : fmt::formatter<std::string_view> {
  auto format(const corvane::SharedName& name, fmt::format_context& context) const {
    return fmt::formatter<std::string_view>::format(name.view(), context);
  }
};

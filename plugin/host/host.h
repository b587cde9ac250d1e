#pragma once
// The plug-in's view of its host: the host table once init accepted it, the host log, the name hashes,
// the plug-in folder and the clock. Game thread only, unless a function says otherwise.
#include <cstddef>
#include <cstdint>

#include "plugin/host/host_table.h"

namespace corvane::plugin {

namespace host_detail {
// In the header so that every native call reads it without a call.
extern const HostTable* table;
}  // namespace host_detail

// The plug-in's copy of the host table taken by vise_plugin_init; nullptr before init, after a refused
// table and after shutdown.
inline const HostTable* hostTable() { return host_detail::table; }
// Copies the first 88 bytes of table (nullptr forgets it).
void setHostTable(const HostTable* table);

// Writes one line to the host log at level 2; nothing when the table or its log entry is missing.
void hostLog(const char* text);
void hostLog(const char* text, std::size_t length);

// Asks the host for a native's hash by name; 0 when the entry is missing or answers a non-zero status.
std::uint64_t nativeHashByName(const char* name);

// The game's name hash: Jenkins one-at-a-time over the bytes, ASCII A to Z lowered; the empty name gives 0.
std::uint32_t nameHash(const char* name);

// Copies the zero-terminated text into buffer of size bytes, cut to size - 1 bytes, always terminated.
void copyTextBounded(char* buffer, const char* text, std::size_t size);

// The folder of the plug-in library with its trailing separator (at most 520 bytes); empty when unknown.
const char* pluginFolder();
// Takes the plug-in folder from the library's own file name; run once at load.
void notePluginFolder();

// Milliseconds of the monotonic clock that every cadence of the plug-in counts; a simulated host may
// replace the source (corvaneSetTickSource).
std::uint64_t nowMs();

// A bounded text built in place: appends that do not fit are cut; always zero-terminated.
template <std::size_t N>
struct TextBuffer {
  char data[N] = {};
  std::size_t length = 0;

  TextBuffer& add(const char* text) {
    while (*text && length + 1 < N) data[length++] = *text++;
    data[length] = '\0';
    return *this;
  }
  TextBuffer& add(const char* text, std::size_t count) {
    for (std::size_t i = 0; i < count && length + 1 < N; ++i) data[length++] = text[i];
    data[length] = '\0';
    return *this;
  }
  TextBuffer& addChar(char c) { return add(&c, 1); }
  TextBuffer& addUint(std::uint64_t value) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value);
    while (n) addChar(digits[--n]);
    return *this;
  }
  // 16 lower-case hexadecimal digits.
  TextBuffer& addHex16(std::uint64_t value) {
    for (int shift = 60; shift >= 0; shift -= 4) addChar("0123456789abcdef"[(value >> shift) & 0xf]);
    return *this;
  }
  void clear() {
    length = 0;
    data[0] = '\0';
  }
};

}  // namespace corvane::plugin

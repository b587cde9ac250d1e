#include "plugin/host/host.h"

#include "platform/embedded.h"
#include "plugin/host/exports.h"

namespace corvane::plugin {
namespace {

// A copy: the host's own table need not outlive init, and nothing of it is used after shutdown.
HostTable copy{};
const HostTable*& table = host_detail::table;
char folder[520] = {};
std::uint64_t (*tickSource)() = nullptr;

std::size_t textLength(const char* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

const HostTable* host_detail::table = nullptr;

void setHostTable(const HostTable* t) {
  copy = t ? *t : HostTable{};
  table = t ? &copy : nullptr;
}

void hostLog(const char* text, std::size_t length) {
  if (!table || !table->log || !text) return;
  table->log(table->context, kHostLogLevel, HostText{text, length});
}

void hostLog(const char* text) {
  if (text) hostLog(text, textLength(text));
}

std::uint64_t nativeHashByName(const char* name) {
  if (!table || table->size < kHostTableMinSize || !table->nativeHashByName || !name) return 0;
  std::uint64_t hash = 0;
  if (table->nativeHashByName(table->context, HostText{name, textLength(name)}, &hash) != 0) return 0;
  return hash;
}

std::uint32_t nameHash(const char* name) {
  // The game lowers only ASCII capitals; other bytes, UTF-8 letters included, are hashed as they are,
  // unlike the program's joaat, which lowers whole Unicode letters. The empty name gives 0.
  std::uint32_t h = 0;
  for (const char* p = name; p && *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + ('a' - 'A'));
    h += c;
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

void copyTextBounded(char* buffer, const char* text, std::size_t size) {
  if (size == 0) return;
  std::size_t i = 0;
  for (; text && text[i] && i + 1 < size; ++i) buffer[i] = text[i];
  buffer[i] = '\0';
}

const char* pluginFolder() { return folder; }

void notePluginFolder() {
  if (folder[0]) return;
  if (!platform::moduleFolder(reinterpret_cast<const void*>(&notePluginFolder), folder, sizeof folder))
    folder[0] = '\0';
}

std::uint64_t nowMs() { return tickSource ? tickSource() : platform::tickMs(); }

CORVANE_EXPORT void corvaneSetTickSource(std::uint64_t (*source)()) { tickSource = source; }

CORVANE_EXPORT const platform::ProcessSimulation* corvaneProcessSimulation() { return platform::processSimulation(); }

}  // namespace corvane::plugin

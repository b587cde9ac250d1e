/*
 * Keeps an in-memory table of short notes per person, each filed under the key that set it.
 * setStatusTag cleans a text and then stores or removes it, two readers return the joined line or
 * the raw map, and rekeyStatusTags copies notes to another id. All of them find people by
 * lower-cased id and hold the table's one mutex while they touch it. Expiry has no timer: the two
 * readers drop expired tags as they go.
 */
#include "program/npcs/statustags.h"

#include <cctype>
#include <mutex>
#include <unordered_map>

#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane::npcs {
namespace {

// The tags of a program (a part), so that every program, and every test's, starts without any.
struct StatusTags {
  std::mutex mutex;                                                            // guards byPerson
  std::unordered_map<std::string, std::map<std::string, StatusTag>> byPerson;  // lower-case id -> key -> tag
};

StatusTags& statusTags() { return part<StatusTags>(); }

// Removes the expired tags of one person; the tags' mutex held.
void dropExpired(std::map<std::string, StatusTag>& own) {
  auto now = clock().now();
  std::erase_if(own, [&](const auto& entry) { return !entry.second.Until.isZero() && entry.second.Until.at() < now; });
}

// The first n code points of UTF-8 text.
std::string firstCodePoints(std::string_view text, std::size_t n) {
  std::size_t count = 0, i = 0;
  for (; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only lead bytes count, and the cut falls
    // before a lead byte. For "née" and n = 2 the loop stops at byte 3 and returns "né" whole.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == n) break;
      ++count;
    }
  }
  return std::string(text.substr(0, i));
}

}  // namespace

void setStatusTag(std::string_view id, std::string_view key, std::string_view text,
                  std::chrono::milliseconds lifetime) {
  std::string person = lowerAscii(trimSpace(id));
  std::string owner(trimSpace(key));
  std::string clean;
  for (char c : text) clean += c == '\n' || c == '\r' ? ' ' : c == '|' ? '/' : c;
  clean = std::string(trimSpace(clean));
  // 117 code points plus the three dots make exactly the limit of 120.
  if (codePoints(clean) > 120) clean = firstCodePoints(clean, 117) + "...";
  auto& tags = statusTags();
  std::lock_guard lock(tags.mutex);
  // Tested after cleaning, so a text of only spaces or line breaks also removes the tag.
  if (clean.empty()) {
    if (auto it = tags.byPerson.find(person); it != tags.byPerson.end()) {
      it->second.erase(owner);
      if (it->second.empty()) tags.byPerson.erase(it);
    }
    return;
  }
  StatusTag tag{clean, lifetime.count() > 0 ? Time(clock().now() + lifetime) : Time{}};
  tags.byPerson[person][owner] = std::move(tag);
}

std::string statusTagOf(std::string_view id) {
  if (id.empty()) return {};
  auto& tags = statusTags();
  std::lock_guard lock(tags.mutex);
  auto it = tags.byPerson.find(lowerAscii(id));
  if (it == tags.byPerson.end()) return {};
  dropExpired(it->second);
  std::string out;
  for (const auto& [key, tag] : it->second) {
    if (!out.empty()) out += "; ";
    out += tag.Text;
  }
  return out;
}

std::map<std::string, StatusTag> statusTagsOf(std::string_view id) {
  if (id.empty()) return {};
  auto& tags = statusTags();
  std::lock_guard lock(tags.mutex);
  auto it = tags.byPerson.find(lowerAscii(id));
  if (it == tags.byPerson.end()) return {};
  dropExpired(it->second);
  return it->second;
}

void rekeyStatusTags(std::string_view old, std::string_view now) {
  if (old.empty() || now.empty()) return;
  auto& tags = statusTags();
  std::lock_guard lock(tags.mutex);
  auto it = tags.byPerson.find(lowerAscii(old));
  if (it == tags.byPerson.end()) return;
  // The copy is taken first because operator[] below may insert and rehash, which would invalidate
  // the iterator.
  auto copy = it->second;
  auto& target = tags.byPerson[lowerAscii(now)];
  for (auto& [key, tag] : copy) target.try_emplace(key, std::move(tag));
}

}  // namespace corvane::npcs

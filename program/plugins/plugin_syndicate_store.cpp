/*
 * Turns the text of the store into a SynReading and works out the news between two readings.
 * synParse cuts the text into lines of key, tab and value, then list values into entries at ';'
 * and fields at '|'. Unreadable numbers become 0 and records with too few fields are left out, so
 * damaged text gives a partial reading rather than an error. Nothing here keeps state or locks;
 * that is up to the caller.
 */
#include "program/plugins/plugin_syndicate_store.h"

#include <fmt/format.h>

#include <charconv>
#include <map>
#include <set>

#include "program/base/text.h"

namespace corvane::plugins {
namespace {

// Keeps empty pieces, so fields hold their positions: "a||b" cut at '|' gives three. Empty text
// gives one empty piece, never an empty list.
std::vector<std::string> cut(std::string_view text, char at) {
  std::vector<std::string> out;
  for (std::size_t start = 0;;) {
    std::size_t next = text.find(at, start);
    out.emplace_back(text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
    if (next == std::string_view::npos) return out;
    start = next + 1;
  }
}

// A whole field as a decimal number (an optional sign, no blanks); 0 when it does not read.
std::int64_t integer(std::string_view text) {
  // std::from_chars reads a minus sign but not a plus. With this "+12" gives 12, while "12x" gives
  // 0 because the number ends before the text does.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

}  // namespace

// Reads bare hexadecimal: "1F" is 31, but "0x1F" gives 0 because reading stops at the x. Store
// models and the models of people in the world both pass through here, so they can be compared as
// numbers.
std::uint64_t synModel(std::string_view text) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

std::string synUnescape(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
  }
  return out;
}

// Blank entries are dropped, so a trailing ';' adds nothing; the entries kept are not trimmed.
std::vector<std::string> synSplit(std::string_view text) {
  std::vector<std::string> out;
  for (auto& entry : cut(text, ';'))
    if (!trimSpace(entry).empty()) out.push_back(std::move(entry));
  return out;
}

SynReading synParse(std::string_view text) {
  std::map<std::string, std::string> values;
  for (auto line : cut(text, '\n')) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    // Unescaped only after the cuts at newline and tab, so an escaped one inside a value can't
    // split it. When a key appears twice, the last line wins.
    values[synUnescape(std::string_view(line).substr(0, tab))] = synUnescape(std::string_view(line).substr(tab + 1));
  }
  // The views point into values and hold only while that map lives. A missing key reads as empty
  // text, thus as 0 or an empty list.
  auto value = [&](const char* key) -> std::string_view {
    auto it = values.find(key);
    return it == values.end() ? std::string_view() : std::string_view(it->second);
  };
  auto number = [&](const char* key) { return integer(trimSpace(value(key))); };
  SynReading r;
  r.Rep = number("syndicate.rep");
  r.Alignment = number("syndicate.alignment");
  r.Safe = number("syndicate.safe");
  r.TotalEarned = number("syndicate.total_earned");
  r.TotalOps = number("syndicate.total_ops");
  for (const auto& entry : synSplit(value("syndicate.soldiers"))) {
    auto f = cut(entry, '|');
    if (f.size() < 11) continue;
    r.Soldiers.push_back({.ID = integer(f[0]),
                          .Codename = f[1],
                          .Elite = f[2] == "1",
                          .Combat = integer(f[3]),
                          .Stealth = integer(f[4]),
                          .Drive = integer(f[5]),
                          .Cut = integer(f[6]),
                          .Model = synModel(f[7]),
                          .Missions = integer(f[8]),
                          .Status = integer(f[9])});
  }
  for (const auto& entry : synSplit(value("syndicate.managers"))) {
    auto f = cut(entry, '|');
    if (f.size() >= 2) r.Managers.push_back(f[1]);
  }
  for (const auto& entry : synSplit(value("syndicate.active_ops"))) {
    auto f = cut(entry, '|');
    if (f.size() < 3) continue;
    // The third field lists soldiers separated by commas: "3,5,8" counts as 3.
    r.Jobs.push_back(fmt::format("a job at {} ({} soldier(s))", trimSpace(f[1]), cut(f[2], ',').size()));
  }
  r.OpsLog = synSplit(value("syndicate.ops_log"));
  return r;
}

// Matches soldiers by ID, so a changed codename alone is no news. The map points into before,
// which must stay unchanged during the call.
std::vector<std::string> synNews(const SynReading& before, const SynReading& now) {
  std::vector<std::string> news;
  std::map<std::int64_t, const SynSoldier*> old;
  for (const auto& s : before.Soldiers) old.emplace(s.ID, &s);
  std::set<std::int64_t> present;
  for (const auto& s : now.Soldiers) {
    present.insert(s.ID);
    auto it = old.find(s.ID);
    if (it == old.end()) {
      news.push_back(s.Codename + " joined the crew as a soldier.");
      continue;
    }
    const std::int64_t was = it->second->Status;
    // The jail cases come first: 2 to 1 is told as jail and 1 to 0 as release, not as a return
    // from a job. Going from 0 to 2 tells nothing.
    if (was != 1 && s.Status == 1) news.push_back(s.Codename + " got locked up: in jail, bail to be paid.");
    else if (was == 1 && s.Status != 1) news.push_back(s.Codename + " is out of jail.");
    else if (was == 2 && s.Status == 0) news.push_back(s.Codename + " is back from a job.");
  }
  for (const auto& s : before.Soldiers)
    if (!present.contains(s.ID)) news.push_back(s.Codename + " is no longer in the crew (killed, or gone).");
  // Entries are compared by their text, so one that repeats an older entry still in the previous
  // log isn't told again.
  const std::set<std::string> logged(before.OpsLog.begin(), before.OpsLog.end());
  for (const auto& entry : now.OpsLog)
    if (!logged.contains(entry)) news.push_back("Ops Log: " + entry);
  // Measured against the previous reading alone: 100 to 110 is told, but two steps of 9 are not,
  // nor is a fall.
  if (now.Rep - before.Rep >= 10) news.push_back(fmt::format("The crew's Rep went up to {}.", now.Rep));
  return news;
}

}  // namespace corvane::plugins

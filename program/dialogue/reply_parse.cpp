#include "program/dialogue/reply_parse.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/base/log.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/speech/tone.h"

namespace corvane::dialogue {
namespace {

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string trimmed(std::string_view text) { return std::string(trimSpace(text)); }

std::string trimChars(std::string_view text, std::string_view chars) {
  std::size_t b = text.find_first_not_of(chars);
  if (b == std::string_view::npos) return {};
  std::size_t e = text.find_last_not_of(chars);
  return std::string(text.substr(b, e - b + 1));
}

// A parameter's plain text: whole numbers without a fraction ("3", not "3.0"), list elements trimmed.
std::string paramText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i) out += ",";
      out += trimmed(paramText(value[i]));
    }
    return out;
  }
  if (value.is_null()) return {};
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
  }
  return value.dump();
}

}  // namespace

// Every marker line goes through speech::markerLinePattern, so emphasis around any keyword is read the
// same way. The lines are matched one at a time, whole.

std::pair<std::string, std::string> splitThought(std::string_view reply) {
  // Before the keyword: blanks, emphasis, quote marks, hyphens; the separator a colon, hyphen or en dash.
  static const Regex pattern(speech::markerLinePattern(R"((?:inner\s+)?(?:thought|thinks|thinking|\(thought))",
                                                       R"([:\-\x{2013}])", R"((.+?)\)?)", R"([\s*_>\-]*)"));
  // The other lines are kept as they came, line ends included: only the thought lines leave the reply.
  std::string spoken;
  std::vector<std::string> thoughts;
  std::size_t at = 0;
  while (at <= reply.size()) {
    const std::size_t end = reply.find('\n', at);
    const bool last = end == std::string_view::npos;
    std::string_view line = reply.substr(at, last ? std::string_view::npos : end - at);
    std::string_view bare = line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
    if (auto m = pattern.fullMatch(bare)) {
      thoughts.push_back(trimmed(m->view(1)));
    } else {
      spoken += line;
      if (!last) spoken += '\n';
    }
    if (last) break;
    at = end + 1;
  }
  if (thoughts.empty()) return {std::string(reply), {}};
  std::string joined;
  for (const auto& t : thoughts) {
    if (!joined.empty()) joined += ' ';
    joined += t;
  }
  return {trimmed(spoken), trimChars(joined, " \"'*()")};
}

VibeSplit splitVibe(std::string_view text) {
  // A signed digit, blanks allowed after the sign ("VIBE: + 2").
  static const Regex pattern(speech::markerLinePattern("vibe", speech::kMarkerColon, R"(([+-]?[ \t]*\d))"));
  // Every vibe line goes, and the first one's score counts: a second one is no speech either. Only the
  // lines' own text goes; the line ends around them stay, and the rest is trimmed.
  std::string rest;
  VibeSplit out{{}, 0, false};
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto m = pattern.fullMatch(line)) {
      std::string score;
      for (char c : m->view(1))
        if (c != ' ' && c != '\t') score += c;
      if (!out.found) out.vibe = std::clamp(std::stoi(score), -3, 3), out.found = true;
      rest.append(text.substr(at + line.size(), end - at - line.size()));
    } else {
      rest.append(text.substr(at, end - at));
    }
    if (end < text.size()) rest += '\n';
    at = end + 1;
  }
  if (!out.found) return {std::string(text), 0, false};
  out.text = trimmed(rest);
  return out;
}

std::pair<std::string, std::string> splitEmote(std::string_view text) {
  // A letter and up to 30 letters, blanks and hyphens, as short as may be, in optional backticks.
  static const Regex pattern(speech::markerLinePattern("emote", ":", R"(`?([A-Za-z][A-Za-z \-]{0,30}?)\s*`?[*_.`]*)"));
  std::vector<std::string> kept;
  std::string emote;
  bool found = false;
  for (auto& line : linesOf(text)) {
    if (!found) {
      if (auto m = pattern.fullMatch(line)) {
        found = true;
        std::string name = trimmed(m->view(1));
        emote = lowerAscii(name.substr(0, name.find_first_of(" -")));
        continue;
      }
    }
    kept.push_back(line);
  }
  if (!found) return {std::string(text), {}};
  return {trimmed(joinLines(kept)), emote};
}

ActionSplit splitAction(std::string_view text) {
  static const Regex pattern(speech::markerLinePattern(
      "action", ":", R"(`?([A-Za-z_]+)`?(?:[*_`]*\s*[,;]?\s*[*_`]*params[*_`]*\s*:\s*(\{.*\}))?)"));
  static const Regex paramsLine(speech::markerLinePattern("params", ":", R"((\{.*\}))"));
  ActionSplit out;
  std::vector<std::string> kept;
  std::string paramsText;
  for (auto& line : linesOf(text)) {
    if (out.name.empty()) {
      if (auto m = pattern.fullMatch(line)) {
        out.name = m->str(1);
        paramsText = m->str(2);
        continue;
      }
    } else if (paramsText.empty()) {
      if (auto m = paramsLine.fullMatch(line)) {
        paramsText = m->str(1);
        continue;
      }
    }
    kept.push_back(line);
  }
  if (!paramsText.empty()) {
    Json parsed = Json::parse(paramsText, nullptr, false);
    if (parsed.is_object())
      for (auto it = parsed.begin(); it != parsed.end(); ++it) out.params[it.key()] = paramText(it.value());
  }
  out.text = trimmed(joinLines(kept));
  return out;
}

std::string replyText(std::string_view reply, std::string_view who) {
  std::size_t seen = 0, at = 0;
  for (; at < reply.size(); ++at)
    if ((static_cast<unsigned char>(reply[at]) & 0xC0) != 0x80 && seen++ == kMaxReplyChars) break;
  if (at >= reply.size()) return std::string(reply);
  logf("dialogue: {}'s reply of {} characters is cut to its first {}", logSafe(who), codePoints(reply), kMaxReplyChars);
  return std::string(reply.substr(0, at));
}

std::string speechBeforeAction(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Only a line that holds the word can be an action line; the others skip the pattern.
    std::string_view line = text.substr(start, end - start);
    if (lowerAscii(line).find("action") != std::string::npos && !splitAction(line).name.empty())
      return trimmed(text.substr(0, start));
    start = end + 1;
  }
  return trimmed(text);
}

ParsedReply parseReply(std::string_view reply) {
  ParsedReply out;
  auto [afterThought, thought] = splitThought(reply);
  out.thought = std::move(thought);
  VibeSplit vibe = splitVibe(afterThought);
  out.vibe = vibe.vibe;
  out.hasVibe = vibe.found;
  auto [afterTone, tone] = speech::splitTone(vibe.text);
  out.tone = std::move(tone);
  auto [afterEmote, emote] = splitEmote(afterTone);
  out.emote = std::move(emote);
  ActionSplit action = splitAction(afterEmote);
  out.action = std::move(action.name);
  out.params = std::move(action.params);
  out.spoken = std::move(action.text);
  return out;
}

bool isQuiet(std::string_view spoken) {
  std::string upper(trimSpace(spoken));
  if (upper.empty()) return true;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return upper.find("[QUIET]") != std::string::npos;
}

}  // namespace corvane::dialogue

#include "program/dialogue/reply_parse.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <vector>

#include "program/base/jsonfields.h"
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

std::pair<std::string, std::string> splitThought(std::string_view reply) {
  // The en dash is matched as its UTF-8 bytes.
  static const std::regex pattern(R"(^[\s*_>\-]*(?:inner\s+)?(?:thought|thinks|thinking|\(thought)\s*(?::|-|\xE2\x80\x93)\s*(.+?)\)?\s*$)",
                                  std::regex::icase);
  // The other lines are kept as they came, line ends included: only the thought lines leave the reply.
  std::string spoken;
  std::vector<std::string> thoughts;
  std::size_t at = 0;
  while (at <= reply.size()) {
    const std::size_t end = reply.find('\n', at);
    const bool last = end == std::string_view::npos;
    std::string line(reply.substr(at, last ? std::string_view::npos : end - at));
    std::smatch m;
    if (std::regex_match(line, m, pattern)) {
      thoughts.push_back(trimmed(m[1].str()));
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
  // Only the matched text goes; the line end before it stays, and the rest is trimmed. The score may
  // carry blanks between its sign and digit ("VIBE: + 2").
  static const std::regex line(R"((^|\n)[ \t]*\**VIBE\**[ \t]*:[ \t]*([+-]?[ \t]*\d)[ \t]*\**[ \t]*(?=\r?\n|$))",
                               std::regex::icase);
  std::string reply(text);
  std::smatch m;
  if (!std::regex_search(reply, m, line)) return {reply, 0, false};
  std::string score;
  for (char c : m[2].str())
    if (c != ' ' && c != '\t') score += c;
  const auto start = static_cast<std::size_t>(m.position()) + static_cast<std::size_t>(m[1].length());
  reply.erase(start, static_cast<std::size_t>(m.length() - m[1].length()));
  return {trimmed(reply), std::clamp(std::stoi(score), -3, 3), true};
}

std::pair<std::string, std::string> splitEmote(std::string_view text) {
  static const std::regex pattern(R"(^\s*[*_]*\s*emote\s*[*_]*\s*:\s*[*_]*\s*([A-Za-z][A-Za-z \-]{0,30}?)\s*[*_]*\s*$)",
                                  std::regex::icase);
  std::vector<std::string> kept;
  std::string emote;
  bool found = false;
  for (auto& line : linesOf(text)) {
    std::smatch m;
    if (!found && std::regex_match(line, m, pattern)) {
      found = true;
      std::string name = trimmed(m[1].str());
      emote = lowerAscii(name.substr(0, name.find_first_of(" -")));
      continue;
    }
    kept.push_back(line);
  }
  if (!found) return {std::string(text), {}};
  return {trimmed(joinLines(kept)), emote};
}

ActionSplit splitAction(std::string_view text) {
  static const std::regex pattern(
      R"(^\s*[*_`]*\s*action\s*[*_`]*\s*:\s*[*_`]*\s*([A-Za-z_]+)[*_`]*\s*(?:[,;]?\s*[*_`]*params\s*[*_`]*\s*:\s*(\{.*\}))?\s*$)",
      std::regex::icase);
  static const std::regex paramsLine(R"(^\s*[*_`]*\s*params\s*[*_`]*\s*:\s*(\{.*\})\s*$)", std::regex::icase);
  ActionSplit out;
  std::vector<std::string> kept;
  std::string paramsText;
  for (auto& line : linesOf(text)) {
    std::smatch m;
    if (out.name.empty() && std::regex_match(line, m, pattern)) {
      out.name = m[1].str();
      paramsText = m[2].str();
      continue;
    }
    if (!out.name.empty() && paramsText.empty() && std::regex_match(line, m, paramsLine)) {
      paramsText = m[1].str();
      continue;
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

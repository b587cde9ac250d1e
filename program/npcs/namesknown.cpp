#include "program/npcs/namesknown.h"

#include <cctype>
#include <regex>

#include "program/core/text.h"

namespace corvane::npcs {
namespace {

bool wordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

char fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool sameAt(std::string_view text, std::size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (fold(text[at + i]) != fold(word[i])) return false;
  return true;
}

// word occurs at `at` and stands alone: no word character touches either end of it.
bool wholeWordAt(std::string_view text, std::size_t at, std::string_view word) {
  if (word.empty() || !sameAt(text, at, word)) return false;
  bool startOK = at == 0 || !wordByte(static_cast<unsigned char>(text[at - 1])) ||
                 !wordByte(static_cast<unsigned char>(word.front()));
  std::size_t end = at + word.size();
  bool endOK = end == text.size() || !wordByte(static_cast<unsigned char>(text[end])) ||
               !wordByte(static_cast<unsigned char>(word.back()));
  return startOK && endOK;
}

bool isFallback(std::string_view name) {
  name = trimSpace(name);
  if (name.size() != kFallbackPlayerName.size()) return false;
  return sameAt(name, 0, kFallbackPlayerName);
}

}  // namespace

std::string firstNameOf(std::string_view playerName) {
  if (isFallback(playerName)) return {};
  playerName = trimSpace(playerName);
  auto end = playerName.find_first_of(" \t\r\n");
  return std::string(playerName.substr(0, end));
}

std::string replaceName(std::string_view text, std::string_view full, std::string_view first) {
  full = trimSpace(full);
  if (isFallback(full)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t matched = 0;
    if (wholeWordAt(text, i, full)) matched = full.size();
    else if (wholeWordAt(text, i, first)) matched = first.size();
    if (matched > 0) {
      out += kStranger;
      i += matched;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::vector<ai::Msg> maskName(const std::vector<ai::Msg>& messages, std::string_view full, std::string_view first) {
  if (first.empty() || isFallback(full)) return messages;
  std::vector<ai::Msg> out = messages;
  for (auto& m : out) {
    if (auto* text = m.Content.text()) *text = replaceName(*text, full, first);
    else if (auto* parts = m.Content.parts())
      for (auto& p : *parts) p.Text = replaceName(p.Text, full, first);
  }
  if (!out.empty()) {
    if (auto* text = out.back().Content.text();
        text && text->find("You don't know the stranger's name") == std::string::npos)
      *text += "\n" + std::string(kNameReminder);
  }
  return out;
}

bool mentionsWord(std::string_view line, std::string_view word) {
  if (word.empty()) return false;
  for (std::size_t i = 0; i + word.size() <= line.size(); ++i)
    if (wholeWordAt(line, i, word)) return true;
  return false;
}

bool isIntroduction(std::string_view line, std::string_view first) {
  static const std::regex phrase(R"(\b(i'?m|i am|my name'?s|my name is|name'?s|call me|it'?s|this is|they call me)\s+)",
                                 std::regex::icase | std::regex::ECMAScript | std::regex::optimize);
  if (std::regex_search(line.begin(), line.end(), phrase)) return true;
  // The name ends the line, followed at most by one full stop or exclamation mark and blanks.
  std::string_view rest = trimSpace(line);
  if (!rest.empty() && (rest.back() == '.' || rest.back() == '!')) rest.remove_suffix(1);
  rest = trimSpace(rest);
  if (first.empty() || rest.size() < first.size()) return false;
  return wholeWordAt(rest, rest.size() - first.size(), first);
}

}  // namespace corvane::npcs

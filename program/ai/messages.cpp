/*
 * Converts chat messages between the form callers build and the JSON a provider receives, and
 * makes the smaller copy that the call log keeps. wireMessages and forLog leave the messages they
 * read unchanged and build new values. The model checks go by the name alone, and stripThinking
 * cleans the text that comes back.
 */
#include "program/ai/messages.h"

#include <cctype>

#include "program/base/text.h"

namespace corvane::ai {
void to_json(Json& j, const Content& content) {
  if (const auto* text = content.text()) j = *text;
  else j = toJson(*content.parts());
}

void from_json(const Json& j, Content& content) {
  if (j.is_string()) {
    content.value = j.get<std::string>();
  } else if (j.is_array()) {
    std::vector<Part> parts;
    std::string error;
    fromJson(j, parts, error);
    content.value = std::move(parts);
  } else {
    // Any other shape, null included, becomes an empty text.
    content.value = std::string();
  }
}

bool explicitCache(std::string_view model) {
  std::string m = lowerAscii(model);
  return m.find("anthropic/") != std::string::npos || m.find("claude") != std::string::npos ||
         m.find("google/gemini") != std::string::npos;
}

std::optional<std::string> openAIReasoning(std::string_view model) {
  std::string m = lowerAscii(model);
  if (m.starts_with("gpt-6")) return "none";
  // The dash and the dot part two families: "gpt-5-mini" takes "minimal", "gpt-5.1" takes "none".
  // "gpt-4o" gets nothing, as only a leading o followed by a digit from 1 to 9 counts below.
  if (m == "gpt-5" || m.starts_with("gpt-5-")) return "minimal";
  if (m.starts_with("gpt-5.")) return "none";
  if (m.size() >= 2 && m[0] == 'o' && m[1] >= '1' && m[1] <= '9') return "low";
  return std::nullopt;
}

Json wireMessages(const std::vector<Msg>& messages, std::string_view model, bool promptCaching) {
  const bool hint = promptCaching && explicitCache(model);
  Json out = Json::array();
  for (const auto& m : messages) {
    Json content;
    // A part can carry the cache marker and a plain string cannot, hence the change of shape;
    // content already in parts goes out as it is.
    if (hint && m.Cache && m.Content.isText()) {
      Part part{.Type = "text",
                .Text = *m.Content.text(),
                .ImageURL = {},
                .InputAudio = {},
                .CacheControl = {{"type", "ephemeral"}}};
      content = toJson(std::vector<Part>{part});
    } else {
      content = toJson(m.Content);
    }
    out.push_back(Json{{"role", m.Role}, {"content", std::move(content)}});
  }
  return out;
}

std::vector<Msg> forLog(const std::vector<Msg>& messages) {
  std::vector<Msg> out;
  out.reserve(messages.size());
  for (const auto& m : messages) {
    if (m.Content.isText()) {
      out.push_back(m);
      continue;
    }
    std::string text;
    for (const auto& p : *m.Content.parts()) {
      if (p.Type == "image_url") {
        // Four base64 characters hold three bytes, so length * 3 / 4096 gives KB: 40960 characters
        // read as 30 KB.
        std::size_t length = p.ImageURL ? p.ImageURL->URL.size() : 0;
        text += "[image: " + std::to_string(length * 3 / 4096) + " KB]\n";
      } else if (p.Type == "input_audio") {
        std::size_t length = p.InputAudio ? p.InputAudio->Data.size() : 0;
        text += "[audio: " + std::to_string(length * 3 / 4096) + " KB]\n";
      } else {
        text += p.Text + "\n";
      }
    }
    out.push_back(Msg{m.Role, std::string(trimSpace(text)), m.Cache});
  }
  return out;
}

std::string stripThinking(std::string_view input) {
  std::string text(input);
  for (;;) {
    auto open = text.find("<think>");
    if (open == std::string::npos) break;
    auto close = text.find("</think>", open);
    if (close == std::string::npos) {
      text.resize(open);
      break;
    }
    // 8 is the length of the closing tag. The search then starts over, so several blocks go one by
    // one.
    text.erase(open, close + 8 - open);
  }
  return std::string(trimSpace(text));
}

}  // namespace corvane::ai

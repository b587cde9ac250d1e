#pragma once
// Chat messages as callers build them, and their two outward forms: the wire form sent to a provider
// and the shortened copy kept in the call log.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "program/base/jsonfields.h"

namespace corvane::ai {

struct ImageURL {
  std::string URL;  // as a rule "data:image/jpeg;base64,..."
  bool operator==(const ImageURL&) const = default;
  static constexpr auto jsonFields() { return std::tuple{field("url", &ImageURL::URL)}; }
};

struct InputAudio {
  std::string Data;    // base64 of the recording
  std::string Format;  // "wav", ...
  bool operator==(const InputAudio&) const = default;
  static constexpr auto jsonFields() {
    return std::tuple{field("data", &InputAudio::Data), field("format", &InputAudio::Format)};
  }
};

// One content part: "text", "image_url" or "input_audio".
struct Part {
  std::string Type{};
  std::string Text{};
  std::optional<ai::ImageURL> ImageURL{};
  std::optional<ai::InputAudio> InputAudio{};
  std::map<std::string, std::string> CacheControl{};  // set only on the wire copy
  bool operator==(const Part&) const = default;

  static constexpr auto jsonFields() {
    return std::tuple{field("type", &Part::Type), field("text", &Part::Text, Omit::Empty),
                      field("image_url", &Part::ImageURL, Omit::Empty),
                      field("input_audio", &Part::InputAudio, Omit::Empty),
                      field("cache_control", &Part::CacheControl, Omit::Empty)};
  }
};

// A message's content: a plain text or a list of parts.
struct Content {
  std::variant<std::string, std::vector<Part>> value;

  Content() = default;
  Content(std::string text) : value(std::move(text)) {}
  Content(const char* text) : value(std::string(text)) {}
  Content(std::vector<Part> parts) : value(std::move(parts)) {}

  bool isText() const { return std::holds_alternative<std::string>(value); }
  const std::string* text() const { return std::get_if<std::string>(&value); }
  std::string* text() { return std::get_if<std::string>(&value); }
  const std::vector<Part>* parts() const { return std::get_if<std::vector<Part>>(&value); }
  std::vector<Part>* parts() { return std::get_if<std::vector<Part>>(&value); }
  bool operator==(const Content&) const = default;
};

void to_json(Json& j, const Content& content);
void from_json(const Json& j, Content& content);

struct Msg {
  std::string Role;  // "system", "user", "assistant"; passed through as the caller gives it
  ai::Content Content;
  bool Cache = false;  // asks for prompt caching of this message; never sent itself

  static constexpr auto jsonFields() {
    return std::tuple{field("role", &Msg::Role), field("content", &Msg::Content),
                      field("cache", &Msg::Cache, Omit::Empty)};
  }
};

// The request's "messages": role and content only; with prompt caching on and a model that needs an
// explicit hint, a cached plain-text message becomes one text part with an ephemeral cache_control.
Json wireMessages(const std::vector<Msg>& messages, std::string_view model, bool promptCaching);

// Models whose providers cache only what is marked.
bool explicitCache(std::string_view model);

// The reasoning effort an OpenAI model takes ("none", "minimal", "low"), or nothing for a model that
// does not reason.
std::optional<std::string> openAIReasoning(std::string_view model);

// The copy of the messages kept in the call log: images and sound become their approximate size.
std::vector<Msg> forLog(const std::vector<Msg>& messages);

// The text without reasoning blocks ("<think>...</think>"; an unclosed block cuts the text), trimmed.
std::string stripThinking(std::string_view text);

}  // namespace corvane::ai

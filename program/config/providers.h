#pragma once
// The records of the configuration that describe outside services and the model settings of each
// purpose: what the AI client needs of the configuration, without the whole Config.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "program/base/jsonfields.h"

namespace corvane {

// The text with which the dashboard shows a stored key masked (four U+2022 bullets).
inline constexpr std::string_view kMaskedKeyMark = "\u2022\u2022\u2022\u2022";

// One outside AI, speech or transcription service endpoint.
struct Provider {
  std::string ID;
  std::string Name;
  std::string BaseURL;
  std::string APIKey;
  bool NeedKey = false;
  bool Local = false;
  std::string Notes;
  bool Chat = false;
  bool Decisions = false;
  std::string KeyFrom;  // provider whose key this one uses while its own is empty
  bool STT = false;
  bool TTS = false;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &Provider::ID),
                      field("name", &Provider::Name),
                      field("base_url", &Provider::BaseURL),
                      field("api_key", &Provider::APIKey),
                      field("need_key", &Provider::NeedKey),
                      field("local", &Provider::Local),
                      field("notes", &Provider::Notes),
                      field("chat", &Provider::Chat),
                      field("decisions", &Provider::Decisions),
                      field("key_from", &Provider::KeyFrom),
                      field("stt", &Provider::STT),
                      field("tts", &Provider::TTS)};
  }
  bool operator==(const Provider&) const = default;
};

// One model of a role.
struct ModelParam {
  std::string Name;
  double Temperature = 0;

  static constexpr auto jsonFields() {
    return std::tuple{field("name", &ModelParam::Name), field("temperature", &ModelParam::Temperature)};
  }
  bool operator==(const ModelParam&) const = default;
};

// The model settings of one purpose of language-model work.
struct Role {
  std::string Provider;
  std::vector<ModelParam> Models;
  std::int64_t MaxTokens = 0;  // 0: no limit sent
  std::int64_t TimeoutS = 0;   // 0 or less: the client's default
  std::string Model;           // single model of older files; turned into Models by migrateRoles
  double Temperature = 0;      // that single model's temperature

  static constexpr auto jsonFields() {
    return std::tuple{field("provider", &Role::Provider),        field("models", &Role::Models),
                      field("max_tokens", &Role::MaxTokens),     field("timeout_s", &Role::TimeoutS),
                      field("model", &Role::Model, Omit::Empty), field("temperature", &Role::Temperature, Omit::Empty)};
  }
  bool operator==(const Role&) const = default;
};

}  // namespace corvane

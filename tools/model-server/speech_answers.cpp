/*
 * Recognises speech requests by method and path and builds their answers, each in the wire format
 * of the service being imitated. The audio is made first, either computed from a rule's clip or
 * spoken by espeak-ng, and kept both as a WAV and as bare samples with their rate. The branch for
 * the request's kind then picks one of the two, sends it as the body or wraps it in base64 inside
 * JSON, and derives any timings from the length of the samples. The kind must already stand in the
 * recorded request; a Gemini request has no kind of its own here and is told apart by the
 * modalities it asks for. Nothing is kept between calls.
 */
#include "tools/model-server/speech_answers.h"

#include <cmath>
#include <cstdint>
#include <sstream>

#include "tools/model-server/voice_account.h"
#include "tools/voice-helper/espeak.h"

namespace corvane::tools {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// Packs three bytes into 24 bits and reads them out as four 6-bit indexes. One or two bytes left
// over are filled up with zero bits, and "=" takes the place of the missing characters: the single
// byte "M" (0x4D) gives the indexes 19 and 16, so "TQ==".
std::string base64Of(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  // Going through unsigned char matters: a byte of 0x80 or more would otherwise be sign-extended
  // where char is signed and overwrite the bits of its neighbours.
  auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    std::uint32_t v = b(i) << 16 | b(i + 1) << 8 | b(i + 2);
    for (int s : {18, 12, 6, 0}) out += kAlphabet[(v >> s) & 63];
  }
  if (std::size_t left = bytes.size() - i; left > 0) {
    std::uint32_t v = b(i) << 16 | (left == 2 ? b(i + 1) << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

namespace {

// A missing member, one of another type and a value that is no object all read as empty, so
// callers can pass a request body unchecked.
std::string text(const Json& j, const char* name) {
  return j.is_object() && j.contains(name) && j[name].is_string() ? j[name].get<std::string>() : std::string();
}

std::vector<std::string> wordsOf(const std::string& said) {
  std::istringstream in(said);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The text a request asks to be spoken.
std::string spokenText(const std::string& api, const Json& body) {
  if (api == "openai_speech") return text(body, "input");
  if (api == "gemini" && body.contains("contents") && body["contents"].is_array() && !body["contents"].empty()) {
    // value() returns a copy, which the const reference keeps alive to the end of the block.
    const Json& parts = body["contents"][0].value("parts", Json::array());
    if (parts.is_array() && !parts.empty()) return text(parts[0], "text");
  }
  // Also reached by a Gemini body without usable contents, which then mostly yields an empty text.
  return text(body, "text");
}

// A mono 16-bit WAV of the samples at rate.
std::string wavOf(const std::string& samples, int rate) {
  // Writes the lowest byte first whatever the byte order of the machine: le(16, 4) is 10 00 00 00
  // in hex.
  auto le = [](std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
  };
  const auto size = static_cast<std::uint32_t>(samples.size());
  const auto hz = static_cast<std::uint32_t>(rate);
  // The RIFF length leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus the
  // samples. The byte rate is twice the sample rate, as one mono sample takes two bytes: 22050 Hz
  // gives 44100.
  return "RIFF" + le(36 + size, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(hz, 4) + le(hz * 2, 4) +
         le(2, 2) + le(16, 2) + "data" + le(size, 4) + samples;
}

// The rule's "clip": its samples as 16-bit little-endian bytes, and its rate. The samples are
// amplitude * sin(2 pi hz k / rate), cut to 16 bits as a test's own clip of that tone would be.
std::string clipSamples(const Json& clip, int& rate) {
  rate = clip.value("rate", 24000);
  const double amplitude = clip.value("amplitude", 8000.0), hz = clip.value("hz", 220.0);
  // "samples" wins over "seconds" when both are given. Half a second at 24000 makes 12000 samples
  // and so 24000 bytes.
  std::size_t n = clip.contains("samples") ? clip.value("samples", std::size_t{0})
                                           : static_cast<std::size_t>(clip.value("seconds", 1.0) * rate);
  std::string out;
  out.reserve(2 * n);
  for (std::size_t k = 0; k < n; ++k) {
    // The cast drops the fraction towards zero. The amplitude has to fit 16 bits, since converting
    // a double outside that range is undefined.
    auto s = static_cast<std::int16_t>(hz > 0 ? amplitude * std::sin(2 * 3.14159265358979 * hz * k / rate) : amplitude);
    // Splitting the unsigned form keeps the bit pattern of negative samples: -2 is 0xFFFE and goes
    // out as FE FF.
    auto u = static_cast<std::uint16_t>(s);
    out += static_cast<char>(u & 0xff);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

}  // namespace

std::string speechApiOf(std::string_view method, std::string_view path) {
  if (auto account = voiceAccountApiOf(method, path); !account.empty()) return account;
  const bool post = method == "POST";
  if (post && path.ends_with("/audio/speech")) return "openai_speech";
  // Searched for rather than compared at the end, because the voice id follows this part of the
  // path.
  if (post && path.find("/text-to-speech/") != std::string_view::npos)
    return path.ends_with("/with-timestamps") ? "elevenlabs_timed" : "elevenlabs_speech";
  if (post && path.ends_with("/tts/v1/voice")) return "inworld_speech";
  if (post && path.ends_with("/audio/transcriptions")) return "transcription";
  return {};
}

bool wantsAudio(const Json& request) {
  if (!request.is_object() || !request.contains("generationConfig")) return false;
  const Json& modalities = request["generationConfig"].value("responseModalities", Json::array());
  if (!modalities.is_array()) return false;
  for (const auto& m : modalities)
    if (m == "AUDIO") return true;
  return false;
}

// The service is read from the prefix of the kind, so account calls and speech calls share one
// form per service. Any other kind, Gemini and transcription included, gets the OpenAI form, the
// only one of the three that carries the HTTP status as a number.
std::string speechErrorBody(const std::string& api, int status, const std::string& message) {
  if (api.starts_with("elevenlabs"))
    return Json{
        {"detail", {{"status", status == 401 ? "invalid_api_key" : "model_server_error"}, {"message", message}}}}
        .dump();
  if (api.starts_with("inworld"))
    return Json{{"code", status == 401 ? 16 : 3}, {"message", message}, {"details", Json::array()}}.dump();
  return Json{{"error", {{"message", message}, {"type", "invalid_request_error"}, {"code", status}}}}.dump();
}

void speechAnswer(const RecordedRequest& r, const Json& body, const Json& rule, Answer& a) {
  const std::string& api = r.api;
  auto flag = [&](const char* name) { return rule.is_object() && rule.value(name, false); };

  std::string said = spokenText(api, body);
  int rate = 22050;
  std::string wav, samples;
  if (rule.is_object() && rule.contains("clip") && rule["clip"].is_object()) {
    samples = clipSamples(rule["clip"], rate);
    wav = wavOf(samples, rate);
  } else {
    // An empty text is spoken as "nothing" so that there is audio to send, but said itself stays
    // empty and the timings below then list no characters or words.
    auto [spoken, error] = espeakWav({said.empty() ? std::string("nothing") : said, "en", 0, "medium"});
    if (!error.empty()) {
      a.status = 500;
      a.body = speechErrorBody(api, 500, "espeak-ng: " + error);
      return;
    }
    wav = std::move(spoken);
    samples = wavSamples(wav, rate);
  }
  // Two bytes make one sample: 48000 bytes at 24000 Hz last 1.0 second.
  double seconds = static_cast<double>(samples.size() / 2) / rate;
  // Used by the JSON formats alone, so these two flags leave the bodies of openai_speech and
  // elevenlabs_speech as they are. "no_audio" wins when both are set.
  auto encoded = [&](std::string_view bytes) {
    if (flag("no_audio")) return std::string();
    if (flag("bad_base64")) return std::string("not base64 at all!");
    return base64Of(bytes);
  };
  auto words = wordsOf(said);

  if (api == "openai_speech") {
    a.contentType = "audio/wav";
    a.body = wav;
  } else if (api == "elevenlabs_speech") {
    a.contentType = "audio/pcm";
    a.body = samples;
  } else if (api == "elevenlabs_timed") {
    // Characters spread evenly over the audio.
    Json chars = Json::array(), starts = Json::array(), ends = Json::array();
    // For "abcd" over one second the step is 0.25, and "b" runs from 0.25 to 0.5. Each end equals
    // the next start, so there are no gaps.
    double step = said.empty() ? 0 : seconds / static_cast<double>(said.size());
    for (std::size_t i = 0; i < said.size(); ++i) {
      chars.push_back(std::string(1, said[i]));
      starts.push_back(step * static_cast<double>(i));
      ends.push_back(step * static_cast<double>(i + 1));
    }
    a.body =
        Json{
            {"audio_base64", encoded(samples)},
            {"alignment",
             {{"characters", chars}, {"character_start_times_seconds", starts}, {"character_end_times_seconds", ends}}}}
            .dump();
  } else if (api == "inworld_speech") {
    Json answer = {{"audioContent", encoded(flag("raw") ? samples : wav)}};
    if (text(body, "timestampType") == "WORD") {
      Json list = Json::array(), starts = Json::array(), ends = Json::array(), details = Json::array();
      // Three words over 1.5 seconds get 0.5 each, whatever their length; the second runs from 0.5
      // to 1.0.
      double step = words.empty() ? 0 : seconds / static_cast<double>(words.size());
      for (std::size_t i = 0; i < words.size(); ++i) {
        list.push_back(words[i]);
        starts.push_back(step * static_cast<double>(i));
        ends.push_back(step * static_cast<double>(i + 1));
        // Every word gets the same two phones, enough to exercise a client's reading of visemes
        // but unrelated to the sound.
        details.push_back({{"wordIndex", i},
                           {"phones", Json::array({{{"phoneSymbol", "a"}, {"visemeSymbol", "aei"}},
                                                   {{"phoneSymbol", "m"}, {"visemeSymbol", "bmp"}}})}});
      }
      answer["timestampInfo"] = {{"wordAlignment",
                                  {{"words", list},
                                   {"wordStartTimeSeconds", starts},
                                   {"wordEndTimeSeconds", ends},
                                   {"phoneticDetails", details}}}};
    }
    a.body = answer.dump();
  } else if (api == "gemini") {
    Json candidate = {{"index", 0}};
    // The audio was already made above, so a failing espeak-ng still answers 500 even though this
    // branch sends no audio.
    if (rule.is_object() && rule.contains("finish_reason")) {
      candidate["finishReason"] = rule["finish_reason"];
      candidate["content"] = {{"parts", Json::array()}, {"role", "model"}};
    } else {
      candidate["finishReason"] = "STOP";
      // Bare samples have no header, so the rate in the MIME type is what tells the client how
      // fast to play them.
      candidate["content"] = {
          {"parts", Json::array({{{"inlineData",
                                   {{"mimeType", "audio/L16;codec=pcm;rate=" + std::to_string(rate)},
                                    {"data", encoded(samples)}}}}})},
          {"role", "model"}};
    }
    a.body = Json{{"candidates", Json::array({candidate})}, {"modelVersion", "model-server"}}.dump();
  }
}

}  // namespace corvane::tools

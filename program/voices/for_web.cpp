/*
 * Serves the dashboard from the area's own functions, turning their tables into JSON or into the
 * port's types. Nothing is kept between calls, so each answer is fetched anew.
 */
#include "program/voices/for_web.h"

#include "program/config/config.h"
#include "program/voices/clones.h"
#include "program/voices/game_text.h"
#include "program/voices/harvest.h"
#include "program/voices/library.h"
#include "program/voices/reference.h"
#include "program/voices/sample_table.h"

namespace corvane::voices {
namespace {

// The methods share the names of the area's functions: a call names the function in full, or it would
// call the override itself.
class ForWeb final : public web::VoicesPort {
 public:
  Json designedTable() override { return voices::designedTable(); }
  std::string previewPath(const std::string& voiceID) override {
    LibraryLock lib;
    std::string path;
    // The loop doesn't stop at a match, so the last entry with the id decides. A Preview of "-"
    // comes back as an empty path, just like an unknown id. The path is copied out while the
    // library is locked.
    for (const auto& v : lib->voices)
      if (v.VoiceID == voiceID) path = v.Preview == "-" ? std::string() : v.Preview;
    return path;
  }
  void forgetDesigned(const std::string& engine, const std::string& key) override {
    voices::forgetDesigned(engine, key);
  }

  Json sampleRows() override {
    Json rows = Json::array();
    for (const auto& row : voiceSampleTable()) rows.push_back(toJson(row));
    return rows;
  }
  Json harvestStatus() override { return voices::harvestStatus(); }
  std::string npcFileKey(std::string_view key) override { return voices::npcFileKey(key); }
  std::vector<std::string> sampleFiles(std::string_view hash) override { return voices::sampleFiles(hash); }
  void forgetClone(const std::string& engine, const std::string& key) override { voices::forgetClone(engine, key); }
  Result<std::string> cloneFor(const std::string& engine, const std::string& key,
                               const std::vector<std::string>& files) override {
    // The key doubles as the label in messages. No stop token is passed, so a caller that meets
    // the same key in flight can wait the full 60 s.
    return voices::cloneFor(engine, key, files, key);
  }

  std::string vanillaTextStatus() override { return voices::vanillaTextStatus(); }
  web::VoiceDetail voiceDetail(const npcs::NPC& n) override {
    ReferenceSet reference = referenceFor(n);
    // Designed starts unset with a fit of 0; both are filled only when a design is found for this
    // person on the engine configured now.
    web::VoiceDetail detail{std::move(reference.Key), std::move(reference.Files), speechStyleOf(n), std::nullopt, 0};
    if (DesignedFor designed = designedFor(C()->TTSEngine, n.Key); designed.Found) {
      detail.Designed = designed.VoiceID;
      detail.DesignedFit = designed.Score;
    }
    return detail;
  }
};

}  // namespace

std::shared_ptr<web::VoicesPort> forWeb() { return std::make_shared<ForWeb>(); }

}  // namespace corvane::voices

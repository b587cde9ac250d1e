/*
 * Connects the dialogue engine to the senses: each method hands its question to a free function
 * and returns that answer, so the object keeps no state and whatever is remembered lives behind
 * those functions.
 */
#include "program/senses/for_dialogue.h"

#include "program/base/background.h"
#include "program/senses/combat.h"
#include "program/senses/extras.h"
#include "program/senses/notes.h"
#include "program/senses/stealth.h"

namespace corvane::senses {
namespace {

class ForDialogue final : public dialogue::SensesPort {
 public:
  std::string stationName(std::int64_t station) override { return radioName(station); }
  std::string vehicleState(const VehInfo& vehicle) override { return vehStateText(vehicle); }
  std::string lookText(const Snapshot& world) override { return senses::lookText(&world); }
  std::optional<dialogue::HiddenHeard> hiddenSpeech(const Snapshot& world, const std::string& target,
                                                    const std::string& line, bool whisper) override {
    return senses::hiddenSpeech(world, target, line, whisper);
  }
  void noteVoiceHeard(const std::vector<std::string>& ids) override { senses::noteVoiceHeard(ids); }
  bool combatSkipsDialogue(const std::string& id) override { return senses::combatSkipsDialogue(id); }
  // Builds the reaction from two derived texts: the person's fight state, looked up by ID, and the
  // trigger after stripTriggerQuote. The person goes in last, as the one who reacts.
  void combatAnswer(const Snapshot& world, const Ped& ped, const std::string& trigger) override {
    combatReactAs(world, combatStateText(ped.ID), stripTriggerQuote(trigger), false, ped);
  }
  std::string fightSides(const Snapshot& world, const std::string& id) override {
    return senses::fightSides(world, id);
  }
  bool awareOfPlayer(const std::string& id) override { return senses::awareOfPlayer(id); }
  std::string unseenPlayerLabel(const std::string& id) override { return senses::unseenPlayerLabel(id); }
  // Notes the line first, then starts the seeding in the background, so the dialogue does not wait
  // for it and the seeding starts after the words are noted.
  void wordsUsed(const std::string& speaker, const std::string& line) override {
    noteWordsUsed(speaker, line);
    runInBackground("seedHotWordMemories", [](std::stop_token) { seedHotWordMemories(); });
  }
  bool combatActive(const std::string& id) override { return senses::combatActive(id); }
  bool companionInFight(const std::string& id) override { return senses::companionInFight(id); }
  // The senses' own record of who is with the player answers; the snapshot is not needed.
  bool isCompanionID(const Snapshot&, const std::string& id) override { return senses::isCompanionID(id); }
  // The check takes an NPC record, so one is made with nothing but the ID set. Its other fields
  // keep their defaults; a check that reads more than the ID would need them filled here.
  bool injuredNow(const Ped& ped) override {
    npcs::NPC person;
    person.ID = ped.ID;
    return senses::injuredNow(person);
  }
};

}  // namespace

std::shared_ptr<dialogue::SensesPort> forDialogue() { return std::make_shared<ForDialogue>(); }

}  // namespace corvane::senses

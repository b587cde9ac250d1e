// Direct narration and the narrator's line about a big event.
#include "program/dialogue/narration.h"

#include "program/ai/i18n.h"
#include "program/ai/scene.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/ambient.h"
#include "program/dialogue/context_text.h"
#include "program/dialogue/nearby.h"
#include "program/dialogue/player_lines.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/persona/actions_port.h"
#include "program/sessionlog/doclog.h"
#include "program/speech/ui_port.h"
#include "program/speech/utterances.h"
#include "program/templates/actors.h"
#include "program/templates/prompts.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

constexpr int kMostBystanders = 2;
// Measured from the player, not from the speaker, so the player can be expected to hear those who
// react.
constexpr double kBystanderRange = 18;

// Heard through the narrator's voice when narration is spoken, else read as a light-blue subtitle.
void showOrSay(const std::string& line) {
  if (C()->NarrationSpoken) speech::sayNarrator(line);
  else portOf<speech::UiPort>()->showSubtitle("", "", line, kNarrationColour, "");
}

bool isPlayer(std::string_view key) { return isPlayerId(key); }

// The person a key names, when it is in the current snapshot and alive: its entity id; else empty.
std::string present(std::string_view key) {
  // The player gets the empty answer too, so directNarration cannot pick the player as speaker and
  // leaves "player" as the addressee.
  if (isPlayer(key)) return {};
  templates::ResolvedActor actor = templates::resolveActor(key);
  if (!actor.ped || actor.ped->Dead) return {};
  return actor.ped->ID;
}

}  // namespace

// Shows and records the sentence first, then only queues the spoken answers; the model is called
// later, inside the speech turns, which is why the caller is not held up.
void directNarration(const std::string& given, const std::string& originator, const std::string& target, int priority,
                     const std::string& key) {
  // Text of white space alone leaves no trace: no feed entry, no event and no turn.
  const std::string content(trimSpace(given));
  if (content.empty()) return;
  publish("narration", "Narration", content);
  docDialogue("[direct narration] " + content);
  showOrSay(content);
  events::EventArgs event;
  event.Type = "direct_narration";
  event.Data = Json{{"narration", content}, {"originator", originator}, {"target", target}};
  event.Originator = originator;
  event.Target = target;
  event.Text = content;
  event.Importance = 3;
  event.ShortLived = true;
  events::emitEvent(std::move(event));

  SnapshotPtr world = currentWorld();
  // The originator speaks when present, to the target if that is present as well, else to the
  // player. Failing that the target speaks, and failing both the first person in earshot. With
  // originator "player" and a living target, the target answers the player.
  std::string speaker, addressee = "player";
  if (std::string o = present(originator); !o.empty()) {
    speaker = o;
    if (std::string t = present(target); !t.empty()) addressee = t;
  } else if (std::string t = present(target); !t.empty()) {
    speaker = t;
    if (!isPlayer(originator))
      if (std::string again = present(originator); !again.empty()) addressee = again;
  } else if (world) {
    std::vector<Ped> nearest = earshot(*world, 1, "");
    if (!nearest.empty()) speaker = nearest.front().ID;
  }
  if (!speaker.empty()) {
    // Asterisks mark a roleplay passage in this dialogue, so the sentence reads as something that
    // happened and not as words spoken to the person.
    const std::string trigger = "*" + content + "*";
    // The turn runs after this function has returned, so the lambda holds copies of the strings
    // and no references.
    requestSpeak(priority, key, content, 0, [speaker, addressee, trigger](const std::shared_ptr<SpeechTurn>& turn) {
      npcRespondT(speaker, addressee, trigger, 0, turn);
    });
  }
  if (!world) return;
  const std::string text = "(This just happened right where you are: " + content + " React to it out loud, short.)";
  int reactors = 0;
  // Asks for more people than may react, since the tests below drop some: animals, the dead,
  // protected ones and those too far from the player. If fewer than two are left, fewer react.
  for (const Ped& p : earshot(*world, 6, speaker)) {
    if (reactors == kMostBystanders) break;
    if (p.ID == speaker || !p.Human || p.Dead || p.Prot || toPlayer(p, world->PlayerState) > kBystanderRange) continue;
    std::string to = reactTarget(*world, "", p);
    (void)afterDelay("narrationBystander", 2s + 3s * reactors, [id = p.ID, to, text] {
      requestSpeak(kReaction, "", text, 1,
                   [id, to, text](const std::shared_ptr<SpeechTurn>& turn) { npcRespondT(id, to, text, 1, turn); });
    });
    ++reactors;
  }
}

void narrate(const events::Event& event) {
  SnapshotPtr world = currentWorld();
  Json vars = {{"Setting", templates::renderPrompt("setting")},
               {"World", worldContext(world.get())},
               {"Scene", ai::sceneDescription()},
               {"Event", event.Text},
               {"Events", events::eventLines(events::recentEvents("", 5))}};
  std::string prompt = templates::renderPrompt("narration", vars);
  // The program's stop token goes along so that shutting down can end the wait for the model.
  auto answer = ai::chatL("default", {{"user", prompt, false}}, "Narrator", Program::current().stopToken());
  if (!answer) return;
  std::string line = portOf<persona::ActionsPort>()->cleanSpeech(std::string(trimSpace(*answer)));
  // Trimmed again because cleaning can leave white space at the ends, or nothing at all, and an
  // empty line must not be shown.
  line = std::string(trimSpace(line));
  if (line.empty()) return;
  publish("narration", "Narrator", line, Json{{"event", event.Text}});
  docDialogue("[narration] " + line);
  // Unlike directNarration this emits no event and requests no turn, so the narrator's remark
  // about an event does not set off reactions of its own.
  showOrSay(line);
}

}  // namespace corvane::dialogue

/*
 * Carries a text from either side through one sequence: trim and bound it, append it to the
 * thread, note it in memory, emit the event, publish the dashboard line and write the dialogue
 * log. The player's direction first resolves and checks the recipient, and ends by handing the
 * answer to a background job. The person's direction ends with a notice, unless the player is
 * looking at that thread. phoneThreadText reads the stored threads back as prompt lines within a
 * character budget.
 */
#include "program/phone/texting.h"

#include <fmt/format.h>

#include "program/ai/calllog.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/memory/knowledge.h"
#include "program/memory/recall.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/phone/reply.h"
#include "program/phone/store.h"
#include "program/phone/ui_port.h"
#include "program/sessionlog/doclog.h"

namespace corvane::phone {

Result<void> playerTexts(std::string_view reference, std::string_view rawText, std::string_view source, Answer answer) {
  std::string text(trimSpace(rawText));
  if (text.empty()) return fail("empty message");
  ContactRef ref = contactKey(reference);
  if (!ref.error.empty()) return fail(ref.error);
  // Only valid after the error check above. The reference depends on ref, which ends with this
  // call, so the answering job copies the key instead of capturing npc.
  const npcs::NPC& npc = *ref.person;
  if (npc.Deceased) return fail(npc.Name + " is dead: the message can't be delivered");
  text = boundedText(std::move(text), npc.Key);
  // A repeat the thread drops is still a text the player sent: it is noted, told and answered.
  appendMsg(npc.Key, phoneMessage("player", text, true, source));
  const std::string player = npcs::playerName();
  memory::notePlayerSaid(npc.Key, text);
  npcs::addMemory(npc.Key, fmt::format("{} texted you: {}", player, quote(text)));
  events::emitEvent({.Type = "phone_message",
                     .Data = Json{{"from", "player"}, {"to", npc.CVID}, {"text", text}},
                     .Originator = "player",
                     .Target = npc.Key,
                     .Text = player + " texted " + npc.Name + ": " + text});
  publish("phone", player, "\xE2\x86\x92 " + npc.Name + ": " + text);
  docDialogue(fmt::format("[text] {} -> {}: {}", player, npc.Name, text));
  // The answer waits a moment before its model call and again, as one types, before it is sent: a job.
  if (answer == Answer::Wanted)
    if (auto answering =
            startJob("npcAnswersText", [key = npc.Key](std::stop_token stop) { npcAnswersText(key, stop); });
        !answering)
      logf("phone: {}'s text is not answered: {}", npc.Name, answering.error().message);
  // Success even when the job could not start: the text itself is already stored and told, so that
  // failure is only logged.
  return {};
}

bool npcTexts(const std::string& key, std::string_view rawText, std::string_view action, std::string_view source) {
  auto npc = personByKey(key);
  std::string text = boundedText(std::string(trimSpace(rawText)), key);
  if (!npc || text.empty()) return false;
  auto& ui = portOf<UiPort>();
  // The third argument marks the message as read, so a text arriving in the thread the player has
  // open never counts as unread.
  PhoneMsg m = phoneMessage("npc", text, ui->phoneViewing(key), source);
  m.Action = std::string(action);
  // A repeat the thread drops was still said: it is noted, told and shown as any other text.
  appendMsg(key, std::move(m));
  memory::noteAskedPlayer(key, text);
  const std::string player = npcs::playerName();
  npcs::addMemory(key, fmt::format("You texted {}: {}", player, quote(text)));
  events::emitEvent({.Type = "phone_message",
                     .Data = Json{{"from", npc->CVID}, {"to", "player"}, {"text", text}, {"source", source}},
                     .Originator = key,
                     .Target = "player",
                     .Text = npc->Name + " texted " + player + ": " + text});
  publish("phone", npc->Name, text, Json{{"call", ai::lastCallFor(npc->Name)}});
  docDialogue(fmt::format("[text] {} -> {}: {}", npc->Name, player, text));
  // Asked again rather than remembered from above, so a thread opened in the meantime gets no
  // notice.
  if (ui->phoneViewing(key)) return true;
  if (C()->GameNotices) ui->feedNotice(key, npc->Name, text, "sms");
  return true;
}

std::string phoneThreadText(const std::string& key, int n) {
  std::vector<PhoneMsg> list = thread(key);
  // Drops the oldest messages: with 10 stored and n = 4, the first 6 go. A negative n keeps the
  // whole thread, and 0 leaves nothing.
  if (n >= 0 && list.size() > static_cast<std::size_t>(n)) list.erase(list.begin(), list.end() - n);
  std::string name;
  if (auto npc = personByKey(key)) name = npc->Name;
  const std::string player = npcs::playerName();
  // Newest first, until the prompt's share is used; each text as long as a text may be (older stores
  // hold longer ones).
  std::vector<std::string> lines;
  std::size_t used = 0;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const PhoneMsg& m = *it;
    std::string age = memory::humanAgo(m.Time);
    std::string text = truncate(m.Text, kTextChars);
    std::string line = m.From == "event"
                           ? fmt::format("[{} {}] (not a text: {})\n", age, m.GameTime, text)
                           : fmt::format("[{} {}] {}: {}\n", age, m.GameTime, m.From == "player" ? player : name, text);
    used += codePoints(line);
    // The line that crosses the budget is left out along with everything older, so the prompt
    // never has a gap in the middle. The newest line stays even when it exceeds the budget alone.
    if (used > kThreadTextChars && !lines.empty()) break;
    lines.push_back(std::move(line));
  }
  std::string out;
  // Lines were gathered newest first; walking them backwards restores reading order.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) out += *it;
  return std::string(trimSpace(out));
}

}  // namespace corvane::phone

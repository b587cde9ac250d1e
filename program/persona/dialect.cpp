/*
 * Rewrites spoken lines in a person's own way of talking by asking a language model. dialectPass
 * handles a single line in a background task with a bounded wait, while dialectGM sends a whole
 * two-person scene in one call and waits for it in the caller's task. Both treat the rewrite as
 * optional: when there is no style, the call fails or the answer looks wrong, the original text
 * comes back.
 */
#include "program/persona/dialect.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "program/ai/i18n.h"
#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/persona/actions_port.h"
#include "program/speech/tone.h"
#include "program/persona/manner.h"
#include "program/persona/persona_text.h"
#include "program/persona/textutil.h"
#include "program/templates/prompts.h"

namespace corvane::persona {
namespace {

// The one-place result of a rewrite: the task fills it once and never blocks, even when nobody waits.
struct Delivery {
  std::mutex mutex;  // guards reply
  std::condition_variable_any cv;
  // Empty means no answer yet; an error from the model is a filled value, so it ends the wait
  // early too.
  std::optional<Result<std::string>> reply;
};

// Strips straight and curly quotes from both ends until a full round removes nothing, so nested
// pairs go as well. Quotes inside the text and apostrophes stay. Curly quotes take several bytes,
// hence the erase by the size of the mark.
std::string stripDoubleQuotes(std::string text) {
  for (bool again = true; again;) {
    again = false;
    for (std::string_view q : {"\"", "\u201c", "\u201d"}) {
      if (text.starts_with(q)) {
        text.erase(0, q.size());
        again = true;
      }
      if (text.ends_with(q)) {
        text.erase(text.size() - q.size());
        again = true;
      }
    }
  }
  return text;
}

std::string cleaned(const std::string& text) { return portOf<ActionsPort>()->cleanSpeech(text); }

std::string unconspired(const std::string& text) { return portOf<ActionsPort>()->noConspiracy(text); }

}  // namespace

std::string translatorRole() {
  if (ai::roleUsable("UniversalTranslator")) return "UniversalTranslator";
  if (ai::roleUsable("meta")) return "meta";
  return "default";
}

std::string dialectPass(std::string_view id, const std::string& line, const std::string& tone, const npcs::NPC& npc) {
  std::string style = trimmed(speechStyleFor(id, npc));
  if (style.empty() || trimmed(line).empty()) return line;
  Json vars = Json::object();
  vars["Name"] = npc.Name;
  vars["Style"] = style;
  vars["Line"] = line;
  vars["Tone"] = tone;
  vars["IsWoman"] = !npc.Male;
  vars["Job"] = npc.Occupation;
  vars["Manner"] = mannerFor(id, npc);
  vars["Extra"] = C()->TranslatorExtra;
  std::string role = translatorRole(), label = npc.Name + " (voice)";
  // Shared ownership lets the task finish after the caller has given up waiting; a local object
  // would be gone by then.
  auto delivery = std::make_shared<Delivery>();
  bool started = runInBackground("dialect", [delivery, vars, role, label](std::stop_token stop) {
    // The rewrite is spoken in the user's language, like the reply it rewrites.
    auto reply = ai::chatL(role, {ai::Msg{"user", templates::renderPrompt("dialect", vars)}}, label, stop);
    {
      std::lock_guard lock(delivery->mutex);
      delivery->reply = std::move(reply);
    }
    delivery->cv.notify_all();
  });
  if (!started) return line;
  std::optional<Result<std::string>> reply;
  {
    std::unique_lock lock(delivery->mutex);
    // The line is not spoken once the program stops: the wait ends with it.
    clock().waitFor(lock, delivery->cv, kDialectWait, Program::current().stopToken(),
                    [&] { return delivery->reply.has_value(); });
    reply = delivery->reply;  // a late reply lands in the delivery and is thrown away with it
  }
  // The first test covers a timeout or a stop, the second an error from the model.
  if (!reply || !*reply) return line;
  std::string out = speech::splitTone(cleaned(**reply)).first;
  // Trimming comes before the quotes, since outer spaces would hide them, and again afterwards for
  // spaces that stood inside them.
  out = trimmed(stripDoubleQuotes(trimmed(out)));
  // The length limit catches answers that explain or continue instead of rewriting. A line of 20
  // code points allows up to 80; the fixed 40 leaves room for very short lines.
  if (out.empty() || codePoints(out) > 2 * codePoints(line) + 40) return line;
  writeSessionLog("dialect", npc.Name + ": \"" + line + "\" -> \"" + out + "\"");
  return unconspired(out);
}

// Only lines starting with "A:" or "B:" count; the rest is skipped. "Sure!", "A: Hi", "B: Yo" on
// three lines gives two entries. Reading ends at max, so surplus lines are cut off, and a caller
// can notice only too few.
std::vector<SceneLine> parseSceneLines(std::string_view reply, std::size_t max) {
  std::vector<SceneLine> out;
  std::size_t start = 0;
  while (start < reply.size() && out.size() < max) {
    std::size_t end = reply.find('\n', start);
    std::string line =
        trimmed(reply.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    start = end == std::string_view::npos ? reply.size() : end + 1;
    if (line.size() >= 2 && (line[0] == 'A' || line[0] == 'B') && line[1] == ':')
      out.push_back({std::string(1, line[0]), trimmed(std::string_view(line).substr(2)), "", ""});
  }
  return out;
}

std::vector<SceneLine> dialectGM(std::string_view idA, std::string_view idB, const std::vector<SceneLine>& lines,
                                 const npcs::NPC& a, const npcs::NPC& b) {
  std::string styleA = trimmed(speechStyleFor(idA, a)), styleB = trimmed(speechStyleFor(idB, b));
  // One style is enough to go on; the scene is left alone only when neither speaker has one.
  if ((styleA.empty() && styleB.empty()) || lines.empty()) return lines;
  std::string text;
  for (const auto& l : lines) text += l.Speaker + ": " + l.Text + "\n";
  Json vars = Json::object();
  vars["A"] = a.Name;
  vars["B"] = b.Name;
  vars["StyleA"] = styleA;
  vars["StyleB"] = styleB;
  vars["Lines"] = text;
  vars["Extra"] = C()->TranslatorExtra;
  auto reply = ai::chatL(translatorRole(), {ai::Msg{"user", templates::renderPrompt("dialect_scene", vars)}},
                         a.Name + " & " + b.Name + " (voices)");
  if (!reply) return lines;
  auto parsed = parseSceneLines(*reply, lines.size());
  // The scene is accepted whole or not at all. Lines are matched by position, so a missing line or
  // a swapped speaker would put words in the wrong mouth.
  if (parsed.size() != lines.size()) return lines;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (parsed[i].Speaker != lines[i].Speaker || codePoints(parsed[i].Text) > 2 * codePoints(lines[i].Text) + 40)
      return lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The prompt carries only speakers and text, so tone and thought are taken over from the
    // original line at the same position.
    parsed[i].Tone = lines[i].Tone;
    parsed[i].Thought = lines[i].Thought;
    parsed[i].Text = unconspired(parsed[i].Text);
  }
  return parsed;
}

}  // namespace corvane::persona

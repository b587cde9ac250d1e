/*
 * Keeps the companions' formation, spacing and pace in the configuration and passes them to the
 * game. The typed commands and the two model actions check their words and go through
 * setFormation, which edits the configuration; the listener set up by watchFormationKeys then
 * sends the new state. runFormationTicker repeats the state every 30 seconds while connected, so a
 * link that comes up later gets it as well. formationNote puts the formation and pace in words for
 * a character who follows or guards.
 */
#include "program/actions/belongings/formation.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "program/actions/builtins.h"
#include "program/actions/ui_port.h"
#include "program/actions/words.h"
#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/npcs/npcstore.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;

constexpr auto kTick = 30s;

struct Shape {
  std::string_view name, phrase;
};
// The position in this table is the shape number sent to the game, and 0 is also the fallback for
// unknown names, so reordering the rows changes what is sent.
constexpr std::array<Shape, 5> kShapes = {{{"loose", "loosely around you"},
                                           {"line", "in a line abreast of you"},
                                           {"column", "single file behind you"},
                                           {"wedge", "in a V behind you"},
                                           {"circle", "in a circle around you"}}};
// Numbered by position like kShapes, with auto as 0 and sprint as 3.
constexpr std::array<std::string_view, 4> kPaces = {"auto", "walk", "run", "sprint"};

// Compares exactly, so callers lower-case the name first; -1 marks an unknown one.
int shapeNumber(std::string_view name) {
  for (std::size_t i = 0; i < kShapes.size(); ++i)
    if (kShapes[i].name == name) return static_cast<int>(i);
  return -1;
}
int paceNumber(std::string_view name) {
  for (std::size_t i = 0; i < kPaces.size(); ++i)
    if (kPaces[i] == name) return static_cast<int>(i);
  return -1;
}

// A floating-point number in decimal or exponent form; 0 when the text does not read as one whole.
double spacingOf(std::string_view text) {
  text = trimSpace(text);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reads "inf" and "nan" as numbers, hence isfinite. The 0 lies outside the range
  // setFormation takes, so "2.5m" leaves the stored spacing alone while "2.5" sets it.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 0;
  return value;
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view w : spaceWords(text)) out.push_back(lowerAscii(w));
  return out;
}

// Has to cover the same seven settings as formationCommandLine: one left out here would not be
// sent when it changes, only with the next tick.
bool sameFormationKeys(const Config& a, const Config& b) {
  return a.Formation == b.Formation && a.FormationSpacing == b.FormationSpacing && a.CompanionPace == b.CompanionPace &&
         a.CompanionsFight == b.CompanionsFight && a.KeepPassengerSeat == b.KeepPassengerSeat &&
         a.CompanionCatchUpM == b.CompanionCatchUpM && a.CompanionsDrawGuns == b.CompanionsDrawGuns;
}

// Keeps the listener's subscription after watchFormationKeys has returned.
struct FormationState {
  Subscription configChanges;
};

void hint(const std::string& text) { portOf<UiPort>()->uiHintMsg(text); }

}  // namespace

Command formationCommandLine(const Config& c) {
  // The configuration may hold a name in mixed case or one not in the tables; an unknown name
  // gives -1 and is sent as 0, loose or auto.
  const int shape = shapeNumber(lowerAscii(c.Formation));
  const int pace = paceNumber(lowerAscii(c.CompanionPace));
  return cmd::form({.Shape = shape < 0 ? 0 : shape,
                    .SpacingM = c.FormationSpacing,
                    .Pace = pace < 0 ? 0 : pace,
                    .Fight = c.CompanionsFight,
                    .KeepPassengerSeat = c.KeepPassengerSeat,
                    .CatchUpM = c.CompanionCatchUpM,
                    .DrawGuns = c.CompanionsDrawGuns});
}

void sendFormation() { sendCmd(formationCommandLine(*C())); }

// Each argument has values that leave its setting alone: an unknown or empty name, or a spacing
// outside 0.5 to 10. So a call with "", "run" and 0 changes the pace only.
void setFormation(const std::string& formation, const std::string& pace, double spacing) {
  bool changed = false;
  (void)updateConfig([&](Config& c) {
    const Config before = c;
    if (shapeNumber(formation) >= 0) c.Formation = formation;
    if (spacing >= 0.5 && spacing <= 10) c.FormationSpacing = spacing;
    if (paceNumber(pace) >= 0) c.CompanionPace = pace;
    changed = !sameFormationKeys(before, c);
  });
  // A change has gone out through the listener of the keys already.
  if (!changed) sendFormation();
}

// Empty for an unknown name. The view points at a literal in kShapes, so it stays valid for the
// life of the program.
std::string_view formationPhrase(std::string_view name) {
  const int n = shapeNumber(name);
  return n < 0 ? std::string_view() : kShapes[static_cast<std::size_t>(n)].phrase;
}

std::vector<std::string> formationNote(const npcs::NPC& npc) {
  if (!npc.Following && !npc.Guard) return {};
  ConfigRef c = C();
  std::string formation = lowerAscii(c->Formation.empty() ? "loose" : c->Formation);
  std::string pace = lowerAscii(c->CompanionPace.empty() ? "auto" : c->CompanionPace);
  std::string_view phrase = formationPhrase(formation);
  // A stored name that is not one of the five walks as loose in the game, so it reads as loose here.
  if (phrase.empty()) phrase = kShapes[0].phrase;
  const std::string player = npcs::playerName();
  std::string line = "You're keeping " + std::string(phrase);
  line += pace == "auto" ? ", at " + player + "'s pace." : ", at a " + pace + ".";
  line += " If " + player +
          " tells you how to walk (\"line up\", \"get behind me\", \"spread out\", \"keep up\", \"slow down\"), use "
          "SetFormation / SetPace.";
  return {line};
}

bool formationCommand(const std::string& text) {
  const std::vector<std::string> w = words(text);
  if (w.empty()) return false;
  if (w[0] == "/pace") {
    if (w.size() > 1 && paceNumber(w[1]) >= 0) {
      setFormation("", w[1], 0);
      hint("Companions' pace: " + w[1]);
    } else {
      hint("Pace: walk, run, sprint or auto (your pace)");
    }
    return true;
  }
  if (w[0] != "/formation") return false;
  if (w.size() == 1) {
    const std::string stored = C()->Formation;
    hint("Formation: " + (stored.empty() ? std::string("loose") : stored) +
         " (/formation loose|line|column|wedge|circle [spacing m])");
    return true;
  }
  // A missing or unreadable third word gives 0, which keeps the stored spacing.
  const double spacing = w.size() > 2 ? spacingOf(w[2]) : 0;
  if (shapeNumber(w[1]) >= 0) {
    setFormation(w[1], "", spacing);
    hint("Companions: " + std::string(formationPhrase(w[1])));
  } else {
    hint("Formations: loose, line, column, wedge, circle");
  }
  return true;
}

void runFormationTicker(std::stop_token stop) {
  // Sleeps first, so the first repeat comes 30 seconds after the start; the loop ends when
  // sleepFor returns false.
  while (clock().sleepFor(kTick, stop))
    if (isConnected()) sendFormation();
}

void watchFormationKeys() {
  part<FormationState>().configChanges =
      configPoints().changed.connect([](const ConfigRef& before, const ConfigRef& after) {
        // Compares the formation keys so that a change to other settings sends nothing. While
        // unconnected a change is not sent from here; the ticker sends it once the link is up.
        if (before && after && !sameFormationKeys(*before, *after) && isConnected()) sendFormation();
      });
}

void addFormationActions() {
  auto record = [](std::string description, std::string params, std::string effect, RunFn run) {
    return builtinRecord("Companion", std::move(description), "following the player", std::move(effect), std::move(run),
                         false, std::move(params));
  };
  addBuiltin(
      BuiltinAction::SetFormation,
      record(
          "The player told the group how to walk with them (\"line up behind me\", \"spread out\", \"single "
          "file\", \"stay close\", \"surround me\"). Everyone following them changes formation.",
          R"json({"formation": "loose | line (abreast) | column (single file behind) | wedge (a V behind) | circle (around)", "spacing": "optional: metres apart (1-6)"})json",
          "every companion follows in that formation", [](const SnapshotPtr&, const npcs::NPC&, const Params& params) {
            auto get = [&](const char* key) {
              auto it = params.find(key);
              return it == params.end() ? std::string() : it->second;
            };
            const std::string formation = lowerAscii(trimSpace(get("formation")));
            // An unknown formation drops the whole order, spacing included, and returns empty
            // text.
            if (shapeNumber(formation) < 0) return std::string();
            setFormation(formation, "", spacingOf(get("spacing")));
            return "Companions: " + std::string(formationPhrase(formation));
          }));
  addBuiltin(
      BuiltinAction::SetPace,
      record("The player told the group how fast to go (\"keep up\", \"hurry\", \"run\", \"slow down\", \"walk "
             "with me\").",
             R"json({"pace": "walk | run | sprint | auto (match the player)"})json",
             "every companion follows at that pace", [](const SnapshotPtr&, const npcs::NPC&, const Params& params) {
               auto it = params.find("pace");
               // A missing pace reads as empty text, which paceNumber turns down below; " Run "
               // becomes "run" and is accepted.
               const std::string pace = lowerAscii(trimSpace(it == params.end() ? "" : it->second));
               if (paceNumber(pace) < 0) return std::string();
               setFormation("", pace, 0);
               return "Companions' pace: " + pace;
             }));
}

}  // namespace corvane::actions

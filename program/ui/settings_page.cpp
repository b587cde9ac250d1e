// The in-game settings page: 21 settings drawn by the plug-in's apps script from one text model, and
// the changes the player makes there applied to the configuration.
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "program/actions/belongings/formation.h"
#include "program/base/log.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/ui/game_apps.h"
#include "program/ui/game_ui.h"

namespace corvane::ui {
namespace {

// One setting as the page shows it. The views point at string literals, so they stay valid for the
// whole run. choices holds the stored values and choiceLabels their texts at the same positions;
// min, max and step matter for sliders.
struct GsRow {
  std::string_view key, section, kind, label;
  std::vector<std::string_view> choices, choiceLabels;
  double min = 0, max = 0, step = 0;
  std::string_view help;
};

// Built on the first call and shared afterwards. The entries are positional, so a new row must
// fill the fields in the order of GsRow. The key has to be the configuration's JSON key, because
// valueField reads by it and gameSettingChanged writes by it. The order here is the order in the
// model.
const std::vector<GsRow>& rows() {
  static const std::vector<GsRow> table = {
      {"ai_on",
       "Talk",
       "toggle",
       "AI On",
       {},
       {},
       0,
       0,
       0,
       "Off: Corvane makes no AI calls at all (talk, texts, Game Master, voices). Your people stay; nothing is lost."},
      {"subtitles", "Talk", "toggle", "Subtitles", {}, {}, 0, 0, 0, "Show what NPCs say."},
      {"subtitle_mode",
       "Talk",
       "choice",
       "Where Lines Show",
       {"overhead", "bottom", "npc", "off"},
       {"Overhead", "Bottom", "NPCs Only", "Off"},
       0,
       0,
       0,
       "Overhead: above the head when close and on screen, at the bottom otherwise."},
      {"subs_offscreen_bottom",
       "Talk",
       "toggle",
       "Off-Screen Lines At Bottom",
       {},
       {},
       0,
       0,
       0,
       "On: when the person speaking is off screen, their line shows at the bottom. Off: it isn't shown."},
      {"nearby_radius",
       "Talk",
       "slider",
       "Nearby Radius (m)",
       {},
       {},
       6,
       40,
       1,
       "Only NPCs this close talk and hear you."},
      {"thoughts",
       "Talk",
       "toggle",
       "Inner Thoughts",
       {},
       {},
       0,
       0,
       0,
       "Every line comes with what they really think."},
      {"game_master", "Talk", "toggle", "Game Master", {}, {}, 0, 0, 0, "NPC-to-NPC scenes and follower check-ins."},
      {"narration_spoken",
       "Talk",
       "toggle",
       "Spoken Narration",
       {},
       {},
       0,
       0,
       0,
       "The narrator reads narration aloud."},
      {"volume", "Talk", "slider", "Voice Volume", {}, {}, 0, 2, 0.1, "AI voices' loudness."},
      {"formation",
       "Companions",
       "choice",
       "Formation",
       {"loose", "line", "column", "wedge", "circle"},
       {"Loose", "Line", "Column", "Wedge", "Circle"},
       0,
       0,
       0,
       "How everyone following you walks with you."},
      {"formation_spacing", "Companions", "slider", "Spacing (m)", {}, {}, 0.5, 6, 0.5, "Metres between companions."},
      {"companion_pace",
       "Companions",
       "choice",
       "Pace",
       {"auto", "walk", "run", "sprint"},
       {"Your Pace", "Walk", "Run", "Sprint"},
       0,
       0,
       0,
       "Your pace, or always walk / run / sprint."},
      {"npc_manage",
       "Companions",
       "toggle",
       "Manage companions",
       {},
       {},
       0,
       0,
       0,
       "Manage in the corner menu when you stand right next to a companion: fix follow, fix combat, wait, follow in "
       "car or on foot, give gun, remove."},
      {"companion_icon",
       "Companions",
       "choice",
       "Companion Map Icon",
       {"location", "objective", "dot"},
       {"Location", "Objective", "Small Dot"},
       0,
       0,
       0,
       "The icon companions get on the map."},
      {"meetup_blips",
       "World",
       "toggle",
       "Meetup Map Icons",
       {},
       {},
       0,
       0,
       0,
       "An icon on every planned meetup, gone an hour after."},
      {"takeover_cars",
       "World",
       "toggle",
       "Visitors From Traffic",
       {},
       {},
       0,
       0,
       0,
       "A visitor's car takes the place of a traffic car out of sight."},
      {"stealth",
       "World",
       "toggle",
       "Sneaking Hides You",
       {},
       {},
       0,
       0,
       0,
       "While crouched, NPCs only know you're there once they see you."},
      {"native_prompt",
       "World",
       "toggle",
       "TALK Prompt",
       {},
       {},
       0,
       0,
       0,
       "The game's TALK prompt on the person you face."},
      {"talk_prompt_mode",
       "World",
       "choice",
       "TALK (F) Does",
       {"textbox", "voice"},
       {"Open Text Box", "Voice Chat"},
       0,
       0,
       0,
       "Open the text box with them picked, or pick them for voice chat."},
      {"game_phone",
       "World",
       "toggle",
       "Phone In The Game Phone",
       {},
       {},
       0,
       0,
       0,
       "F2 shows the Corvane phone inside the game's phone."},
      {"bone_lipsync",
       "World",
       "toggle",
       "Face Lip Sync",
       {},
       {},
       0,
       0,
       0,
       "Experimental: the jaw moves with the AI voice."},
  };
  return table;
}

// The shortest decimal form that reads back as the same number, never with an exponent.
std::string shortNumber(double value) {
  // The library's default format is already the shortest that reads back, but it switches to an
  // exponent for very small or large values. 0.00001 comes out as "1e-05" and is written again
  // with 17 decimals, then cut back to "0.00001".
  std::string text = fmt::format("{}", value);
  if (text.find_first_of("eE") == std::string::npos) return text;
  text = fmt::format("{:.17f}", value);
  // Cut trailing zeros as long as the number still reads back the same.
  while (text.size() > 1 && text.back() == '0') {
    std::string shorter = text.substr(0, text.size() - 1);
    if (std::stod(shorter) != value) break;
    text = shorter;
  }
  // The point stops the loop above, so the zeros of a whole number are never cut; only the bare
  // point is left to remove.
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// Each tab or line break becomes one space, which keeps the model on a single line.
std::string clean(std::string_view field) {
  std::string out(field);
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

// An empty list gives an empty string, which is what toggles and sliders send for their choices.
std::string joined(const std::vector<std::string_view>& list, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += separator;
    out += list[i];
  }
  return out;
}

// Turns a JSON value into the page's text form: booleans become "1" or "0", and a missing key or a
// type not handled here gives an empty field. Integers are tested before numbers in general,
// because is_number is true for them as well.
std::string valueField(const Json& config, const GsRow& row) {
  auto it = config.find(std::string(row.key));
  if (it == config.end()) return "";
  std::string value;
  if (it->is_boolean()) value = it->get<bool>() ? "1" : "0";
  else if (it->is_string()) value = it->get<std::string>();
  else if (it->is_number_integer()) value = std::to_string(it->get<std::int64_t>());
  else if (it->is_number()) value = shortNumber(it->get<double>());
  // An empty or "native" mode isn't among the row's choices, so the page is given "overhead" to
  // have one selected. Only the model is affected, not the configuration.
  if (row.key == "subtitle_mode" && (value.empty() || value == "native")) value = "overhead";
  return value;
}

}  // namespace

// Encodes the configuration as JSON and joins it with the table into one string. Rows are
// separated by \x1d, the eleven fields of a row by \x1f and the entries of a choice list by \x1e.
// The receiving script goes by position, so a change of order or separator has to be made on both
// sides.
std::string gsModel() {
  ConfigRef config = C();
  Result<std::string> text = encodeConfig(*config);
  // Parsing is told not to throw, and bad text gives a value that is no object. In that case, or
  // when encoding fails, an empty object is used: the rows still go out, with empty values.
  Json object = text ? Json::parse(*text, nullptr, false) : Json::object();
  if (!object.is_object()) object = Json::object();
  std::string model;
  for (const GsRow& row : rows()) {
    if (!model.empty()) model += "\x1d";
    std::vector<std::string> fields = {std::string(row.key),
                                       std::string(row.section),
                                       std::string(row.kind),
                                       std::string(row.label),
                                       valueField(object, row),
                                       joined(row.choices, "\x1e"),
                                       joined(row.choiceLabels, "\x1e"),
                                       shortNumber(row.min),
                                       shortNumber(row.max),
                                       shortNumber(row.step),
                                       std::string(row.help)};
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) model += "\x1f";
      model += clean(fields[i]);
    }
  }
  return model;
}

// The model is compared and remembered under the page lock, then sent after the lock is released.
// With IfChanged an identical model is not sent again; other modes send it regardless.
void sendGameSettingsPage(PageSend send) {
  std::string model = gsModel();
  AppsState& apps = appsState();
  bool same = false;
  {
    std::lock_guard lock(apps.pageMutex);
    same = apps.lastPage == model;
    apps.lastPage = model;
  }
  if (same && send == PageSend::IfChanged) return;
  sendCmd(cmd::appSet(model));
}

// Checks the text against the setting's row before touching the configuration, so an unknown key,
// a malformed number or an unlisted choice returns with nothing changed. stored is the typed JSON
// value for the configuration, shown the text for the log.
void gameSettingChanged(const std::string& key, const std::string& value) {
  const GsRow* row = nullptr;
  for (const GsRow& r : rows())
    if (r.key == key) row = &r;
  if (!row) return;
  Json stored;
  std::string shown;
  if (row->kind == "slider") {
    double number = 0;
    // The whole text must be used up: "12m" parses as 12 but stops before the m and is refused.
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // Text that is no number, or a number that is not finite (NaN, infinity), changes nothing.
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number)) return;
    // Values beyond the ends are pulled in, not refused: a nearby radius of 50 becomes 40 and 3
    // becomes 6. The step isn't enforced here, so 6.5 is kept.
    number = std::clamp(number, row->min, row->max);
    stored = number;
    shown = shortNumber(number);
  } else if (row->kind == "toggle") {
    // Any text other than "1" or "true" switches the setting off.
    bool on = value == "1" || value == "true";
    stored = on;
    shown = on ? "true" : "false";
  } else {
    bool known = false;
    // Compares with the stored values, not the labels, and case counts: "overhead" is accepted,
    // "Overhead" is not.
    for (auto choice : row->choices) known = known || choice == value;
    if (!known) return;
    stored = value;
    shown = value;
  }
  // Holds just the one key, so the decoder is handed no other setting to change.
  Json change = Json::object();
  change[key] = stored;
  (void)updateConfig([&](Config& config) {
    if (Result<void> decoded = decodeConfigKeys(change, config); !decoded)
      logf("setting from the game's Corvane page: {}", decoded.error().message);
  });
  logf("setting from the game's Corvane page: {} = {}", key, shown);
  if (key == "ai_on") {
    // Reads the configuration again after the update, so the toast tells what is now in force and
    // not what was asked for.
    uiToast(C()->AIOn ? "Corvane AI on" : "Corvane AI off: no AI calls until you switch it back on");
  } else if (key == "formation" || key == "companion_pace" || key == "formation_spacing") {
    // These three settings shape how companions walk, so the formation is sent again at once.
    actions::sendFormation();
  }
  sendGameSettings();
  // The page already shows what the player chose: the next sync must not send it back.
  AppsState& apps = appsState();
  // gsModel runs while the page lock is held, so it must not take that lock itself. The model is
  // built after the update and therefore contains the new value; sendGameSettingsPage then finds
  // it unchanged.
  std::lock_guard lock(apps.pageMutex);
  apps.lastPage = gsModel();
}

}  // namespace corvane::ui

/*
 * Gives a person a look, a name, a birth date and a biography, using a screenshot and model calls.
 * enrichPersona drives it: describeAppearance crops the person out of the captured game picture
 * and asks the vision role about them, a text model may then propose a name, and the results go
 * into the record through withNPC. The biography is written after that, because its seed text uses
 * the final name. Most failures on the way are not errors: the step leaves its fields empty or
 * falls back to what the record holds.
 */
#include "program/npcs/vision_look.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/ai/scene.h"
#include "program/ai/ui_port.h"
#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/chains/chains.h"
#include "program/link/snapshot.h"
#include "program/npcs/homes.h"
#include "program/npcs/names.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persist.h"
#include "program/npcs/persistent.h"
#include "program/npcs/persona_port.h"
#include "program/npcs/ui_port.h"
#include "program/npcs/web_port.h"

namespace corvane::npcs {
namespace {

// Decoded from the vision model's JSON reply. An age the model leaves out stays 0, which
// enrichPersona's range check later rejects in favour of the record's own age.
struct VisionAnswer {
  std::string Description;
  std::int64_t ApparentAge = 0;
  std::string Build, Skin, Hair, Face, Tattoos, Clothing, Accessories, Heritage;
  static constexpr auto jsonFields() {
    return std::tuple{field("description", &VisionAnswer::Description),
                      field("apparent_age", &VisionAnswer::ApparentAge),
                      field("build", &VisionAnswer::Build),
                      field("skin", &VisionAnswer::Skin),
                      field("hair", &VisionAnswer::Hair),
                      field("face", &VisionAnswer::Face),
                      field("tattoos", &VisionAnswer::Tattoos),
                      field("clothing", &VisionAnswer::Clothing),
                      field("accessories", &VisionAnswer::Accessories),
                      field("apparent_heritage", &VisionAnswer::Heritage)};
  }
};

// The name model's reply. An empty First means no usable name, both for a single reply and for the
// final choice in enrichPersona.
struct NameOut {
  std::string First, Middle, Last, Nickname;
  static constexpr auto jsonFields() {
    return std::tuple{field("first", &NameOut::First), field("middle", &NameOut::Middle), field("last", &NameOut::Last),
                      field("nickname", &NameOut::Nickname)};
  }
};

// The span from the first "{" to the last "}", when there is one.
std::optional<Json> jsonSpan(std::string_view text) {
  // Models often wrap their JSON in prose or code fences, so everything outside the outermost
  // braces is ignored. Two separate objects in one reply form a span that does not parse and give
  // nullopt, and parsing runs with exceptions off.
  auto open = text.find('{'), close = text.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  Json parsed = Json::parse(text.substr(open, close - open + 1), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// Turns each run of whitespace into one space and trims both ends. An empty middle name therefore
// leaves no gap: "Ann" + " " + "" + " " + "Lee" becomes "Ann Lee", which can be compared with the
// taken names.
std::string collapse(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string portraitName(const std::string& key) {
  std::string name = key;
  // A colon is not allowed in Windows file names, so it must go before the key can name a file.
  std::ranges::replace(name, ':', '_');
  return name + ".jpg";
}

}  // namespace

// Cuts an upright rectangle around the point (sx, sy), given as fractions of the image, that
// shrinks with distance in metres. Its height is 1.5 * H / d, held between 18% and 100% of the
// image height, and its width is 0.8 of that. With H = 1080 and d = 5 the height is 324 and the
// width about 259; at d = 10 the result, 162, is raised to 194.4.
platform::Image cropAround(const platform::Image& image, double sx, double sy, double distance) {
  double W = image.Width, H = image.Height;
  double d = std::max(distance, 1.0);
  double side = std::min(H, std::max(0.18 * H, 1.5 * H / d));
  double cx = sx * W, cy = sy * H;
  int left = static_cast<int>(cx - 0.4 * side), right = static_cast<int>(cx + 0.4 * side);
  int top = static_cast<int>(cy - 0.5 * side), bottom = static_cast<int>(cy + 0.5 * side);
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, image.Width), bottom = std::min(bottom, image.Height);
  // Clamping can leave nothing when the rectangle lies wholly outside the image; the whole image
  // is returned then, so a non-empty input never gives an empty crop.
  if (right <= left || bottom <= top) return image;
  platform::Image out;
  out.Width = right - left;
  out.Height = bottom - top;
  out.RGBA.reserve(static_cast<std::size_t>(out.Width) * out.Height * 4);
  for (int y = top; y < bottom; ++y) {
    // Pixels are four bytes each in row order. The row offset is computed in ptrdiff_t so that a
    // large image does not overflow int.
    auto from = image.RGBA.begin() + (static_cast<std::ptrdiff_t>(y) * image.Width + left) * 4;
    out.RGBA.insert(out.RGBA.end(), from, from + static_cast<std::ptrdiff_t>(out.Width) * 4);
  }
  return out;
}

// The names are lower-cased, so a lookup must lower-case its own side too.
std::set<std::string> takenNames() {
  std::set<std::string> out;
  for (const NPC& npc : personasAll()) out.insert(lowerAscii(npc.Name));
  return out;
}

std::string appearanceText(const Appearance& a) {
  std::vector<std::string> parts;
  auto add = [&](std::string_view prefix, std::string_view value) {
    // Models write "none" for features they do not see, so such values are skipped like empty
    // ones. Description "A tall man", tattoos "none" and clothing "grey suit" give "A tall man.
    // Wearing: grey suit".
    std::string v(trimSpace(value));
    if (!v.empty() && lowerAscii(v) != "none") parts.push_back(std::string(prefix) + v);
  };
  add("", a.Description);
  add("Tattoos: ", a.Tattoos);
  add("Wearing: ", a.Clothing);
  add("Accessories: ", a.Accessories);
  if (parts.empty()) return "not seen up close yet";
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ". " : "") + parts[i];
  return out;
}

// Every early return hands back a result marked "model only", with the portrait's file name if one
// was already saved. The person must be in the current snapshot with a screen position, and the
// vision role must be usable, before the screen is captured.
Appearance describeAppearance(std::string_view key) {
  Appearance result;
  result.Source = "model only";
  NPC npc = npcSnapshot(key);
  auto world = currentWorld();
  if (!world || !ai::roleUsable("vision")) return result;
  const Ped* ped = npc.ID.empty() ? nullptr : world->ped(npc.ID);
  if (!ped || !ped->SX || !ped->SY) return result;
  double sx = *ped->SX, sy = *ped->SY;
  // People within 5% of a screen edge are skipped, since much of the body would be cut off.
  if (sx < 0.05 || sx > 0.95 || sy < 0.05 || sy > 0.95) return result;
  auto screen = platform::captureGame(Program::current().gamePid(), portOf<ai::UiPort>()->overlayWindow());
  if (!screen) return result;
  const Player& player = world->PlayerState;
  double distance =
      std::sqrt(std::pow(ped->X - player.X, 2) + std::pow(ped->Y - player.Y, 2) + std::pow(ped->Z - player.Z, 2));
  // The crop's centre is moved down by 18% of the image height, after the edge check has used the
  // unshifted point. On 1080 rows, sy = 0.40 becomes 0.58, or row 626.
  auto jpeg = platform::encodeJpeg(platform::downscale(cropAround(*screen, sx, sy + 0.18, distance), 640), 85);
  if (!jpeg) return result;
  std::string file = portraitName(npc.Key.empty() ? std::string(key) : npc.Key);
  // The portrait is named only once its file is written. A failed write does not stop the
  // description, which uses the JPEG in memory.
  if (platform::writeFileAtomic(chainDir() / "portraits" / file, std::string(jpeg->begin(), jpeg->end())))
    result.Portrait = file;

  auto prompt = portOf<WebPort>()->describePrompt(npc.Male ? "man" : "woman");
  if (!prompt) return result;
  ai::Msg message;
  message.Role = "user";
  ai::Part text;
  text.Type = "text";
  text.Text = *prompt;
  ai::Part picture;
  picture.Type = "image_url";
  picture.ImageURL = ai::ImageURL{"data:image/jpeg;base64," + ai::base64(*jpeg)};
  message.Content = ai::Content(std::vector<ai::Part>{text, picture});
  auto reply = ai::chatMin("vision", {message}, npc.Name);
  if (!reply) return result;

  if (auto span = jsonSpan(*reply)) {
    VisionAnswer answer;
    if (decodeInto(*span, answer) && !answer.Description.empty()) {
      Appearance seen;
      seen.Description = answer.Description;
      seen.ApparentAge = answer.ApparentAge;
      seen.Build = answer.Build, seen.Skin = answer.Skin, seen.Hair = answer.Hair, seen.Face = answer.Face;
      seen.Tattoos = answer.Tattoos, seen.Clothing = answer.Clothing, seen.Accessories = answer.Accessories;
      seen.Heritage = answer.Heritage;
      // seen starts out blank, so the portrait saved above has to be carried over.
      seen.Portrait = result.Portrait;
      seen.Source = "vision";
      return seen;
    }
  }
  std::string prose(trimSpace(ai::stripThinking(*reply)));
  // Anchored at the start, so only a reply that opens with a refusal counts; "He looks sorry" is
  // still a description.
  static const Regex refusal{
      R"((?i)^\s*(i cannot|i can't|i can not|i'm unable|i am unable|sorry|i'm sorry|unable to)\b)"};
  if (refusal.find(prose)) {
    result.Source = "model only (vision refused)";
    return result;
  }
  result.Description = prose;
  result.Source = "vision";
  return result;
}

void enrichPersona(const std::string& key) {
  Appearance look = describeAppearance(key);
  NPC npc = npcSnapshot(key);
  auto world = currentWorld();
  // The birth year is counted back from the game's clock, or from 2026 without a snapshot or a
  // plausible year.
  int year = world && world->Clock.Yr > 1900 ? static_cast<int>(world->Clock.Yr) : 2026;
  std::int64_t age = look.ApparentAge >= 16 && look.ApparentAge <= 95 ? look.ApparentAge : npc.Age;
  // A result below 1 from the port is ignored and the age chosen above stands.
  if (std::int64_t clamped = portOf<PersonaPort>()->clampAge(npc, age); clamped >= 1) age = clamped;

  NameOut named;
  // A name is requested only when the game supplies none or only the first name is to be kept. The
  // "meta" role must be usable even when the other role makes the call.
  if (ai::roleUsable("meta") && (npc.GameName.empty() || npc.KeepFirst)) {
    auto taken = takenNames();
    std::string role = ai::roleUsable("CharacterProfileGeneration") ? "CharacterProfileGeneration" : "meta";
    // An unreadable reply, a missing first name or a taken name costs one attempt; a missing
    // prompt or a failed call ends the loop. After three misses named stays empty and the record
    // keeps its name.
    for (int attempt = 0; attempt < 3; ++attempt) {
      Json vars{{"gender", npc.Male ? "man" : "woman"},
                {"age", age},
                {"appearance", toJson(look)},
                {"occupation", npc.Occupation},
                {"group", npc.Group},
                {"location", npc.MetAt},
                {"taken", std::vector<std::string>(taken.begin(), taken.end())},
                {"label", npc.GameLabel},
                {"model_truth", portOf<PersonaPort>()->modelTruth(npc)},
                {"first", npc.Spoken > 0 || npc.KeepFirst ? npc.First : ""},
                {"middle_rule", middleNameRule()}};
      auto prompt = portOf<WebPort>()->namePrompt(vars);
      if (!prompt) break;
      ai::Msg message;
      message.Role = "user";
      message.Content = *prompt;
      auto reply = ai::chatMin(role, {message}, npc.Name, 300);
      if (!reply) break;
      NameOut out;
      auto span = jsonSpan(*reply);
      if (!span || !decodeInto(*span, out) || out.First.empty()) continue;
      std::string full = collapse(out.First + " " + out.Middle + " " + out.Last);
      if (taken.contains(lowerAscii(full))) continue;
      named = out;
      break;
    }
  }

  // Stopping at day 28 keeps the date valid in every month, February included.
  int month = static_cast<int>(randomBetween(1, 12)), day = static_cast<int>(randomBetween(1, 28));
  std::string dob = fmt::format("{:04d}-{:02d}-{:02d}", year - age, month, day);
  // The name is decided on the live record, not the earlier snapshot, as the model calls took
  // time. A game name wins unless KeepFirst is set, then an existing first and last name, and the
  // model's proposal comes last.
  withNPC(key, [&](NPC& record) {
    record.Nickname = named.Nickname;
    record.Age = age;
    record.DOB = dob;
    record.Appearance = look;
    if (!record.GameName.empty() && !record.KeepFirst) {
      record.Name = record.GameName;
    } else if (!record.First.empty() && !record.Last.empty()) {
      applyName(record);
    } else if (!named.First.empty()) {
      std::string oldFirst = record.First;
      record.First = cleanNamePart(named.First);
      record.Middle = cleanNamePart(named.Middle);
      record.Last = cleanNamePart(named.Last);
      // The model's first name gives way to the known one here, while its middle and last names
      // stay.
      if (record.KeepFirst && !oldFirst.empty()) record.First = oldFirst;
      applyName(record);
    }
  });
  NPC done = npcSnapshot(key);
  static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  std::string born = fmt::format("{} {}, {}", kMonths[month - 1], day, year - age);
  std::string seed =
      fmt::format("Name: {}. Born {} (age {}). Appearance: {}", done.Name, born, age, appearanceText(look));
  bool written = portOf<PersonaPort>()->writeBio(key, seed);
  withNPC(key, [&](NPC& record) {
    // Without a written biography a minimal one is created, so the assignments below have a
    // target. They run in both cases and make the biography agree with the record's name, birth
    // date and look.
    if (!written || !record.Bio) {
      record.Bio = Bio{};
      record.Bio->Source = "persist";
      record.Bio->Generated = timeNow();
    }
    record.Bio->FullName = record.Name;
    record.Bio->DateOfBirth = dob;
    record.Bio->Looks = look.Description;
    record.Bio->Tattoos = look.Tattoos;
    record.Bio->Clothing = look.Clothing;
  });
  portOf<UiPort>()->numberCard(key, npcSnapshot(key).Name);
  // The format {:.3} cuts the month to three letters, so "September" shows as "Sep".
  publish("persist", done.Name,
          fmt::format("{} is persistent: {}, born {:.3} {} {}. {}", done.Name, done.CVID, kMonths[month - 1], day,
                      year - age, appearanceText(look)));
}

}  // namespace corvane::npcs

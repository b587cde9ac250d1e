/*
 * Answers the dashboard's requests about people and voices: it lists, edits, generates and clears
 * character records, passes typed lines to the game, and sets, tests and previews voices. A
 * handler that takes a body decodes it into a small struct, refuses bad input, and only then calls
 * the store, persona, dialogue or speech code. The edits of biographies and memories are made
 * inside npcs::withNPC and written out afterwards by saveStore, which also sends the reply. The
 * list of people is copied from the store in short locked steps, and files from disk go out
 * through sendDiskFile, which can send just a part.
 */
#include "program/web/character_routes.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/base/background.h"
#include "program/base/jsonstream.h"
#include "program/base/jsonwriter.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/base/timestamp.h"
#include "program/config/config.h"
#include "program/dialogue/gamemaster.h"
#include "program/dialogue/player_lines.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcclear.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/schedule_write.h"
#include "program/persona/bios.h"
#include "program/speech/local/qwen.h"
#include "program/speech/playback.h"
#include "program/speech/synth.h"
#include "program/speech/system_voice.h"
#include "program/web/dashboard_state_routes.h"
#include "program/web/fw_helpers.h"
#include "program/web/json_replies.h"
#include "program/web/voices_port.h"

namespace corvane::web {
namespace {

// Spoken by voiceTestRoute when the request brings no text of its own.
constexpr std::string_view kTestLine = "Yo, welcome to Vice City. You lost or something?";

struct KeyBody {
  std::string Key;
  static constexpr auto jsonFields() { return std::tuple{field("key", &KeyBody::Key)}; }
};

struct BioBody {
  std::string Key;
  // Kept as raw JSON so that the key can be checked first; bioRoute decodes it in a second step.
  // Null is allowed and stands for a biography with nothing filled in.
  Json Bio;
  static constexpr auto jsonFields() { return std::tuple{field("key", &BioBody::Key), field("bio", &BioBody::Bio)}; }
};

struct GenerateBody {
  std::string Key;
  std::string Extra;
  // Stays false unless the request asks for it; all three values are passed to generateBioOpts
  // unchanged.
  bool NewAddress = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("key", &GenerateBody::Key), field("extra", &GenerateBody::Extra),
                      field("new_address", &GenerateBody::NewAddress)};
  }
};

struct MemoriesBody {
  std::string Key;
  // A list that is missing leaves the record's list alone, while an empty one clears it. The same
  // holds for Items.
  std::optional<std::vector<std::string>> Memories;
  std::optional<std::vector<std::string>> Items;
  static constexpr auto jsonFields() {
    return std::tuple{field("key", &MemoriesBody::Key), field("memories", &MemoriesBody::Memories),
                      field("items", &MemoriesBody::Items)};
  }
};

struct ClearBody {
  std::string Mode;
  // Read only in the mode "keys"; the other modes choose the people themselves.
  std::vector<std::string> Keys;
  static constexpr auto jsonFields() {
    return std::tuple{field("mode", &ClearBody::Mode), field("keys", &ClearBody::Keys)};
  }
};

struct TalkBody {
  // Either the ID of a person in the game or the word "group", which talkRoute does not look up.
  std::string ID;
  std::string Text;
  static constexpr auto jsonFields() { return std::tuple{field("id", &TalkBody::ID), field("text", &TalkBody::Text)}; }
};

struct VoicesBody {
  // For the two lists and the narrator, a missing field changes nothing, while an empty list or
  // text replaces what is stored.
  std::optional<std::vector<std::string>> Male;
  std::optional<std::vector<std::string>> Female;
  std::optional<std::string> Narrator;
  // Only the hashes named here are touched. An empty voice removes the override of its hash.
  std::map<std::string, std::string> Overrides;
  static constexpr auto jsonFields() {
    return std::tuple{field("male", &VoicesBody::Male), field("female", &VoicesBody::Female),
                      field("narrator", &VoicesBody::Narrator), field("overrides", &VoicesBody::Overrides)};
  }
};

struct VoiceTestBody {
  std::string Voice;
  std::string Text;
  static constexpr auto jsonFields() {
    return std::tuple{field("voice", &VoiceTestBody::Voice), field("text", &VoiceTestBody::Text)};
  }
};

struct ProviderKeyBody {
  // May be empty, which forgetDesignedRoute takes as the speech engine now in use; Key is
  // required.
  std::string Provider;
  std::string Key;
  static constexpr auto jsonFields() {
    return std::tuple{field("provider", &ProviderKeyBody::Provider), field("key", &ProviderKeyBody::Key)};
  }
};

// The second string test is needed: on a JSON string empty() is false even for "", because it
// counts the string as one value. Numbers and booleans are not blank, so 0 and false count as
// content.
bool blank(const Json& value) {
  return value.is_null() || ((value.is_object() || value.is_array() || value.is_string()) && value.empty()) ||
         (value.is_string() && value.get_ref<const std::string&>().empty());
}

// Sends the reply in both cases, so it has to be a handler's last step. The record in memory is
// already changed when it runs; a 500 tells that writing the store failed.
void saveStore(Reply& reply) {
  if (auto saved = npcs::saveNPCStore(); !saved) return fail(reply, 500, saved.error().message);
  ok(reply);
}

// Written straight from the records: a tree of thousands of people costs more than the records.
void npcsRoute(Request&, Reply& reply) {
  Json nearby = nearbyView();
  // Comes most recently seen first, and the loop below keeps that order in "known". The nearby
  // people were read a moment earlier, so the two lists need not match exactly.
  std::vector<npcs::NPC> known = copyPeople();
  std::string text;
  JsonWriter w(text, JsonStyle{.escapeHtml = true});
  w.beginObject();
  w.key("nearby");
  w.tree(nearby);
  w.key("known");
  w.beginArray();
  for (const auto& npc : known) writeJson(w, npc);
  w.endArray();
  w.endObject();
  text += '\n';
  writeJSONText(reply, text);
}

void characterRoute(Request& request, Reply& reply) { writeJSON(reply, npcs::npcSnapshot(request.queryValue("key"))); }

// The identity fields that an edit leaves empty keep what the old biography had.
void keepIdentity(npcs::Bio& sent, const npcs::Bio& old) {
  // Pointers to members let one rule serve all six text fields: an empty Looks in the edit takes
  // the old one, a filled one wins. An edit therefore cannot blank these fields. A new identity
  // field of type string belongs in this list.
  for (auto field : {&npcs::Bio::DateOfBirth, &npcs::Bio::PedType, &npcs::Bio::FullName, &npcs::Bio::Looks,
                     &npcs::Bio::Tattoos, &npcs::Bio::Clothing})
    if ((sent.*field).empty()) sent.*field = old.*field;
  // The address is JSON and not text, so an empty object, array or string counts as left out, just
  // like null.
  if (blank(sent.Address)) sent.Address = old.Address;
}

// An unknown key changes and saves nothing: an ok there would tell the page its edit was kept.
void bioRoute(Request& request, Reply& reply) {
  BioBody body;
  if (!readJSON(request, body) || body.Key.empty()) return fail(reply, 400, "bad request");
  npcs::Bio sent;
  // Decoded before the store is touched, so a body of the wrong shape leaves the record as it was.
  if (!body.Bio.is_null() && !decodeInto(body.Bio, sent)) return fail(reply, 400, "bad request");
  // Set after decoding, so the time and source are the server's own and not what the page may have
  // sent along.
  sent.Generated = timeNow();
  sent.Source = "edited";
  bool found = false;
  npcs::withNPC(body.Key, [&](npcs::NPC& npc) {
    // The callback runs only if the key is known, which makes this flag the test for the 404
    // below.
    found = true;
    // This must come first: it reads the old biography before that is overwritten, and it may
    // bring back the old date of birth, which the next line then copies to the record.
    if (npc.Bio) keepIdentity(sent, *npc.Bio);
    if (!sent.DateOfBirth.empty()) npc.DOB = sent.DateOfBirth;
    npc.Bio = sent;
  });
  if (!found) return fail(reply, 404, "no NPC " + body.Key);
  saveStore(reply);
}

void generateRoute(Request& request, Reply& reply) {
  GenerateBody body;
  if (!readJSON(request, body) || body.Key.empty()) return fail(reply, 400, "bad request");
  // A failure here comes from the generating and not from the request, hence 502 and not 400. On
  // success the new biography itself is the reply.
  auto bio = manually([&] { return persona::generateBioOpts(body.Key, body.Extra, body.NewAddress); });
  if (!bio) return fail(reply, 502, bio.error().message);
  writeJSON(reply, *bio);
}

void memoriesRoute(Request& request, Reply& reply) {
  MemoriesBody body;
  if (!readJSON(request, body) || body.Key.empty()) return fail(reply, 400, "bad request");
  bool found = false;
  npcs::withNPC(body.Key, [&](npcs::NPC& npc) {
    found = true;
    // With {"key": "x", "memories": []} the memories are emptied and the items stay, because only
    // a list that was sent is applied.
    if (body.Memories) npc.Memories.assign(body.Memories->begin(), body.Memories->end());
    if (body.Items) npc.Items = *body.Items;
  });
  if (!found) return fail(reply, 404, "no NPC " + body.Key);
  saveStore(reply);
}

void scheduleRoute(Request& request, Reply& reply) {
  KeyBody body;
  if (!readJSON(request, body) || body.Key.empty()) return failText(reply, 400, "need key");
  // The old schedules are dropped from both the full and the quick biography before the new one is
  // asked for. If the writing then fails, this handler does not put them back. For an unknown key
  // the callback does not run and writeSchedule decides the answer.
  npcs::withNPC(body.Key, [](npcs::NPC& npc) {
    if (npc.Bio) npc.Bio->Schedule = nullptr;
    if (npc.Quick) npc.Quick->Schedule = nullptr;
  });
  if (auto written = npcs::writeSchedule(body.Key); !written) return failText(reply, 500, written.error().message);
  ok(reply);
}

// What was decoded is used: a body that does not decode leaves the mode empty, which is refused.
void clearRoute(Request& request, Reply& reply) {
  ClearBody body;
  // On false the reply has already been written, so nothing may be added to it.
  if (!readLoose(request, reply, body)) return;
  std::vector<std::string> keys;
  if (body.Mode == "all") {
    keys = npcs::npcKeysWhere([](const npcs::NPC&) { return true; });
  } else if (body.Mode == "persistent") {
    // A filled CVID is what makes a person persistent here. This mode and the next are exact
    // opposites, so together they cover everyone and share nobody.
    keys = npcs::npcKeysWhere([](const npcs::NPC& npc) { return !npc.CVID.empty(); });
  } else if (body.Mode == "nonpersistent") {
    keys = npcs::npcKeysWhere([](const npcs::NPC& npc) { return npc.CVID.empty(); });
  } else if (body.Mode == "keys") {
    // Taken as sent, without checking that the keys exist; an empty list is passed on as well.
    keys = body.Keys;
  } else {
    return fail(reply, 400, "mode: all, persistent, nonpersistent or keys");
  }
  writeJSON(reply, Json{{"cleared", npcs::clearNPCKeys(keys)}});
}

void talkRoute(Request& request, Reply& reply) {
  TalkBody body;
  if (!readJSON(request, body) || body.ID.empty() || body.Text.empty()) return fail(reply, 400, "bad request");
  // A line for someone who cannot hear it would be dropped after an "ok": the person is looked for in
  // the game as the line will be.
  SnapshotPtr world = currentWorld();
  // The world pointer is tested before it is used, and the same snapshot then serves the lookup of
  // the person.
  if (!world || !isConnected()) return fail(reply, 409, "the game isn't connected");
  // "group" addresses no single person and would not be found among the peds, so it skips this
  // test.
  if (body.ID != "group" && !world->ped(body.ID))
    return fail(reply, 409, npcs::npcName(body.ID) + " is too far away to hear you");
  // The person was found but the line was not taken; 503 sets this apart from the two 409 answers
  // above.
  if (auto said = dialogue::playerSays(body.ID, body.Text, "dashboard"); !said)
    return fail(reply, 503, said.error().message);
  ok(reply);
}

void gmRoute(Request&, Reply& reply) {
  // Nothing of the outcome is looked at: the ok tells that the game master was woken, not what
  // came of it.
  dialogue::wakeGameMaster();
  ok(reply);
}

void voicesRoute(Request&, Reply& reply) {
  auto config = C();
  Json installed = Json::array();
  // Each installed voice is sent as a pair, name first and gender second.
  for (const auto& voice : speech::sapiInstalled()) installed.push_back(Json::array({voice.name, voice.gender}));
  Json table = Json::array();
  for (const auto& row : npcs::voiceTable()) table.push_back(toJson(row));
  writeJSON(reply, Json{{"engine", config->TTSEngine},
                        {"installed", std::move(installed)},
                        {"male", config->MaleVoices},
                        {"female", config->FemaleVoices},
                        {"default_male", speech::defaultVoicePool(true)},
                        {"default_female", speech::defaultVoicePool(false)},
                        {"narrator", config->NarratorVoice},
                        {"table", std::move(table)},
                        {"volume", config->Volume}});
}

// Drops names that are blank after trimming and keeps the order and any repeats: {" Anna ", "",
// "Ben"} becomes {"Anna", "Ben"}.
std::vector<std::string> trimmedNames(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& name : names)
    if (auto t = trimSpace(name); !t.empty()) out.emplace_back(t);
  return out;
}

void saveVoicesRoute(Request& request, Reply& reply) {
  VoicesBody body;
  if (!readJSON(request, body)) return fail(reply, 400, "bad request");
  // Pools, narrator and overrides change in one updateConfig call, so a single failed save is the
  // only error to report.
  auto saved = updateConfig([&](Config& c) {
    if (body.Male) c.MaleVoices = trimmedNames(*body.Male);
    if (body.Female) c.FemaleVoices = trimmedNames(*body.Female);
    if (body.Narrator) c.NarratorVoice = std::string(trimSpace(*body.Narrator));
    for (const auto& [hash, voice] : body.Overrides) {
      if (voice.empty()) c.VoiceOverrides.erase(hash);
      else c.VoiceOverrides[hash] = voice;
    }
  });
  if (!saved) return fail(reply, 500, saved.error().message);
  ok(reply);
}

void voiceTestRoute(Request& request, Reply& reply) {
  VoiceTestBody body;
  if (!readJSON(request, body)) return fail(reply, 400, "bad request");
  if (body.Text.empty()) body.Text = kTestLine;
  // Applies only when no voice was chosen: this engine needs a recording to clone from, so the
  // first reference is used. With none the request ends in a 409 that says how to get one, before
  // any synthesis is tried.
  if (body.Voice.empty() && C()->TTSEngine == "qwen3tts") {
    std::string reference = speech::qwenFirstReference();
    if (reference.empty())
      return fail(
          reply, 409,
          "Qwen3-TTS clones from reference recordings, and there are none yet: talk to someone in game (Corvane "
          "records a sample), or add a WAV on the Voices & Cloning page");
    // The prefix marks the voice as a reference recording: a reference "abc" is passed on as
    // "qref:abc".
    body.Voice = "qref:" + reference;
  }
  // Done before the reply, so that a synthesis error can still be reported to the page; only the
  // playing is left to the background.
  auto audio = manually([&] { return speech::synthesizeTone(body.Text, body.Voice, ""); });
  if (!audio) return fail(reply, 502, audio.error().message);
  // Has to be read before the next statement, which moves the audio into the background task. The
  // reply goes out without waiting for the playing to end, so the length is all the page learns
  // about it.
  const double seconds = audio->duration();
  (void)runInBackground("voiceTest",
                        [pcm = std::move(*audio)](std::stop_token stop) { speech::playTest(pcm, C()->Volume, stop); });
  writeJSON(reply, Json{{"seconds", seconds}});
}

void designedRoute(Request&, Reply& reply) {
  auto& voices = portOf<VoicesPort>();
  // The voice library is reached through a port that may not be set, so this comes before any use
  // of it.
  if (!voices.isSet()) return notAvailable(reply, "the voice library");
  writeJSON(reply, Json{{"voices", voices->designedTable()}, {"engine", C()->TTSEngine}});
}

// Only a file inside the voices folder is sent: the library's paths are data, not a licence to read
// anything on the disk.
void previewRoute(Request& request, Reply& reply) {
  std::string path = portOf<VoicesPort>()->previewPath(request.queryValue("id"));
  if (path.empty()) return failText(reply, 404, "no preview");
  std::error_code ec;
  // Both paths are resolved first, so links and ".." parts are followed before they are compared.
  // The second call overwrites ec; a failure of this first one shows as an empty folder, which is
  // tested below.
  auto folder = std::filesystem::weakly_canonical(programFolder() / "voices", ec);
  auto file = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
  // Yields the way from the folder to the file: "a/b.wav" for a file within, "../x.wav" for one
  // beside the folder, "." for the folder itself, and nothing when no relative path exists, as
  // between two drives.
  auto inside = file.lexically_relative(folder);
  // The test for an empty path must stand before the look at its first part, since an empty path
  // has no first part to read.
  if (ec || folder.empty() || inside.empty() || *inside.begin() == ".." || inside == ".")
    return failText(reply, 404, "no preview");
  // Sends the resolved path, the one that was compared, and not the text from the library.
  sendDiskFile(request, reply, file, "audio/wav");
}

void forgetDesignedRoute(Request& request, Reply& reply) {
  ProviderKeyBody body;
  if (!readJSON(request, body) || body.Key.empty()) return failText(reply, 400, "need provider and key");
  auto& voices = portOf<VoicesPort>();
  if (!voices.isSet()) return notAvailable(reply, "the voice library");
  // The engine in use stands in for a provider left out, so the page may send the key alone.
  voices->forgetDesigned(body.Provider.empty() ? C()->TTSEngine : body.Provider, body.Key);
  ok(reply);
}

}  // namespace

// Works in two stages to keep each hold of the store lock short: first the pointers are gathered
// and sorted, then the records are copied a chunk at a time. Between chunks others may change the
// store, so the result is no picture of one instant. A record removed meanwhile is still copied,
// and one added after the first stage is absent.
std::vector<npcs::NPC> copyPeople() {
  std::vector<std::shared_ptr<npcs::NPC>> records;
  {
    // Covers the sort too, because that reads LastSeen from live records.
    std::lock_guard lock(npcs::storeMutex());
    records.reserve(npcs::storeMaps().records.size());
    // Shared pointers keep the records alive once the lock is gone, even if the store lets go of
    // them before their chunk is copied. People with equal LastSeen keep the order of this walk,
    // as the sort is stable.
    for (const auto& [key, npc] : npcs::storeMaps().records) records.push_back(npc);
    // The order by pointers, not by moving whole records about afterwards.
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a->LastSeen > b->LastSeen; });
  }
  std::vector<npcs::NPC> out;
  out.reserve(records.size());
  // If the chunk were 100, 250 records would be copied as 0 to 99, 100 to 199 and 200 to 249; the
  // min in the inner loop ends the last chunk at the last record.
  for (std::size_t at = 0; at < records.size(); at += kCopyChunk) {
    // Taken anew for each chunk and released at its end, which gives waiting threads their turn.
    std::lock_guard lock(npcs::storeMutex());
    for (std::size_t i = at; i < std::min(records.size(), at + kCopyChunk); ++i) out.push_back(*records[i]);
  }
  return out;
}

namespace {

// The bytes [first, last] a one-part "bytes=" range asks for of a body of size bytes: nullopt when the
// header is absent, of several parts or not understood (the whole body is sent), {1, 0} when no byte of
// it lies in the body.
std::optional<std::pair<std::size_t, std::size_t>> byteRange(std::string_view header, std::size_t size) {
  header = trimSpace(header);
  if (!header.starts_with("bytes=") || header.find(',') != std::string_view::npos) return std::nullopt;
  // Six is the length of "bytes=", which the test above has made sure is there.
  header.remove_prefix(6);
  const std::size_t dash = header.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  // Accepts plain digits only, so signs, letters and an empty text give nullopt. Up to 18 digits
  // always fit into 64 bits, so stoull cannot throw for a number that is too large.
  auto number = [](std::string_view text) -> std::optional<std::size_t> {
    text = trimSpace(text);
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    return static_cast<std::size_t>(std::stoull(std::string(text)));
  };
  // Split at the first dash: "-200" has an empty start, "500-" an empty end. In "5-9-2" the end is
  // "9-2", which number refuses.
  const std::string_view from = trimSpace(header.substr(0, dash)), to = trimSpace(header.substr(dash + 1));
  if (from.empty()) {  // the last n bytes
    auto tail = number(to);
    if (!tail) return std::nullopt;
    // Zero bytes were asked for, or there are none to give. Leaving here also keeps size - 1 below
    // from wrapping round at size 0.
    if (*tail == 0 || size == 0) return std::pair<std::size_t, std::size_t>{1, 0};
    // For 1000 bytes "bytes=-200" gives 800 to 999; "bytes=-5000" is cut to the size and gives 0
    // to 999.
    return std::pair<std::size_t, std::size_t>{size - std::min(*tail, size), size - 1};
  }
  auto first = number(from);
  if (!first) return std::nullopt;
  // An open end such as "500-" runs to the last byte. Size 0 is handled apart because size - 1
  // would wrap round to a huge number.
  std::size_t last = size == 0 ? 0 : size - 1;
  if (!to.empty()) {
    auto end = number(to);
    // An end before the start makes the header malformed, so the whole body is sent. This is
    // tested before the size is, so "1200-1100" is ignored even for a body of 1000 bytes.
    if (!end || *end < *first) return std::nullopt;
    // An end past the body is cut back: "500-5000" of 1000 bytes gives 500 to 999.
    last = std::min(*end, last);
  }
  // A start at or past the end selects nothing: "1000-" of 1000 bytes lands here, and so does
  // every start when the body is empty.
  if (*first >= size) return std::pair<std::size_t, std::size_t>{1, 0};
  return std::pair<std::size_t, std::size_t>{*first, last};
}

}  // namespace

// Does not check where the path leads; the caller has to do that, as previewRoute does. The file
// is read whole even if only a part is sent, and one that cannot be read is answered as not found.
void sendDiskFile(const Request& request, Reply& reply, const std::filesystem::path& path,
                  std::string_view contentType) {
  auto bytes = platform::readWholeFile(path);
  if (!bytes) return notFound(reply);
  reply.setHeader("Content-Type", std::string(contentType));
  // Tells the browser to keep to the type given here and not to guess another from the content.
  reply.setHeader("X-Content-Type-Options", "nosniff");
  reply.setHeader("Accept-Ranges", "bytes");
  // The page's players seek, so a part of the file may be asked for.
  auto range = byteRange(request.header("Range"), bytes->size());
  if (!range) return reply.write(*bytes);
  if (range->first > range->second) {
    reply.setStatus(416);
    reply.setHeader("Content-Range", fmt::format("bytes */{}", bytes->size()));
    return;
  }
  reply.setStatus(206);
  reply.setHeader("Content-Range", fmt::format("bytes {}-{}/{}", range->first, range->second, bytes->size()));
  // The last position is part of the range, hence the + 1: 500 to 999 is 999 - 500 + 1 = 500
  // bytes.
  reply.write(std::string_view(*bytes).substr(range->first, range->second - range->first + 1));
}

// Runs::Waiting is given to the handlers that generate a biography, write a schedule or synthesize
// speech before they reply. A new route that holds its request for such work belongs with them.
void characterRoutes(Routes& routes) {
  routes.handle("GET /api/npcs", npcsRoute);
  routes.handle("GET /api/character", characterRoute);
  routes.handle("POST /api/character/bio", bioRoute);
  routes.handle("POST /api/character/generate", generateRoute, Runs::Waiting);
  routes.handle("POST /api/character/memories", memoriesRoute);
  routes.handle("POST /api/character/schedule", scheduleRoute, Runs::Waiting);
  routes.handle("POST /api/talk", talkRoute);
  routes.handle("POST /api/gm/trigger", gmRoute);
  routes.handle("GET /api/voices", voicesRoute);
  routes.handle("POST /api/voices", saveVoicesRoute);
  routes.handle("POST /api/voices/test", voiceTestRoute, Runs::Waiting);
  routes.handle("GET /api/voices/designed", designedRoute);
  routes.handle("GET /api/voices/library/preview", previewRoute);
  routes.handle("POST /api/voices/designed/forget", forgetDesignedRoute);
}

void npcClearRoutes(Routes& routes) { routes.handle("POST /api/fw/npcs/clear", clearRoute); }

}  // namespace corvane::web

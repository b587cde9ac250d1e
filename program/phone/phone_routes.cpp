/*
 * Answers the mod API's phone requests with thin handlers: each takes its input from the path or
 * the JSON body, hands the work to the phone's own functions and writes one JSON reply. Where a
 * person is named, most handlers first turn the reference into a record through resolved and then
 * work with its key. A handler leaves as soon as a failure is written, so a request gets a single
 * answer. An unknown person, group or contact gives 404 where the handler looks it up itself, and
 * unusable input gives 400. phoneAPI ties the handlers to their methods and paths.
 */
#include "program/phone/phone_routes.h"

#include <algorithm>

#include "program/base/text.h"
#include "program/link/game_state.h"
#include "program/memory/relations.h"
#include "program/npcs/npcstore.h"
#include "program/phone/gm_texts.h"
#include "program/phone/group_replies.h"
#include "program/phone/groups.h"
#include "program/phone/meetings.h"
#include "program/phone/run_action.h"
#include "program/phone/store.h"
#include "program/phone/text_tools.h"
#include "program/phone/texting.h"
#include "program/web/fw_helpers.h"
#include "program/web/json_replies.h"
#include "program/web/modapi/mod_api.h"

namespace corvane::phone {
namespace {

using web::Reply;
using web::Request;

struct NpcTextBody {
  std::string Contact, Text, Meet, Mod;
  static constexpr auto jsonFields() {
    return std::tuple{field("contact", &NpcTextBody::Contact), field("text", &NpcTextBody::Text),
                      field("meet", &NpcTextBody::Meet), field("mod", &NpcTextBody::Mod)};
  }
};

// NoReply starts as false, so a body that leaves no_reply out asks for an answer.
struct PlayerTextBody {
  std::string Contact, Text;
  bool NoReply = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("contact", &PlayerTextBody::Contact), field("text", &PlayerTextBody::Text),
                      field("no_reply", &PlayerTextBody::NoReply)};
  }
};

struct MeetingBody {
  std::string Contact, Place;
  static constexpr auto jsonFields() {
    return std::tuple{field("contact", &MeetingBody::Contact), field("place", &MeetingBody::Place)};
  }
};

// The person a reference names, or the 404 written.
std::optional<npcs::NPC> resolved(std::string_view reference, Reply& reply) {
  // An empty error is the sign that the person was found. On an error the reply is already
  // written, so a caller that gets nothing back must return without writing again.
  ContactRef ref = contactKey(reference);
  if (!ref.error.empty()) {
    web::fail(reply, 404, ref.error);
    return std::nullopt;
  }
  return std::move(ref.person);
}

void listContacts(Request&, Reply& reply) { web::writeJSON(reply, web::jsonRows(contacts())); }

void removeContactRoute(Request& request, Reply& reply) {
  auto npc = resolved(request.pathValue("id"), reply);
  if (!npc) return;
  // Removal goes by the record key, not by the reference as the caller wrote it. A person who
  // exists but cannot be removed as a contact also gives 404, with removeContact's own message.
  if (auto removed = removeContact(npc->Key); !removed) return web::fail(reply, 404, removed.error().message);
  web::ok(reply);
}

void listArchived(Request&, Reply& reply) { web::writeJSON(reply, web::jsonRows(archivedContacts())); }

void listGroups(Request&, Reply& reply) {
  // Built by hand rather than from PhoneGroup's own fields: members go out through hrtName instead
  // of as record keys, and "messages" is the length of the thread, not its texts.
  Json out = Json::array();
  for (const PhoneGroup& g : groupList()) {
    Json members = Json::array();
    for (const auto& m : g.Members) members.push_back(hrtName(m));
    out.push_back(
        Json{{"id", g.ID}, {"name", g.Name}, {"members", members}, {"messages", thread(groupThreadKey(g)).size()}});
  }
  web::writeJSON(reply, out);
}

void deleteGroupRoute(Request& request, Reply& reply) {
  if (auto done = deleteGroup(request.pathValue("id")); !done) return web::fail(reply, 404, done.error().message);
  web::ok(reply);
}

// A group chat's thread goes by its thread key ("group:" and the group's id), as its removal does.
void showThread(Request& request, Reply& reply) {
  const std::string id = request.pathValue("id");
  // Must come before resolved, which looks for a person and would not treat a group's key as a
  // group.
  if (id.starts_with("group:")) {
    auto group = groupByKey(id);
    if (!group) return web::fail(reply, 404, "no such group");
    // The key is made again from the group that was found, so the thread is read, and the reply
    // labelled, with the group's own key.
    const std::string key = groupThreadKey(*group);
    return web::writeJSON(
        reply, Json{{"contact", key}, {"name", group->Name}, {"messages", web::jsonRows(stamped(thread(key)))}});
  }
  auto npc = resolved(id, reply);
  if (!npc) return;
  web::writeJSON(
      reply, Json{{"contact", npc->CVID}, {"name", npc->Name}, {"messages", web::jsonRows(stamped(thread(npc->Key)))}});
}

void npcTextRoute(Request& request, Reply& reply) {
  NpcTextBody body;
  // The body is read first, so the fields are looked at only once they are filled. Trimming serves
  // the test alone: a text of spaces is refused, but an accepted text is passed on with its
  // spaces.
  if (!web::readJSON(request, body) || trimSpace(body.Contact).empty() || trimSpace(body.Text).empty())
    return web::fail(reply, 400, "contact and text are needed");
  auto npc = resolved(body.Contact, reply);
  if (!npc) return;
  std::string action;
  // The action runs before the text is sent because its result is stored with that text. Without a
  // meeting place the action stays empty and only the text goes out.
  if (!body.Meet.empty()) action = runPhoneAction("MeetPlayer", {{"place", body.Meet}}, *npc);
  npcTexts(npc->Key, body.Text, action, "mod:" + web::modName(request, body.Mod));
  web::ok(reply);
}

void playerTextRoute(Request& request, Reply& reply) {
  PlayerTextBody body;
  if (!web::readJSON(request, body)) return web::fail(reply, 400, "bad request");
  // A group text takes its own path, and no_reply plays no part in it.
  if (body.Contact.starts_with("group:")) {
    if (auto sent = playerTextsGroup(body.Contact, body.Text); !sent)
      return web::fail(reply, 400, sent.error().message);
    return web::ok(reply);
  }
  // The contact is passed on as written, without resolved, so whatever failure playerTexts reports
  // comes back as 400.
  if (auto sent = playerTexts(body.Contact, body.Text, "api", body.NoReply ? Answer::None : Answer::Wanted); !sent)
    return web::fail(reply, 400, sent.error().message);
  web::ok(reply);
}

void gamemasterRoute(Request&, Reply& reply) {
  auto texted = manually([] { return gmText(true); });
  // The request carries no input that could be wrong, so a refusal is answered with 409, a
  // conflict with the present state.
  if (!texted) return web::fail(reply, 409, texted.error().message);
  web::writeJSON(reply, Json{{"contact", *texted}});
}

void listMeetings(Request&, Reply& reply) { web::writeJSON(reply, web::jsonRows(meetings())); }

void newMeeting(Request& request, Reply& reply) {
  MeetingBody body;
  if (!web::readJSON(request, body)) return web::fail(reply, 400, "bad request");
  auto npc = resolved(body.Contact, reply);
  if (!npc) return;
  // The place is not checked here: one that scheduleMeeting turns down gives 400 with its message,
  // while an unknown contact has already given 404 above.
  auto meeting = scheduleMeeting(body.Place, *npc);
  if (!meeting) return web::fail(reply, 400, meeting.error().message);
  web::writeJSON(reply, *meeting);
}

void readRoute(Request& request, Reply& reply) {
  auto npc = resolved(request.pathValue("id"), reply);
  if (!npc) return;
  markRead(npc->Key);
  web::ok(reply);
}

}  // namespace

void phoneAPI(web::Routes& routes) {
  struct Route {
    std::string_view pattern;
    void (*handler)(Request&, Reply&);
  };
  // The name in braces must match what the handler asks pathValue for, which is "id" throughout.
  // The handlers share one signature, so plain function pointers are enough and the table can be
  // constexpr.
  static constexpr Route kRoutes[] = {
      {"GET /api/v1/phone/contacts", listContacts},
      {"DELETE /api/v1/phone/contacts/{id}", removeContactRoute},
      {"GET /api/v1/phone/archived", listArchived},
      {"GET /api/v1/phone/groups", listGroups},
      {"DELETE /api/v1/phone/groups/{id}", deleteGroupRoute},
      {"GET /api/v1/phone/threads/{id}", showThread},
      {"POST /api/v1/phone/npc-text", npcTextRoute},
      {"POST /api/v1/phone/player-text", playerTextRoute},
      {"POST /api/v1/phone/gamemaster", gamemasterRoute},
      {"GET /api/v1/phone/meetings", listMeetings},
      {"POST /api/v1/phone/meetings", newMeeting},
      {"POST /api/v1/phone/read/{id}", readRoute},
  };
  // One loop registers all routes alike, so a new row in the table gets the same wrapper and the
  // same refusal of other methods without further code.
  for (const Route& r : kRoutes)
    routes.handle(r.pattern, web::modRoute(r.handler), web::Runs::Waiting, {}, web::OtherMethods::NotAllowed);
}

}  // namespace corvane::phone

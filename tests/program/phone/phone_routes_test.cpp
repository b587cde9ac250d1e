// The phone's routes of the mod API through the program's own route table (the dashboard and the phone
// installed, handlers without sockets): statuses and bodies, body keys in any case, the calling mod's
// name and its seen mark, texts without an answer, read marks that write nothing, groups by either id.
#include <gtest/gtest.h>

#include <ctime>

#include <fmt/format.h>

#include "platform/localtime.h"
#include "program/base/jsonfields.h"
#include "program/memory/relations.h"
#include "program/phone/groups.h"
#include "program/phone/meetings.h"
#include "program/phone/texting.h"
#include "program/templates/prompts.h"
#include "program/web/fw_helpers.h"
#include "program/web/install.h"
#include "program/web/server.h"
#include "tests/program/phone/phone_fixture.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::testClock;

// json stays null when the body does not parse, so tests of plain-text answers have to look at
// body.
struct Answer {
  int status = 0;
  std::string body;
  Json json;
};

// Requests go straight into routes.dispatch(), so a test sees what a handler puts into its reply
// with no server listening. People, the clock and the model server come from PhoneTest, and the
// checks read the phone store directly to see what a request changed.
class PhoneRoutes : public test::PhoneTest {
 protected:
  // The route table is built after web::install() has put the program's parts in place; the
  // prompts are loaded because the Game Master route asks the model. world({}) starts each test
  // with nobody around the player.
  void SetUp() override {
    PhoneTest::SetUp();
    web::install(Program::current());
    templates::loadPrompts();
    routes = web::buildRouteTable();
    world({});
  }
  Answer call(std::string_view method, std::string_view target, std::string body = {}, std::string mod = {}) {
    web::Headers headers;
    // An empty name sends no header at all, which is how a row without a mod reaches the "mod:api"
    // source.
    if (!mod.empty()) headers.set("X-Corvane-Mod", mod);
    web::Request request = web::Request::make(method, target, std::move(body), headers);
    web::Reply reply;
    routes.dispatch(request, reply);
    Answer out{reply.status(), reply.body(), nullptr};
    if (auto parsed = parseJsonText(out.body)) out.json = std::move(*parsed);
    return out;
  }
  web::Routes routes;
};

TEST_F(PhoneRoutes, ContactsThreadsAndTexts) {
  Answer empty = call("GET", "/api/v1/phone/contacts");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "[]\n");
  EXPECT_EQ(call("GET", "/api/v1/phone/archived").body, "[]\n");
  EXPECT_EQ(call("GET", "/api/v1/phone/groups").body, "[]\n");

  const std::string dee = contact(1, "Dee", 200, 0);
  // The false leaves Rico known but without having given his number: he is missing from the list
  // below, and the thread and text routes refuse him.
  const std::string stranger = contact(2, "Rico", 300, 0, false);
  Answer list = call("GET", "/api/v1/phone/contacts");
  ASSERT_EQ(list.json.size(), 1u);
  EXPECT_EQ(list.json[0]["cv_id"], "cv-0001");

  // Both are 404, but the error tells them apart: a known person is named as stored ("Rico" for
  // rico), an unknown one is echoed as asked ("zed").
  struct Refused {
    std::string target;
    std::string error;
  } refused[] = {{"/api/v1/phone/threads/rico", "Rico hasn't given Jason their number"},
                 {"/api/v1/phone/threads/zed", "no contact zed"}};
  for (const auto& r : refused) {
    Answer a = call("GET", r.target);
    EXPECT_EQ(a.status, 404) << r.target;
    EXPECT_EQ(a.json["error"], r.error) << a.body;
  }

  // The source takes the body's "mod" first, then the header, then "api": row two has Radio in the
  // body and Other in the header and is stored as mod:Radio, row three has only the header's
  // Pager. An empty contact, an empty text and a body that is not JSON share one 400, while a
  // person who has not given a number is a 404.
  struct Text {
    std::string body, mod;
    int status;
    std::string stored, source, error;
  } texts[] = {
      {R"({"contact": "dee", "Text": "one"})", "", 200, "one", "mod:api", ""},
      {R"({"CONTACT": "cv-0001", "TEXT": "two", "mod": "Radio"})", "Other", 200, "two", "mod:Radio", ""},
      {R"({"contact": "Dee", "text": "three"})", "Pager", 200, "three", "mod:Pager", ""},
      {R"({"contact": "Dee", "text": ""})", "", 400, "", "", "contact and text are needed"},
      {R"({"contact": "", "text": "x"})", "", 400, "", "", "contact and text are needed"},
      {"not json", "", 400, "", "", "contact and text are needed"},
      {R"({"contact": "rico", "text": "x"})", "", 404, "", "", "Rico hasn't given Jason their number"},
  };
  for (const auto& t : texts) {
    Answer a = call("POST", "/api/v1/phone/npc-text", t.body, t.mod);
    EXPECT_EQ(a.status, t.status) << t.body << " " << a.body;
    if (t.status == 200) {
      EXPECT_EQ(a.body, "{\"ok\":true}\n");
      EXPECT_EQ(thread(dee).back().Text, t.stored);
      EXPECT_EQ(thread(dee).back().Source, t.source);
      testClock().advance(200s);
    } else {
      EXPECT_EQ(a.json["error"], t.error) << t.body;
    }
  }

  Answer shown = call("GET", "/api/v1/phone/threads/cv-0001");
  EXPECT_EQ(shown.json["contact"], "cv-0001");
  EXPECT_EQ(shown.json["name"], "Dee");
  // Three of the seven rows were accepted; a fourth message would mean that a refused one was
  // stored all the same.
  ASSERT_EQ(shown.json["messages"].size(), 3u);
  EXPECT_FALSE(shown.json["messages"][0]["stamp"].get<std::string>().empty());
  EXPECT_EQ(thread(dee).back().Read, false) << "reading a thread here leaves it unread";

  EXPECT_EQ(call("POST", "/api/v1/phone/read/dee").status, 200);
  EXPECT_TRUE(thread(dee).back().Read);
  // Counted after the first read mark was written, so an equal number afterwards shows that the
  // second call, though it succeeds too, wrote nothing.
  const auto writes = phoneStore().writes;
  EXPECT_EQ(call("POST", "/api/v1/phone/read/dee").body, "{\"ok\":true}\n");
  EXPECT_EQ(phoneStore().writes, writes) << "nothing unread: phone.json is not written";

  // The player's text without an answer, and its errors.
  server.clearRequests();
  EXPECT_EQ(call("POST", "/api/v1/phone/player-text", R"({"contact": "Dee", "text": "hi", "no_reply": true})").status,
            200);
  EXPECT_EQ(thread(dee).back().Text, "hi");
  EXPECT_EQ(thread(dee).back().Source, "api");
  // An answer is asked for only some time after the request returns, so pending work has to run
  // out before a missing chat request proves anything.
  settle();
  EXPECT_TRUE(chatsWith("texting Jason on your phone").empty()) << "no answer was started";
  // This route answers 400 to each of these, even for Rico, whom npc-text refuses with 404. A text
  // of one space counts as empty.
  struct Bad {
    std::string body, error;
  } bad[] = {{"{", "bad request"},
             {R"({"contact": "Dee", "text": " "})", "empty message"},
             {R"({"contact": "rico", "text": "yo"})", "Rico hasn't given Jason their number"}};
  for (const auto& b : bad) {
    Answer a = call("POST", "/api/v1/phone/player-text", b.body);
    EXPECT_EQ(a.status, 400) << b.body;
    EXPECT_EQ(a.json["error"], b.error);
  }
  (void)stranger;
}

TEST_F(PhoneRoutes, GroupsMeetingsTheGameMasterAndRemoval) {
  const std::string dee = contact(1, "Dee", 200, 0);
  const std::string rico = contact(2, "Rico", 300, 0);
  auto a = createGroup("crew", {dee, rico});
  // The second between them keeps the groups' times apart, which the newest-first order below
  // depends on.
  testClock().advance(1s);
  auto b = createGroup("", {rico, dee});
  ASSERT_TRUE(a && b);
  Answer groups = call("GET", "/api/v1/phone/groups");
  ASSERT_EQ(groups.json.size(), 2u);
  EXPECT_EQ(groups.json[0]["id"], b->ID) << "newest first";
  // Index 1 is the older group, crew: its members are given by name, and it already holds one
  // message although the test has sent none to it.
  EXPECT_EQ(groups.json[1]["members"], Json::array({"Dee", "Rico"}));
  EXPECT_EQ(groups.json[1]["messages"], 1);
  EXPECT_EQ(call("DELETE", "/api/v1/phone/groups/" + a->ID).status, 200);
  EXPECT_EQ(call("DELETE", "/api/v1/phone/groups/group:" + b->ID).status, 200);
  Answer gone = call("DELETE", "/api/v1/phone/groups/" + a->ID);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.json["error"], "no such group");

  Answer made = call("POST", "/api/v1/phone/meetings", R"({"Contact": "Dee", "Place": "here"})");
  ASSERT_EQ(made.status, 200) << made.body;
  EXPECT_EQ(made.json["key"], dee);
  EXPECT_EQ(call("GET", "/api/v1/phone/meetings").json.size(), 1u);
  EXPECT_EQ(call("POST", "/api/v1/phone/meetings", "nope").json["error"], "bad request");
  EXPECT_EQ(call("POST", "/api/v1/phone/meetings", R"({"contact": "zed"})").status, 404);

  // The rule answers a chat request that holds "Game Master" and names the contact by cv id.
  // cv-0002 is Rico, the second contact made, so the text must land in his thread.
  server.setScript({{"rules",
                     {{{"api", "chat"},
                       {"match", "Game Master"},
                       {"reply", R"({"contact": "cv-0002", "message": "yo", "reason": "bored"})"}}}}});
  Answer gm = call("POST", "/api/v1/phone/gamemaster");
  EXPECT_EQ(gm.status, 200) << gm.body;
  EXPECT_EQ(gm.json["contact"], "cv-0002");
  EXPECT_EQ(thread(rico).back().Text, "yo");
  // An answer that is not JSON becomes a 409 whose error quotes what the model wrote.
  server.setScript({{"rules", {{{"api", "chat"}, {"match", "Game Master"}, {"reply", "no idea"}}}}});
  Answer refused = call("POST", "/api/v1/phone/gamemaster");
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.json["error"], "Game Master answer wasn't JSON: no idea");

  EXPECT_EQ(call("DELETE", "/api/v1/phone/contacts/rico").status, 200);
  EXPECT_EQ(call("GET", "/api/v1/phone/contacts").json.size(), 1u);
  EXPECT_EQ(call("DELETE", "/api/v1/phone/contacts/rico").status, 404);
  // The newest message is the player's; an earlier one of Dee's is still unread.
  appendMsg(dee, phoneMessage("npc", "are you there", false, "npc"));
  appendMsg(dee, phoneMessage("player", "see you", true, "player"));
  const Time died = timeNow();
  npcs::withNPC(dee, [&](npcs::NPC& npc) {
    npc.Deceased = true;
    npc.DiedAt = died;
  });
  // The label shows a local date, so the expected one is made from the same instant in the
  // machine's time zone.
  std::tm day = platform::localTime(std::chrono::system_clock::to_time_t(died.at()));
  // tm_mon counts from 0 and tm_mday from 1, so month 2 with day 4 reads "died Mar 4".
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  Answer archived = call("GET", "/api/v1/phone/archived");
  ASSERT_EQ(archived.json.size(), 1u);
  EXPECT_EQ(archived.json[0]["cv_id"], "cv-0001");
  EXPECT_EQ(archived.json[0]["label"], "Archived");
  EXPECT_EQ(archived.json[0]["level"], fmt::format("died {} {}", kMonths[day.tm_mon], day.tm_mday));
  // Zero, although Dee's "are you there" was stored unread and nothing has marked it since.
  EXPECT_EQ(archived.json[0]["unread"], 0);
  EXPECT_EQ(archived.json[0]["last"], "see you") << "as written";
  EXPECT_EQ(archived.json[0]["typing"], false);
  EXPECT_EQ(archived.json[0]["nearby"], false);
  EXPECT_EQ(call("GET", "/api/v1/phone/contacts").body, "[]\n");
  // The script would still answer "no idea"; the different error shows that the lack of contacts
  // is found first.
  Answer none = call("POST", "/api/v1/phone/gamemaster");
  EXPECT_EQ(none.status, 409);
  EXPECT_EQ(none.json["error"], "no contacts yet: ask an NPC for their number");
}

TEST_F(PhoneRoutes, TheModHeaderMarksTheModSeenAndOtherMethodsAreNotAllowed) {
  ASSERT_EQ(call("POST", "/api/v1/mods/register", R"({"name": "Pager"})").status, 200);
  // Without a mod named Pager both calls would give the same empty Time, and the greater-than
  // check below would fail.
  auto seen = [] {
    for (const auto& m : web::modsList())
      if (m.Name == "Pager") return m.LastSeen;
    return Time();
  };
  const Time first = seen();
  // The mark is a time on the test clock, so the clock has to move before a new mark can be told
  // from the one before it. The header's "pager" finds Pager despite its case.
  testClock().advance(5s);
  EXPECT_EQ(call("GET", "/api/v1/phone/contacts", "", "pager").status, 200);
  EXPECT_GT(seen(), first);
  // A path that has a route for another method gives 405 and lists in Allow what it takes, with
  // HEAD beside GET. A path without a route gives 404 and no Allow; read without a contact is one
  // of these.
  struct Case {
    std::string method, target;
    int status;
    std::string allow;
  } cases[] = {
      {"PUT", "/api/v1/phone/contacts", 405, "GET, HEAD"},
      {"GET", "/api/v1/phone/npc-text", 405, "POST"},
      {"POST", "/api/v1/phone/threads/x", 405, "GET, HEAD"},
      {"DELETE", "/api/v1/phone/meetings", 405, "GET, HEAD, POST"},
      {"GET", "/api/v1/phone/contacts/x", 405, "DELETE"},
      {"GET", "/api/v1/phone/nothing-here", 404, ""},
      {"POST", "/api/v1/phone/read", 404, ""},
      {"PUT", "/api/v1/mods", 404, ""},
  };
  for (const auto& c : cases) {
    // Dispatched by hand because Answer does not carry the reply's headers, and Allow is checked
    // here.
    web::Headers headers;
    web::Request request = web::Request::make(c.method, c.target, "", headers);
    web::Reply reply;
    routes.dispatch(request, reply);
    EXPECT_EQ(reply.status(), c.status) << c.method << " " << c.target;
    EXPECT_EQ(reply.headers().get("Allow"), c.allow) << c.method << " " << c.target;
    EXPECT_EQ(reply.body(),
              fmt::format("{} {}\n", c.status, c.status == 405 ? "method not allowed" : "page not found"));
  }
}

}  // namespace
}  // namespace corvane::phone

// The mod API's event stream under many subscribers, through the real HTTP loopback site.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "program/events/bus.h"
#include "program/npcs/npcstore.h"
#include "tests/program/web/modapi/mod_api_fixture.h"
#include "tests/program/web/raw_connection.h"
#include "tests/support/snapshot_builder.h"

namespace corvane::web::test {
namespace {

using EventStreams = ModApiTest;
using corvane::test::RawConnection;
using corvane::test::StreamReader;
using corvane::test::waitUntil;

const std::string kGreeting = ": Corvane 2.1.26 event stream";

// The public forms of the events of that type, in the order the stream sent them.
std::vector<Json> eventsOf(const std::string& stream, const std::string& type) {
  std::vector<Json> out;
  const std::string head = "event: " + type + "\ndata: ";
  for (std::size_t at = stream.find(head); at != std::string::npos; at = stream.find(head, at)) {
    at += head.size();
    out.push_back(Json::parse(stream.substr(at, stream.find('\n', at) - at), nullptr, false));
  }
  return out;
}

std::string request(int port, const std::string& path) {
  return fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", path, port);
}

TEST_F(EventStreams, FiftySubscribersEachGetEveryEventOfABurstInOrderThroughTheirFilters) {
  constexpr int kStreams = 50, kBurst = 500, kOtherEvery = 10;
  std::vector<std::unique_ptr<StreamReader>> readers;
  for (int i = 0; i < kStreams; ++i)
    readers.push_back(std::make_unique<StreamReader>(
        site->url(i % 2 ? "/api/v1/events/stream?types=mod_event" : "/api/v1/events/stream")));
  for (const auto& r : readers) ASSERT_TRUE(waitUntil([&] { return r->count(kGreeting) == 1; }, 60s));
  // The burst as a mod sends it, one post after another on one connection, with the program's own
  // events in between.
  corvane::test::HttpSession mod;
  for (int i = 0; i < kBurst; ++i) {
    ASSERT_EQ(
        mod.call("POST", site->url("/api/v1/events/mod"), fmt::format(R"({{"event_name":"burst","text":"n{}"}})", i))
            .status,
        200);
    if (i % kOtherEvery == 0) events::emitEvent({.Type = "other", .Text = "aside"});
  }
  for (int s = 0; s < kStreams; ++s) {
    const bool filtered = s % 2;
    ASSERT_TRUE(waitUntil([&] { return readers[s]->count("event: mod_event\n") == kBurst; }, 60s))
        << "stream " << s << " got " << readers[s]->count("event: mod_event\n");
    const std::string got = readers[s]->received();
    auto burst = eventsOf(got, "mod_event");
    ASSERT_EQ(burst.size(), static_cast<std::size_t>(kBurst));
    for (int i = 0; i < kBurst; ++i) ASSERT_EQ(burst[i]["text"], fmt::format("n{}", i)) << "stream " << s;
    EXPECT_EQ(eventsOf(got, "other").size(), filtered ? 0u : static_cast<std::size_t>(kBurst / kOtherEvery))
        << "stream " << s;
  }
  EXPECT_EQ(site->server().openStreams(), kStreams);
  for (const auto& r : readers) r->requestStop();  // together: each notices only now and then
}

// Each event's text is made when that event is sent, so a name changed between two events shows in
// the second; every stream sends the same text for an event.
TEST_F(EventStreams, AnEventCarriesTheNamesOfItsOwnTime) {
  const std::string id(32, 'D');
  line(corvane::test::SnapshotLine()
           .gameTimer(1)
           .focused()
           .person(corvane::test::SnapPerson(id).human().at(3, 4, 0))
           .line());
  ASSERT_TRUE(waitUntil([] { return currentWorld() != nullptr; }));
  ASSERT_TRUE(npcs::getNPC(id));
  StreamReader first(site->url("/api/v1/events/stream")), second(site->url("/api/v1/events/stream?types=named"));
  ASSERT_TRUE(waitUntil([&] { return first.count(kGreeting) == 1 && second.count(kGreeting) == 1; }));
  for (const char* name : {"Ada", "Bea"}) {
    npcs::withNPC(id, [&](npcs::NPC& n) { n.Name = name; });
    events::emitEvent({.Type = "named", .Originator = id, .Text = "waves"});
    const std::string sent = fmt::format("\"originator_name\":\"{}\"", name);
    ASSERT_TRUE(waitUntil([&] { return first.count(sent) >= 1 && second.count(sent) >= 1; })) << name;
  }
  const auto a = eventsOf(first.received(), "named"), b = eventsOf(second.received(), "named");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[0]["originator_name"], "Ada");
  EXPECT_EQ(a[1]["originator_name"], "Bea");
}

TEST_F(EventStreams, AStalledSubscriberLosesItsOwnEventsAndTheOthersLoseNoneAndStayOpen) {
  constexpr int kReaders = 4, kBurst = 500;
  const std::string path = "/api/v1/events/stream";
  std::vector<std::unique_ptr<StreamReader>> readers;
  for (int i = 0; i < kReaders; ++i) readers.push_back(std::make_unique<StreamReader>(site->url(path)));
  RawConnection stalled(site->port(), 4096);
  stalled.send(request(site->port(), path));
  ASSERT_NE(stalled.readUntil([](const std::string& s) { return s.find("event stream") != std::string::npos; }, 20s)
                .find(kGreeting),
            std::string::npos);
  for (const auto& r : readers) ASSERT_TRUE(waitUntil([&] { return r->count(kGreeting) == 1; }, 60s));
  // Far more than the stalled client's socket buffers (4 MB at most) and its queue hold together.
  const std::string big(32000, 'x');
  // In batches that fit a queue, so that the readers, which keep up but need time for 3 MB, lose none.
  constexpr int kBatch = 100;
  for (int b = 0; b < kBurst / kBatch; ++b) {
    for (int i = 0; i < kBatch; ++i)
      events::emitEvent({.Type = "big", .Text = fmt::format("n{} {}", b * kBatch + i, big)});
    for (int r = 0; r < kReaders; ++r)
      ASSERT_TRUE(waitUntil([&] { return readers[r]->count("event: big\n") == (b + 1) * kBatch; }, 60s))
          << "reader " << r << " got " << readers[r]->count("event: big\n");
  }
  EXPECT_EQ(site->server().openStreams(), kReaders + 1);
  // The stalled client reads at last: what was queued for it comes, then what is sent from now on; the
  // events it had no room for are gone. (Stalled past the write time-out, it would have been closed.)
  std::string got;
  ASSERT_TRUE(waitUntil(
      [&] {
        events::emitEvent({.Type = "marker", .Text = "after"});
        // Only the newest bytes are searched: the reads are small and what came before is megabytes.
        got = stalled.readUntil(
            [](const std::string& s) {
              return s.find("event: marker", s.size() - std::min<std::size_t>(s.size(), 20000)) != std::string::npos;
            },
            500ms);
        return got.find("event: marker") != std::string::npos || stalled.closed();
      },
      60s));
  int delivered = 0;
  for (std::size_t at = got.find("event: big\n"); at != std::string::npos; at = got.find("event: big\n", at + 1))
    ++delivered;
  EXPECT_LT(delivered, kBurst);
  for (const auto& r : readers) EXPECT_EQ(r->count("event: big\n"), kBurst) << "no reader lost one meanwhile";
  for (const auto& r : readers) r->requestStop();
}

TEST_F(EventStreams, SixtyFourStreamsStayOpenAndTheNextClosesTheOldest) {
  constexpr int kLimit = 64;
  const std::string path = "/api/v1/events/stream?types=hello";
  std::vector<std::unique_ptr<RawConnection>> streams;
  auto open = [&] {
    streams.push_back(std::make_unique<RawConnection>(site->port()));
    streams.back()->send(request(site->port(), path));
    return streams.back()->readUntil([](const std::string& s) { return s.find("event stream") != std::string::npos; },
                                     20s);
  };
  for (int i = 0; i < kLimit; ++i) ASSERT_NE(open().find(kGreeting), std::string::npos) << i;
  events::emitEvent({.Type = "hello", .Text = "all"});
  for (int i = 0; i < kLimit; ++i)
    EXPECT_NE(streams[i]
                  ->readUntil([](const std::string& s) { return s.find("event: hello") != std::string::npos; }, 20s)
                  .find("event: hello"),
              std::string::npos)
        << "stream " << i;
  EXPECT_EQ(site->server().openStreams(), kLimit);
  ASSERT_NE(open().find(kGreeting), std::string::npos);
  EXPECT_TRUE(streams.front()->closedWithin(10s)) << "the oldest made room";
  EXPECT_TRUE(waitUntil([&] { return site->server().openStreams() == kLimit; }));
  for (int i = 1; i <= kLimit; ++i) EXPECT_FALSE(streams[i]->closedNow()) << "stream " << i;
}

}  // namespace
}  // namespace corvane::web::test

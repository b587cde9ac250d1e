// Many publishers and subscribers on the bus at once, with readers of the ring and of the events' data
// on other tasks (run under the thread sanitizer).
#include <atomic>
#include <map>
#include <thread>

#include "program/events/bus.h"
#include "program/events/points.h"
#include "tests/program/events/events_fixture.h"

namespace corvane::events::test {
namespace {

using namespace std::chrono_literals;

constexpr int kPublishers = 8;
constexpr int kSubscribers = 8;
constexpr int kPerPublisher = 1500;
constexpr int kTotal = kPublishers * kPerPublisher;

// Each reader task writes only its own entry, and the test reads them after joining the tasks, so
// no lock is needed.
struct Received {
  std::vector<std::int64_t> ids;
  std::map<int, int> lastSeq;  // per publisher
  bool inOrder = true;
  std::uint64_t dropped = 0;
};

TEST_F(EventsTest, PublishersNeverWaitAndEverySubscriberGetsOrLosesEachEvent) {
  snap(SnapshotLine().person(SnapPerson(entity(1)).human().at(3)));
  std::atomic<std::uint64_t> receiverReads{0};
  eventPoints().receivers.add(EventReceiver::MemoryObserve, "memoryObserve", [&](const Event& e) {
    receiverReads += dumpJson(*e.Data).size() > 0 ? 1 : 0;
    (void)eventFields(e);
  });

  std::vector<EventStream> streams;
  // All subscriptions exist before the first event is published; a later one would miss events
  // without counting them as dropped, and the sum checked at the end would fall short.
  for (int s = 0; s < kSubscribers; ++s) streams.push_back(subscribeEvents());
  std::vector<Received> received(kSubscribers);
  std::atomic<bool> published{false};
  std::vector<std::jthread> readers;
  for (int s = 0; s < kSubscribers; ++s)
    readers.emplace_back([&, s] {
      Received& r = received[s];
      auto take = [&](const Event& e) {
        r.ids.push_back(e.ID);
        int p = (*e.Data)["p"].get<int>(), n = (*e.Data)["n"].get<int>();
        auto [it, fresh] = r.lastSeq.try_emplace(p, n);
        if (!fresh) {
          // Gaps are allowed, since a full queue drops events, but a number that repeats or goes
          // back means that one publisher's events came out of order.
          if (n <= it->second) r.inOrder = false;
          it->second = n;
        }
        (void)publicMap(e);                                 // templates read the shared data while others do too
        if (s % 2 == 1) std::this_thread::sleep_for(50us);  // slow readers lose events
      };
      // `published` is set only after all publishers are joined, so once this loop ends nothing
      // new arrives, and the second loop empties the queue for good before the drop count is read.
      while (!published.load()) {
        if (auto e = streams[s]->tryPop()) take(**e);
        else std::this_thread::yield();
      }
      while (auto e = streams[s]->tryPop()) take(**e);
      r.dropped = streams[s]->dropped();
    });
  std::jthread ringReader([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      for (const auto& e : recentEvents(entity(1), 20)) (void)eventLines({e});
      (void)allEvents().size();
    }
  });

  std::vector<std::jthread> publishers;
  for (int p = 0; p < kPublishers; ++p)
    publishers.emplace_back([p] {
      for (int n = 0; n < kPerPublisher; ++n) {
        Json data{{"p", p}, {"n", n}, {"ratio", 1.5}};
        // One event in three takes the addEventData() path and the rest emitEvent(), so both
        // entrances compete for the same ids, ring and queues.
        if (n % 3 == 0)
          addEventData(
              {.Kind = "fight", .Importance = 3, .Text = "x", .Actors = {entity(1)}, .Extra = std::move(data)});
        else emitEvent({.Type = "fight", .Data = std::move(data), .Text = "y", .ShortLived = n % 2 == 0});
      }
    });
  for (auto& t : publishers) t.join();
  published = true;
  for (auto& t : readers) t.join();
  ringReader.request_stop();
  ringReader.join();
  // The receivers write to a local counter, so the background work has to be over before the
  // counter is checked and goes out of scope.
  ASSERT_TRUE(backgroundIdle());

  std::set<std::int64_t> all;
  for (int s = 0; s < kSubscribers; ++s) {
    SCOPED_TRACE(s);
    const Received& r = received[s];
    // Every event was either read or counted as lost: 8 publishers with 1500 each make 12000 for
    // each subscriber.
    EXPECT_EQ(r.ids.size() + r.dropped, static_cast<std::size_t>(kTotal));
    EXPECT_TRUE(r.inOrder);
    all.insert(r.ids.begin(), r.ids.end());
    // The set has as many ids as the list, so no subscriber got an event twice.
    EXPECT_EQ(std::set<std::int64_t>(r.ids.begin(), r.ids.end()).size(), r.ids.size());
  }
  EXPECT_LE(*all.rbegin(), kTotal);
  EXPECT_EQ(allEvents().size(), kRingEvents);
  EXPECT_GT(receiverReads.load(), 0u);
}

}  // namespace
}  // namespace corvane::events::test

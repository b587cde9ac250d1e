#include "program/memory/observe.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "program/ai/llm.h"
#include "program/ai/messages.h"
#include "program/ai/roles.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/gamedata/data.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/memory/memory_store.h"
#include "program/memory/recall.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/prompts.h"

namespace corvane::memory {
namespace {

bool ignoredType(std::string_view type) {
  for (std::string_view t : {"hotkey", "ruruzuvad", "npc_thoughts", "package_apply", "memory_created", "package_remove",
                             "player_thoughts", "diary_entry_created"})
    if (t == type) return true;
  return false;
}

bool isPlayerish(std::string_view id) { return id.empty() || id == "player" || id == npcs::kPlayerEntity; }

std::string clockOf(const corvane::Time& t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t.at());
  return fmt::format("{:%H:%M:%S}", fmt::localtime(secs));
}

struct Reply {
  std::string content, emotion;
  double importance = 0;
  std::vector<std::string> tags;
  bool skip = false;
};

Reply readReply(const std::string& text) {
  Reply r;
  // The longest stretch from the first "{" to the last "}".
  auto open = text.find('{'), close = text.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return r;
  auto parsed = parseJsonText(std::string_view(text).substr(open, close - open + 1));
  if (!parsed || !parsed->is_object()) return r;
  const Json& j = *parsed;
  if (auto it = j.find("content"); it != j.end() && it->is_string()) r.content = it->get<std::string>();
  if (auto it = j.find("importance"); it != j.end() && it->is_number()) r.importance = it->get<double>();
  if (auto it = j.find("emotion"); it != j.end() && it->is_string()) r.emotion = it->get<std::string>();
  if (auto it = j.find("tags"); it != j.end() && it->is_array())
    for (const auto& t : *it)
      if (t.is_string()) r.tags.push_back(t.get<std::string>());
  if (auto it = j.find("skip"); it != j.end() && it->is_boolean()) r.skip = it->get<bool>();
  return r;
}

std::string eventsText(const std::vector<Observation>& obs) {
  std::string out;
  for (const auto& o : obs) out += fmt::format("[{}] {}\n", clockOf(o.Time), o.Text);
  return out;
}

// Offers kept segments to the queue outside the memory lock.
void offer(std::vector<Segment> kept) {
  auto& s = segments();
  for (auto& seg : kept) {
    bool taken = s.queue.tryPush(std::move(seg));
    std::lock_guard lock(memoryStore().mutex);
    if (taken) ++s.queued;
    else ++s.dropped;
  }
}

void summaryWorker(std::stop_token stop) {
  auto& s = segments();
  while (!stop.stop_requested()) {
    auto seg = s.queue.popFor(std::chrono::seconds(1), stop);
    if (!seg) continue;
    std::stop_callback both(stop, [&s] { s.exitStop.request_stop(); });
    generateMemory(seg->Actor, seg->Name, seg->Obs, s.exitStop.get_token(), Fallback::WhenStopped);
    std::lock_guard lock(memoryStore().mutex);
    --s.queued;
    s.queuedChanged.notify_all();
  }
}

// The segments of one exit, shared by the pool's pieces and the exit that waits for them: a piece or
// the exit claims a segment before writing it, so each is written once.
struct ExitBatch {
  explicit ExitBatch(std::vector<Segment> work) : segments(std::move(work)), claimed(segments.size()) {}
  std::vector<Segment> segments;
  std::vector<std::atomic<bool>> claimed;
  std::mutex mutex;  // guards written
  std::condition_variable_any changed;
  std::size_t written = 0;

  bool claim(std::size_t i) { return !claimed[i].exchange(true); }
  void write(std::size_t i, std::stop_token stop) {
    const Segment& seg = segments[i];
    generateMemory(seg.Actor, seg.Name, seg.Obs, stop, Fallback::Always);
    std::lock_guard lock(mutex);
    ++written;
    changed.notify_all();
  }
  // Waits until count segments are written or the deadline passes; true when they are.
  bool waitFor(std::size_t count, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex);
    return changed.wait_until(lock, deadline, [&] { return written >= count; });
  }
};

// Whether a segment that is due becomes a memory: enough observations over a long enough time.
bool worthAMemory(const std::vector<Observation>& obs, const Config& config) {
  const auto n = static_cast<std::int64_t>(obs.size());
  const auto span = obs.back().Time.at() - obs.front().Time.at();
  return n >= config.MemMinEvents && span >= std::chrono::seconds(config.MemMinSegmentS);
}

}  // namespace

Segments& segments() { return part<Segments>(); }

void memoryObserve(const events::Event& e) {
  auto config = C();
  if (!config->MemorySummaries || ignoredType(e.Type) || e.Text.empty()) return;
  auto world = currentWorld();
  if (!world) return;
  Observation o;
  o.Time = e.Time;
  // A memory is a few sentences written from the observations: an event's text beyond this adds only
  // to the segment's size and the model's prompt.
  o.Text = truncate(e.Text, kObservationText);
  o.Type = e.Type;
  o.Where = describeLocation(world->PlayerState.Interior != 0, world->PlayerState.X, world->PlayerState.Y);
  if (!e.Originator.empty()) o.Actors.push_back(npcs::npcName(e.Originator));
  if (!e.Target.empty()) o.Actors.push_back(npcs::npcName(e.Target));

  std::vector<std::string> candidates;
  for (const auto& id : {e.Originator, e.Target})
    if (!isPlayerish(id)) candidates.push_back(id);
  const double radius = config->HearingRadius;
  for (const auto& p : world->Peds) {
    if (!p.Human || p.Dead) continue;
    double dx = p.X - e.X, dy = p.Y - e.Y, dz = p.Z - e.Z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= radius) candidates.push_back(p.ID);
  }
  std::set<std::string> handled;
  std::vector<Segment> full;
  for (const auto& id : candidates) {
    auto key = memKey(id);
    if (key.empty() || !handled.insert(key).second) continue;
    auto person = npcs::npcSnapshot(key);
    if (person.History.empty() && !person.Following && !person.Persistent) continue;
    std::lock_guard lock(memoryStore().mutex);
    auto& s = segments();
    auto it = s.open.try_emplace(key).first;
    it->second.push_back(o);
    // A full segment closes now, not at the next pass: a burst of events would fill it without end.
    if (static_cast<std::int64_t>(it->second.size()) < std::max<std::int64_t>(config->MemMaxEvents, 1)) continue;
    if (worthAMemory(it->second, *config)) full.push_back({key, "", std::move(it->second)});
    else ++s.dropped;
    s.open.erase(it);
  }
  offer(std::move(full));
}

void closeSegments(bool force) {
  auto config = C();
  const auto maxGap = std::chrono::seconds(config->MemMaxGapS);
  const auto maxSpan = std::chrono::seconds(config->MemMaxSegmentS);
  const auto maxEvents = config->MemMaxEvents;
  const auto now = clock().now();
  std::vector<Segment> kept;
  {
    auto& s = segments();
    std::lock_guard lock(memoryStore().mutex);
    for (auto it = s.open.begin(); it != s.open.end();) {
      auto& obs = it->second;
      if (obs.empty()) {
        ++it;
        continue;
      }
      auto first = obs.front().Time.at(), last = obs.back().Time.at();
      auto n = static_cast<std::int64_t>(obs.size());
      bool due = force || now - last > maxGap || last - first > maxSpan || n >= maxEvents;
      if (!due) {
        ++it;
        continue;
      }
      if (!worthAMemory(obs, *config)) ++s.dropped;
      else kept.push_back({it->first, "", std::move(obs)});
      it = s.open.erase(it);
    }
  }
  offer(std::move(kept));
}

Summary generateMemory(const std::string& actor, const std::string& name, const std::vector<Observation>& obs,
                       std::stop_token stop, Fallback fallback) {
  (void)name;  // segments carry no name; the record's is used
  const npcs::NPC person = npcs::npcSnapshot(actor);
  const std::string events = eventsText(obs);
  std::set<std::string> others;
  for (const auto& o : obs)
    for (const auto& a : o.Actors)
      if (a != person.Name) others.insert(a);
  std::vector<std::string> otherList(others.begin(), others.end());
  auto& s = segments();
  // The program is ending: what was witnessed is kept as it happened rather than lost.
  auto keepAsWitnessed = [&] {
    (void)storeMemory(actor, "What I witnessed:\n" + events, 0.5, "", {"witnessed"}, "segment", otherList);
    std::lock_guard lock(memoryStore().mutex);
    ++s.generated;
    return Summary::Generated;
  };
  // A write already stopped makes no call at all (neither the summary nor a recall's query rewrite): the
  // exit writes the segments it could not wait for this way.
  if (stop.stop_requested() && fallback != Fallback::None) return keepAsWitnessed();
  std::string gameTime;
  if (auto world = currentWorld()) gameTime = portOf<templates::DialoguePort>()->clockText(*world);
  auto related = recallExplain(actor, events, 3, false);
  Json vars = {{"name", person.Name},
               {"persona", npcs::describePersona(person)},
               {"location", obs.empty() ? "" : obs.back().Where},
               {"game_time", gameTime},
               {"events", events.empty() ? events : events.substr(0, events.size() - 1)},
               {"related", toJson(related)}};
  auto prompt = templates::renderPrompt("memory_segment", vars);
  Result<std::string> answer = fail(std::string(kStopped));
  if (!stop.stop_requested()) answer = ai::chatMin("memory", {ai::Msg{"user", prompt}}, person.Name, 0, stop);
  if (!answer) {
    if (fallback == Fallback::Always || (fallback == Fallback::WhenStopped && stop.stop_requested()))
      return keepAsWitnessed();
    std::lock_guard lock(memoryStore().mutex);
    ++s.failed;
    return Summary::Failed;
  }
  Reply r = readReply(*answer);
  if (r.content.empty() && !r.skip) {
    r.content = std::string(trimSpace(ai::stripThinking(*answer)));
    r.importance = 0.5;
  }
  if (r.skip || r.content.size() < 8) {
    std::lock_guard lock(memoryStore().mutex);
    ++s.skipped;
    return Summary::Skipped;
  }
  auto stored = storeMemory(actor, r.content, r.importance, r.emotion, r.tags, "segment", otherList);
  std::lock_guard lock(memoryStore().mutex);
  if (stored) {
    auto& store = memoryStore();
    // Found from the end, where it was appended: a change there keeps the recall index of the rows before.
    if (auto it = store.table.find(stored->Actor); it != store.table.end())
      for (std::size_t row = it->second.size(); row-- > 0;)
        if (it->second[row]->ID == stored->ID) {
          it->second.change(row, [&](Memory& changed) { changed.SegmentSize = static_cast<std::int64_t>(obs.size()); });
          break;
        }
  }
  ++s.generated;
  return Summary::Generated;
}

void runMemory(std::stop_token stop) {
  int workers = static_cast<int>(C()->MemoryConcurrency);
  if (workers < 1) workers = 3;
  {
    std::vector<std::jthread> pool;  // joined (after stop) before the task returns
    for (int i = 0; i < workers; ++i) pool.emplace_back([stop] { summaryWorker(stop); });
    for (int tick = 1; clock().sleepFor(std::chrono::seconds(10), stop); ++tick) {
      if (C()->MemorySummaries && ai::roleUsable("memory")) closeSegments(false);
      if (tick % 30 == 0) (void)saveMemories();
    }
  }
}

Json memoryStatus() {
  auto config = C();
  Json out = Json::object();
  auto& s = segments();
  auto& store = memoryStore();
  std::lock_guard lock(store.mutex);
  std::int64_t total = 0;
  for (const auto& [key, list] : store.table) total += static_cast<std::int64_t>(list.size());
  out["total"] = total;
  out["npcs"] = store.table.size();
  Json open = Json::array();
  std::int64_t events = 0;
  for (const auto& [key, obs] : s.open) {
    if (obs.empty()) continue;
    events += static_cast<std::int64_t>(obs.size());
    open.push_back(
        {{"actor", key}, {"events", obs.size()}, {"since", humanAgo(obs.front().Time)}, {"last", obs.back().Text}});
  }
  out["open_segments"] = open;
  out["open_events"] = events;
  out["generated"] = s.generated;
  out["skipped"] = s.skipped;
  out["dropped"] = s.dropped;
  out["failed"] = s.failed;
  out["queued"] = s.queued;
  const auto& provider = config->EmbeddingProvider;
  out["embedding"] = provider.empty() || provider == "local" ? std::string("Corvane offline (hashing, 384 dims)")
                                                             : provider + " / " + config->EmbeddingModel;
  out["enabled"] = config->MemorySummaries;
  return out;
}

void closeSegmentsForSwitch(Duration wait) {
  const auto deadline = clock().steadyNow() + wait;
  if (!Program::current().lane(Lane::Records).waitIdle(wait / 4))
    logf("save chain: event records were still being kept when the chain was left");
  closeSegments(true);
  auto& s = segments();
  std::unique_lock held(memoryStore().mutex);
  const Duration left = std::max<Duration>(deadline - clock().steadyNow(), Duration::zero());
  if (!clock().waitFor(held, s.queuedChanged, left, {}, [&s] { return s.queued <= 0; }))
    logf("save chain: {} memories were still being written when the chain was left", s.queued);
}

void closeSegmentsAtExit(Duration wait) {
  // One deadline for the whole exit: the model has most of the time, the rest is for the plain-text
  // writes of what it did not finish.
  const auto started = std::chrono::steady_clock::now();
  const auto deadline = started + wait;
  const auto modelDeadline = started + wait * 3 / 4;
  // Events dispatched before the exit are still on their way to the open segments.
  if (!Program::current().lane(Lane::Records).waitIdle(wait / 4)) logf("exit: event records were still being kept");
  auto& s = segments();
  std::vector<Segment> work;
  {
    std::lock_guard lock(memoryStore().mutex);
    // The same rule as every close: segments too small to be worth a memory are dropped.
    const auto minEvents = C()->MemMinEvents;
    const auto minSpan = std::chrono::seconds(C()->MemMinSegmentS);
    for (auto& [key, obs] : s.open)
      if (!obs.empty()) {
        const bool small =
            static_cast<std::int64_t>(obs.size()) < minEvents || obs.back().Time.at() - obs.front().Time.at() < minSpan;
        if (small) ++s.dropped;
        else work.push_back({key, "", std::move(obs)});
      }
    s.open.clear();
  }
  while (auto seg = s.queue.tryPop()) {
    work.push_back(std::move(*seg));
    std::lock_guard lock(memoryStore().mutex);
    --s.queued;
  }
  auto batch = std::make_shared<ExitBatch>(std::move(work));
  const std::size_t total = batch->segments.size();
  std::size_t taken = 0;
  for (std::size_t i = 0; i < total; ++i) {
    const bool queued = Program::current().background().submit("exitSegment", [batch, i, &s](std::stop_token stop) {
      if (!batch->claim(i)) return;
      // The pool stopping ends the call as the exit's stop does.
      std::stop_callback both(stop, [&s] { s.exitStop.request_stop(); });
      batch->write(i, s.exitStop.get_token());
    });
    if (queued) ++taken;
  }
  (void)batch->waitFor(taken, modelDeadline);
  s.exitStop.request_stop();  // the calls still waiting end now and keep their segments as plain text
  for (std::size_t i = 0; i < total; ++i)
    if (batch->claim(i)) batch->write(i, s.exitStop.get_token());
  if (!batch->waitFor(total, deadline)) {
    std::lock_guard lock(batch->mutex);
    logf("exit: {} of {} segments were still being written", total - batch->written, total);
  }
  // Segments the workers were summarising when the exit began end the same way: their calls were
  // stopped just now and keep the segments as plain text; wait until they are stored or the deadline.
  std::unique_lock held(memoryStore().mutex);
  if (!s.queuedChanged.wait_until(held, deadline, [&s] { return s.queued <= 0; }))
    logf("exit: {} segments were still being summarised", s.queued);
}

void clearMemories() {
  MemoryTable old;
  std::map<std::string, std::vector<Observation>, std::less<>> oldOpen;
  std::lock_guard lock(memoryStore().mutex);
  old = std::exchange(memoryStore().table, {});
  oldOpen = std::exchange(segments().open, {});
}

void rekeyMemories(const std::string& from, const std::string& to) {
  if (from == to) return;
  auto& store = memoryStore();
  std::lock_guard lock(store.mutex);
  if (auto it = store.table.find(from); it != store.table.end()) {
    auto moved = std::move(it->second);
    store.table.erase(it);
    auto& target = store.table[to];
    for (auto m : moved) {
      changeMemory(m, [&](Memory& changed) { changed.Actor = to; });
      target.push_back(std::move(m));
    }
    store.dirty = true;
  }
  auto& open = segments().open;
  if (auto it = open.find(from); it != open.end()) {
    auto moved = std::move(it->second);
    open.erase(it);
    auto& target = open[to];
    target.insert(target.end(), std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
  }
}

}  // namespace corvane::memory

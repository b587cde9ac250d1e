#include "program/companions/packages.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "program/base/hub.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/companions/companionpkgs.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/npcs/npcstore.h"

namespace corvane::companions {
namespace {

using PackagePtr = std::shared_ptr<Package>;

struct Stack {
  std::string key;                   // the key the stack is kept under
  std::vector<PackagePtr> packages;  // top first
  std::string storeKey;              // the person's store key when it was last resolved ("" without a record)
  std::string uuid;                  // the record's UUID, which no rekeying changes
  bool sentActive = false;           // the last PKG for this key started a behaviour (no clear since)
};

// The package store of a program (a part).
struct PackageStore {
  std::mutex mutex;  // the packages lock: guards stacks and every field of every package in them
  std::unordered_map<std::string, Stack> stacks;                 // person key -> stack; no empty stack is kept
  std::mutex descriptionMutex;                                   // guards descriptions
  std::map<std::string, std::string, std::less<>> descriptions;  // package name -> prompt line
  // Send turns: a change takes one under the packages lock and sends in its turn once the lock is
  // let go, so the plug-in gets every change in the order it was made.
  std::mutex sendMutex;
  std::condition_variable sendTurn;
  std::uint64_t turnsGiven = 0;  // under the packages lock
  std::uint64_t turnsSent = 0;   // under sendMutex
};
PackageStore& store() { return part<PackageStore>(); }

// What an id names as a package holder.
struct PersonKey {
  std::string key;       // the entity id when the person is in the world, else the id as given
  std::string storeKey;  // "" without a record
  std::string uuid;
};

bool isEntityId(std::string_view id) {
  return id.size() == 32 && id != kPlayerId &&
         std::ranges::all_of(id, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Resolves as resolveActor does: a record found by any of its ids, or made for a person of the world
// who has none yet. Takes the store lock; callable under the packages lock.
std::optional<PersonKey> personKey(std::string_view actor) {
  if (npcs::isPlayerID(actor)) return std::nullopt;
  SnapshotPtr world = currentWorld();
  PersonKey out{std::string(actor), {}, {}};
  bool found = false;
  {
    std::lock_guard lock(npcs::storeMutex());
    if (const npcs::NPC* npc = npcs::lookup(actor)) {
      found = true;
      out.storeKey = npc->Key;
      out.uuid = npc->UUID;
      if (world && !npc->ID.empty() && world->ped(npc->ID)) out.key = npc->ID;
    }
  }
  if (!found && world && world->ped(actor)) {
    if (auto made = npcs::getNPC(actor)) {
      std::lock_guard lock(npcs::storeMutex());
      out.storeKey = made->Key;
      out.uuid = made->UUID;
    }
  }
  return out;
}

bool activeBehaviour(std::string_view behaviour) {
  return behaviour == "follow" || behaviour == "hold" || behaviour == "talk";
}

// The commands a change made under the packages lock, sent once the lock is released. Sending never
// waits on the pipe, so waiting for an earlier change's turn is short.
class Outbox {
 public:
  explicit Outbox(PackageStore& s) : store_(s) {}
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;
  ~Outbox() { send(); }

  // Under the packages lock.
  void push_back(Command c) {
    if (!turn_) turn_ = ++store_.turnsGiven;
    commands_.push_back(std::move(c));
  }

  // After the packages lock is released; nothing else may take a turn on this thread before.
  void send() {
    if (!turn_) return;
    std::unique_lock lock(store_.sendMutex);
    store_.sendTurn.wait(lock, [&] { return store_.turnsSent + 1 == turn_; });
    for (const Command& c : commands_) sendCmd(c);
    commands_.clear();
    turn_ = 0;
    ++store_.turnsSent;
    store_.sendTurn.notify_all();
  }

 private:
  PackageStore& store_;
  std::vector<Command> commands_;
  std::uint64_t turn_ = 0;  // 0: nothing to send
};

// Queues what the stack's top asks of the plug-in now (under the packages lock): its PKG for a follow,
// hold or talk top; a clear when the person was last given a behaviour and the top has none.
void applyTop(const std::string& key, Stack& stack, Outbox& out) {
  if (!isEntityId(key)) return;  // the plug-in knows people only by their entity ids
  const Package* top = stack.packages.empty() ? nullptr : stack.packages.front().get();
  if (top && activeBehaviour(top->Behaviour)) {
    std::string target = top->Target.empty() || top->Target == "player" ? std::string(kPlayerId) : top->Target;
    auto pace = top->Behaviour != "hold" && npcs::talkUrgent(key) ? cmd::Pace::Run : cmd::Pace::Walk;
    out.push_back(cmd::pkg(key, top->Behaviour, target, pace));
    stack.sentActive = true;
  } else if (stack.sentActive) {
    out.push_back(cmd::pkgClear(key));
    stack.sentActive = false;
  }
}

// Orders by priority, highest first; equal priorities keep the order in which they were first added.
void sortStack(Stack& stack) {
  std::ranges::stable_sort(stack.packages, [](const PackagePtr& a, const PackagePtr& b) {
    if (a->Priority != b->Priority) return a->Priority > b->Priority;
    return a->Added < b->Added;
  });
}

// Moves the stack kept under from onto the key to (merging with one already there) and applies its top
// there. Under the packages lock.
Stack& moveStack(PackageStore& s, const std::string& from, const std::string& to, Outbox& out) {
  auto node = s.stacks.extract(from);
  Stack& target = s.stacks[to];
  target.key = to;
  if (node.empty()) return target;
  for (PackagePtr& p : node.mapped().packages) {
    const bool duplicate =
        std::ranges::any_of(target.packages, [&](const PackagePtr& q) { return q->Name == p->Name; });
    if (duplicate) continue;
    p->Actor = to;
    target.packages.push_back(std::move(p));
  }
  if (target.storeKey.empty()) target.storeKey = node.mapped().storeKey;
  if (target.uuid.empty()) target.uuid = node.mapped().uuid;
  sortStack(target);
  applyTop(to, target, out);
  return target;
}

// The person's stack, or null. A stack kept under another name of the person moves onto the entity
// when the person is in the world. Under the packages lock.
Stack* findStack(PackageStore& s, const PersonKey& person, Outbox& out) {
  if (auto it = s.stacks.find(person.key); it != s.stacks.end()) return &it->second;
  if (person.storeKey.empty() && person.uuid.empty()) return nullptr;
  for (auto& [key, stack] : s.stacks) {
    const bool same = (!person.storeKey.empty() && stack.storeKey == person.storeKey) ||
                      (!person.uuid.empty() && stack.uuid == person.uuid);
    if (!same) continue;
    if (!isEntityId(person.key)) return &stack;  // away: the stack stays where it is
    const std::string from = key;                // key dies with the node
    return &moveStack(s, from, person.key, out);
  }
  return nullptr;
}

std::string lowered(std::string_view text) { return lowerAscii(text); }

void announce(std::string_view type, const Package& p, std::string_view sign) {
  std::string name = p.ActorName.empty() ? npcs::npcName(p.Actor) : p.ActorName;
  events::emitEvent({.Type = std::string(type),
                     .Data = Json{{"actor", name}, {"package_type", p.Name}, {"package", p.Name}},
                     .Originator = p.Actor,
                     .Target = p.Target});
  publish("package", name, name + std::string(sign) + p.Name);
}

}  // namespace

std::optional<Package> registerPackage(std::string_view actor, std::string_view name, std::int64_t priority,
                                       std::int64_t flags, bool persistent, std::string_view behaviour,
                                       std::string_view target, std::string_view source) {
  auto person = personKey(actor);
  if (!person) return std::nullopt;
  auto& s = store();
  PackagePtr package;
  std::string actorKey;
  bool fresh = false;
  Outbox out(s);
  {
    std::lock_guard lock(s.mutex);
    Stack* stack = findStack(s, *person, out);
    if (!stack) {
      stack = &s.stacks[person->key];
      stack->key = person->key;
    }
    if (!person->storeKey.empty()) stack->storeKey = person->storeKey;
    if (!person->uuid.empty()) stack->uuid = person->uuid;
    const PackagePtr topBefore = stack->packages.empty() ? nullptr : stack->packages.front();
    auto it = std::ranges::find_if(stack->packages, [&](const PackagePtr& p) { return p->Name == name; });
    if (it != stack->packages.end()) {
      package = *it;
    } else {
      package = std::make_shared<Package>();
      package->Name = std::string(name);
      package->Added = timeNow();
      stack->packages.push_back(package);
      fresh = true;
    }
    package->Actor = actorKey = stack->key;
    package->Priority = priority;
    package->Flags = flags;
    package->Persistent = persistent;
    package->Behaviour = std::string(behaviour);
    package->Target = std::string(target);
    package->Source = std::string(source);
    sortStack(*stack);
    // The top decides what the plug-in does: a new top is applied, and so is a top re-registered.
    if (stack->packages.front() == package || stack->packages.front() != topBefore)
      applyTop(package->Actor, *stack, out);
  }
  out.send();
  // Names are looked up without the packages lock: npcName may make a record.
  std::string actorName = npcs::npcName(actorKey);
  std::string targetName = target.empty() ? std::string() : npcs::npcName(target);
  Package copy;
  {
    std::lock_guard lock(s.mutex);
    package->ActorName = actorName;
    if (!target.empty()) package->TargetName = targetName;
    copy = *package;
  }
  if (fresh) announce("package_apply", copy, " + ");
  return copy;
}

bool unregisterPackage(std::string_view actor, std::string_view name, Reactions reactions) {
  auto person = personKey(actor);
  if (!person) return false;
  auto& s = store();
  Package removed;
  Outbox out(s);
  bool found = false;
  {
    std::lock_guard lock(s.mutex);
    Stack* stack = findStack(s, *person, out);
    auto it = stack ? std::ranges::find_if(stack->packages, [&](const PackagePtr& p) { return p->Name == name; })
                    : std::vector<PackagePtr>::iterator{};
    found = stack && it != stack->packages.end();
    if (found) {
      removed = **it;
      stack->packages.erase(it);
      const std::string key = removed.Actor;
      if (stack->packages.empty()) {
        if (isEntityId(key) && (stack->sentActive || (!removed.Behaviour.empty() && removed.Behaviour != "none")))
          out.push_back(cmd::pkgClear(key));
        s.stacks.erase(key);
      } else {
        applyTop(key, *stack, out);
      }
    }
  }
  out.send();
  if (!found) return false;
  onPackageRemoved(removed.Actor, removed.Name, reactions);
  announce("package_remove", removed, " \u2212 ");
  return true;
}

bool scheduleRemoval(std::string_view actor, std::string_view name, Duration duration) {
  auto person = personKey(actor);
  if (!person) return false;
  auto& s = store();
  Outbox out(s);
  bool set = false;
  {
    std::lock_guard lock(s.mutex);
    if (Stack* stack = findStack(s, *person, out))
      for (auto& p : stack->packages)
        if (!set && p->Name == name) {
          p->RemoveAt = Time(clock().now() + std::chrono::duration_cast<SystemTime::duration>(duration));
          set = true;
        }
  }
  out.send();
  return set;
}

int cancelPendingTasks(std::string_view actor) {
  auto person = personKey(actor);
  if (!person) return 0;
  auto& s = store();
  Outbox out(s);
  int n = 0;
  {
    std::lock_guard lock(s.mutex);
    if (Stack* stack = findStack(s, *person, out))
      for (auto& p : stack->packages)
        if (!p->RemoveAt.isZero()) {
          p->RemoveAt = Time{};
          ++n;
        }
  }
  out.send();
  return n;
}

int clearAllPackages(std::string_view actor) {
  int n = 0;
  for (const std::string& name : packageNames(actor))
    if (unregisterPackage(actor, name)) ++n;
  return n;
}

int clearAllPackagesGlobally(bool includePersistent) {
  std::vector<std::pair<std::string, std::string>> all;
  {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    for (const auto& [key, stack] : s.stacks)
      for (const auto& p : stack.packages)
        if (includePersistent || !p->Persistent) all.emplace_back(key, p->Name);
  }
  for (const auto& [key, name] : all) unregisterPackage(key, name);
  return static_cast<int>(all.size());
}

bool hasPackage(std::string_view actor, std::string_view name) {
  auto person = personKey(actor);
  if (!person) return false;
  const std::string wanted = lowered(name);
  auto& s = store();
  Outbox out(s);
  bool has = false;
  {
    std::lock_guard lock(s.mutex);
    Stack* stack = findStack(s, *person, out);
    has =
        stack && std::ranges::any_of(stack->packages, [&](const PackagePtr& p) { return lowered(p->Name) == wanted; });
  }
  out.send();
  return has;
}

std::vector<std::string> packageNames(std::string_view actor) {
  std::vector<std::string> out;
  auto person = personKey(actor);
  if (!person) return out;
  auto& s = store();
  Outbox commands(s);
  {
    std::lock_guard lock(s.mutex);
    if (Stack* stack = findStack(s, *person, commands))
      for (const auto& p : stack->packages) out.push_back(p->Name);
  }
  commands.send();
  return out;
}

std::vector<Package> packageList(std::string_view actor) {
  std::vector<Package> out;
  auto& s = store();
  if (actor.empty()) {
    std::lock_guard lock(s.mutex);
    for (const auto& [key, stack] : s.stacks)
      for (const auto& p : stack.packages) out.push_back(*p);
  } else {
    auto person = personKey(actor);
    if (!person) return out;
    Outbox commands(s);
    {
      std::lock_guard lock(s.mutex);
      if (Stack* stack = findStack(s, *person, commands))
        for (const auto& p : stack->packages) out.push_back(*p);
    }
    commands.send();
  }
  std::ranges::stable_sort(out, [](const Package& a, const Package& b) { return a.Added > b.Added; });
  return out;
}

std::string packageText(std::string_view actor) {
  std::string out;
  for (const Package& p : packageList(actor)) {
    std::string line = packageDescription(p.Name);
    if (line.empty()) line = p.Name;
    if (p.Name == kTalkPackage && !p.TargetName.empty()) line += " with " + p.TargetName;
    if (!out.empty()) out += "; ";
    out += line;
  }
  return out;
}

std::string describePackageAge(const Package& package) {
  if (package.RemoveAt.isZero()) return "until removed";
  // An overdue package waits for the next pass of the package task: it has no time left, not less.
  double left = std::max(0.0, std::chrono::duration<double>(package.RemoveAt.at() - clock().now()).count());
  return fmt::format("{:.0f}s left", left);
}

std::string packageDescription(std::string_view name) {
  auto& s = store();
  std::lock_guard lock(s.descriptionMutex);
  auto it = s.descriptions.find(name);
  return it == s.descriptions.end() ? std::string() : it->second;
}

void setPackageDescription(std::string_view name, std::string_view text) {
  auto& s = store();
  std::lock_guard lock(s.descriptionMutex);
  s.descriptions.insert_or_assign(std::string(name), std::string(text));
}

void describeBuiltinPackages() {
  static constexpr std::pair<std::string_view, std::string_view> kLines[] = {
      {kTalkPackage, "[ENGAGED] in a conversation: you stopped what you were doing to talk"},
      {kInteractionPackage, "[BUSY] off doing something: you talk while you go, but you don't stop for it"},
      {kFollowPackage, "[FOLLOWING] you go where the player goes and ride along with them"},
      {kBodyguardPackage,
       "[BODYGUARD] you stick with the player, ride along and fight anyone who comes at either of you"},
      {kWaitPackage, "[WAITING] the player asked you to wait here: you stay put until they call you or come back"},
      {kBusyPackage, "[BUSY] doing something of your own nearby; you're still with the player and rejoin them after"},
      {kStepOutPackage, "[STEPPED OUT] standing outside the player's car; you get back in when they're ready to go"},
      {kDetourPackage, "[DETOUR] off doing something nearby for a moment; you come back to the player after"},
  };
  for (const auto& [name, line] : kLines) setPackageDescription(name, line);
}

void applyTalkPackage(std::string_view person, std::string_view listener) {
  auto key = personKey(person);
  if (!key) return;
  auto config = C();
  if (!config->TalkPackage) {
    std::string target = listener == "player" ? std::string(kPlayerId) : std::string(listener);
    sendCmd(cmd::act(ActVerb::Face, key->key, target, ""));
    return;
  }
  if (hasPackage(key->key, kInteractionPackage)) return;
  bool companion = false;
  {
    std::lock_guard lock(npcs::storeMutex());
    if (const npcs::NPC* npc = npcs::lookup(key->key)) companion = npc->Following || npc->Guard;
  }
  // Companions never stop for a talk: they keep following.
  if (companion || hasPackage(key->key, kBodyguardPackage) || hasPackage(key->key, kFollowPackage)) return;
  if (!registerPackage(key->key, kTalkPackage, 50, 0, false, "talk", listener, "builtin")) return;
  const std::int64_t idle = config->TalkPackageIdleS > 0 ? config->TalkPackageIdleS : 20;
  scheduleRemoval(key->key, kTalkPackage, std::chrono::seconds(idle));
}

void releaseForAction(std::string_view person, Duration duration) {
  auto key = personKey(person);
  if (!key) return;
  if (hasPackage(key->key, kTalkPackage)) {
    auto& s = store();
    Outbox out(s);
    {
      std::lock_guard lock(s.mutex);
      if (Stack* stack = findStack(s, *key, out)) {
        auto it = std::ranges::find_if(stack->packages, [](const PackagePtr& p) { return p->Name == kTalkPackage; });
        if (it != stack->packages.end()) {
          const std::string at = stack->key;
          stack->packages.erase(it);
          if (isEntityId(at)) out.push_back(cmd::pkgClear(at));
          stack->sentActive = false;
          if (stack->packages.empty()) s.stacks.erase(at);
        }
      }
    }
    out.send();
  }
  if (registerPackage(key->key, kInteractionPackage, 60, 0, false, "none", "", "action"))
    scheduleRemoval(key->key, kInteractionPackage, duration);
}

bool talkUrgent(std::string_view person) {
  auto key = personKey(person);
  return key && npcs::talkUrgent(key->key);
}

std::vector<std::pair<std::string, std::string>> duePackages(const Snapshot* world) {
  std::vector<std::pair<std::string, std::string>> out;
  const Time now = timeNow();
  auto& s = store();
  std::lock_guard lock(s.mutex);
  for (const auto& [key, stack] : s.stacks)
    for (const auto& p : stack.packages) {
      bool due = !p->RemoveAt.isZero() && p->RemoveAt <= now;
      if (!due && world && p->Name == kTalkPackage) {
        const Ped* ped = world->ped(key);
        due = !ped || ped->Dead || ped->Combat || ped->Flee;
      }
      if (due) out.emplace_back(key, p->Name);
    }
  return out;
}

void followPeople(const Snapshot& world) {
  auto& s = store();
  Outbox out(s);
  std::unique_lock lock(s.mutex);
  std::vector<std::pair<std::string, std::string>> moves;  // (from, to)
  {
    std::lock_guard storeLock(npcs::storeMutex());  // under the packages lock: the allowed order
    for (auto& [key, stack] : s.stacks) {
      const npcs::NPC* npc = stack.storeKey.empty() ? nullptr : npcs::lookup(stack.storeKey);
      if (!npc) npc = npcs::lookup(key);
      if (!npc && !stack.uuid.empty()) npc = npcs::lookup(stack.uuid);
      if (!npc) continue;
      stack.storeKey = npc->Key;
      if (stack.uuid.empty()) stack.uuid = npc->UUID;
      if (!npc->ID.empty() && npc->ID != key && world.ped(npc->ID)) moves.emplace_back(key, npc->ID);
    }
  }
  for (const auto& [from, to] : moves) moveStack(s, from, to, out);
  lock.unlock();
  out.send();
}

CompanionStacks companionStacks() {
  CompanionStacks out;
  auto& s = store();
  std::lock_guard lock(s.mutex);
  for (const auto& [key, stack] : s.stacks)
    for (const auto& p : stack.packages) {
      if (p->Name == kFollowPackage) out.follow.insert(key);
      else if (p->Name == kBodyguardPackage) out.bodyguard.insert(key);
    }
  return out;
}

}  // namespace corvane::companions

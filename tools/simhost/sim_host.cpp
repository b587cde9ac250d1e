/*
 * Plays the game's side for a plug-in loaded into the same process. load() opens the library and
 * hands it the simulated clock, init() passes it a table of static callbacks with this object as
 * context, and runFrame() then drives the registered tick. Native calls come back through
 * nativeCall() to answer(), which records them and replies from an override or from the simulated
 * world. The clock is global to the process, so several hosts share one time. shutdown() has to
 * run before the library is closed, which unload() sees to.
 */
#include "tools/simhost/sim_host.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/process_memory.h"
#include "plugin/host/mailboxes.h"

namespace corvane::simhost {
namespace {

// The two natives whose calls leave the world's list memory alone; see answer().
constexpr std::uint64_t kNearbyPeopleNative = 0x8173b594dc070a03ull, kNearbyVehiclesNative = 0x05def27d30079634ull;

// Starts well above zero so that "time 0" always means "never" inside the plug-in.
std::atomic<std::uint64_t> clockMs{1'000'000};

// A plain function, because the plug-in takes a function pointer that cannot carry an object.
std::uint64_t tickSource() { return clockMs.load(); }

// A page that faults on every touch: a real fault, not one the compiler can see coming.
volatile int* faultingAddress() {
  // Mapped once, on first use, and kept, so repeated faults do not use up further address space.
  static void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return static_cast<volatile int*>(page);
}

}  // namespace

// Room for 16384 calls and 65536 argument words is reserved up front, so recording does not
// reallocate until then. The table holds this object's address, so the object must stay in place
// while a plug-in uses it.
SimHost::SimHost(World world) : world_(std::move(world)) {
  calls_.reserve(1 << 14);
  argumentWords_.reserve(1 << 16);
  table_.size = sizeof(plugin::HostTable);
  table_.major = 1;
  table_.minor = 1;
  table_.context = this;
  table_.log = &SimHost::hostLog;
  table_.registerTick = &SimHost::registerTick;
  table_.unregisterTick = &SimHost::unregisterTick;
  table_.capability = &SimHost::capability;
  table_.nativeCall = &SimHost::nativeCall;
  table_.nativeHashByName = &SimHost::nativeHash;
}

SimHost::~SimHost() { shutdown(); }

bool SimHost::load(const std::filesystem::path& library, std::string& error) {
  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a frame, and
  // RTLD_LOCAL keeps the plug-in's symbols out of later lookups by other libraries.
  library_ = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    error = ::dlerror();
    return false;
  }
  if (!symbol("vise_plugin_init") || !symbol("vise_plugin_shutdown")) {
    error = "the library has no vise_plugin_init / vise_plugin_shutdown";
    return false;
  }
  // An optional export. It is set before init(), so the plug-in's start-up already runs on
  // simulated time.
  if (auto setTick = function<void (*)(std::uint64_t(*)())>("corvaneSetTickSource")) setTick(tickSource);
  handOverEnvironmentBlock();
  return true;
}

// May be called before or after load(): the value is kept, and load() hands it over again once a
// library is present.
void SimHost::setEnvironmentBlock(std::uintptr_t block) {
  environmentBlock_ = block;
  handOverEnvironmentBlock();
}

// Does nothing when the library lacks the export or the export returns null.
void SimHost::handOverEnvironmentBlock() const {
  auto simulation = function<const platform::ProcessSimulation* (*)()>("corvaneProcessSimulation");
  if (const platform::ProcessSimulation* s = simulation ? simulation() : nullptr)
    s->setEnvironmentBlock(environmentBlock_);
}

// The plug-in's shutdown code must run while it is still mapped. The callback is cleared because
// it points into the library that has just been closed.
void SimHost::unload() {
  shutdown();
  if (library_) ::dlclose(library_);
  library_ = nullptr;
  callback_ = nullptr;
}

void* SimHost::symbol(const char* name) const { return library_ ? ::dlsym(library_, name) : nullptr; }

// Returns -1 when the entry point is missing, otherwise the plug-in's own status. Only status 0
// marks it as initialised, so a failed init is not followed by a shutdown call.
std::int32_t SimHost::init(plugin::PluginInfo* info) {
  auto entry = function<std::int32_t (*)(const plugin::HostTable*, plugin::PluginInfo*)>("vise_plugin_init");
  if (!entry) return -1;
  std::int32_t status = entry(&table_, info);
  initialised_ = status == 0;
  return status;
}

void SimHost::shutdown() {
  if (!initialised_) return;
  // Cleared before the call, so a second shutdown, such as the destructor's after unload(), does
  // nothing.
  initialised_ = false;
  if (auto entry = function<void (*)(const plugin::HostTable*)>("vise_plugin_shutdown")) entry(&table_);
}

// The plug-in and the frame steps see the time before the advance, the world the time after it.
// With the clock at 1000000 and a 16 ms frame, the tick reads 1000000 and the world steps to
// 1000016.
void SimHost::runFrame() {
  if (callback_) callback_();
  for (auto& step : frameSteps_) step(frameMs_);
  advance(frameMs_);
  world_.step(frameMs_, now());
}

void SimHost::runFrames(int count) {
  for (int i = 0; i < count; ++i) runFrame();
}

std::uint64_t SimHost::now() { return clockMs.load(); }
void SimHost::advance(std::uint64_t ms) { clockMs.fetch_add(ms); }

// Builds full records from the compact form, in which the arguments of all calls lie one after
// another in argumentWords_ and an entry holds only its start and count.
std::vector<NativeRecord> SimHost::calls() const {
  std::vector<NativeRecord> records;
  records.reserve(calls_.size());
  for (const CallEntry& entry : calls_) {
    const std::uint64_t* words = argumentWords_.data() + entry.first;
    records.push_back(NativeRecord{entry.hash, std::vector<std::uint64_t>(words, words + entry.count), entry.status});
  }
  return records;
}

// Covers the calls from first up to but not including last. A last beyond the end is cut back, and
// a first at or past it gives an empty list.
std::vector<NativeRecord> SimHost::calls(std::size_t first, std::size_t last) const {
  std::vector<NativeRecord> records;
  last = std::min(last, calls_.size());
  for (std::size_t i = first; i < last; ++i) {
    const CallEntry& entry = calls_[i];
    const std::uint64_t* words = argumentWords_.data() + entry.first;
    records.push_back(NativeRecord{entry.hash, std::vector<std::uint64_t>(words, words + entry.count), entry.status});
  }
  return records;
}

std::size_t SimHost::totalCalls() const { return calls_.size(); }

// Both vectors must be cleared together, because entries hold offsets into argumentWords_.
void SimHost::clearCalls() {
  calls_.clear();
  argumentWords_.clear();
  recorded_.store(0);
}

std::size_t SimHost::callCount(std::uint64_t hash) const {
  std::size_t n = 0;
  for (const auto& c : calls_) n += c.hash == hash;
  return n;
}

std::vector<std::string> SimHost::logLines() const {
  std::lock_guard lock(logMutex_);
  return log_;
}

std::size_t SimHost::logCount(std::string_view text) const {
  std::lock_guard lock(logMutex_);
  std::size_t n = 0;
  for (const auto& line : log_) n += line.find(text) != std::string::npos;
  return n;
}

// Tells how many calls had been recorded when the first line containing the text was logged, or
// npos without such a line. A result of 12 means calls 0 to 11 came before it, so it fits as a
// bound for calls(first, last).
std::size_t SimHost::callsAtLog(std::string_view text) const {
  std::lock_guard lock(logMutex_);
  for (std::size_t i = 0; i < log_.size(); ++i)
    if (log_[i].find(text) != std::string::npos) return logCalls_[i];
  return std::string::npos;
}

void SimHost::hostLog(void* context, std::int32_t, plugin::HostText text) {
  auto* self = static_cast<SimHost*>(context);
  std::lock_guard lock(self->logMutex_);
  self->log_.emplace_back(text.data, text.length);
  // Pushed under the same lock as the line, so both vectors keep matching indexes. The count comes
  // from an atomic, so logging does not have to read calls_.
  self->logCalls_.push_back(self->recorded_.load());
}

// There is one callback slot, so a new registration replaces the previous one. A non-zero
// registerStatus_ is returned as a refusal and changes nothing.
std::int32_t SimHost::registerTick(void* context, plugin::TickCallback callback, std::uint64_t, std::uint64_t* handle) {
  auto* self = static_cast<SimHost*>(context);
  if (self->registerStatus_ != 0) return self->registerStatus_;
  self->callback_ = callback;
  self->handle_ = self->nextHandle_++;
  if (handle) *handle = self->handle_;
  return 0;
}

void SimHost::unregisterTick(void* context, std::uint64_t handle) {
  auto* self = static_cast<SimHost*>(context);
  // A handle from an earlier registration is ignored, so it cannot remove the callback that
  // replaced it.
  if (handle == self->handle_) self->callback_ = nullptr;
}

void SimHost::capability(void* context, plugin::HostText name, std::uint32_t* answer) {
  auto* self = static_cast<SimHost*>(context);
  ++self->capabilityQueries_;
  if (answer) *answer = std::string_view(name.data, name.length) == "natives" ? self->capability_ : 0;
}

// Answers the same call answerRepeat_ times and returns the last status. With 3, the loop runs
// twice and the return adds the third, giving three records. Values of 1 or less give one.
std::int32_t SimHost::nativeCall(void* context, std::uint64_t hash, plugin::NativeCallBlock* block) {
  auto* self = static_cast<SimHost*>(context);
  for (int extra = 1; extra < self->answerRepeat_; ++extra) self->answer(hash, block);
  return self->answer(hash, block);
}

// Records the call first and fills in the status later, so a call that does not return is still in
// the list. An override takes precedence over the world's own handler, and a hash known to neither
// gets status 0.
std::int32_t SimHost::answer(std::uint64_t hash, plugin::NativeCallBlock* block) {
  // Limits the copy to the size of the argument array, whatever count the caller wrote.
  std::uint32_t count = std::min<std::uint32_t>(block->count, plugin::kMaxNativeArguments);
  auto first = static_cast<std::uint32_t>(argumentWords_.size());
  argumentWords_.insert(argumentWords_.end(), block->arguments, block->arguments + count);
  // An index rather than a reference, because an override's action that makes further native calls
  // can grow calls_ and move its entries.
  std::size_t at = calls_.size();
  calls_.push_back(CallEntry{hash, first, count, 0});
  recorded_.store(calls_.size(), std::memory_order_relaxed);
  std::int32_t status = 0;
  // When lists last one call, another native wipes them from element 5 on and keeps the first
  // five. This happens before the reply, so a caller must copy a list before its next call.
  if (world_.listsLastOneCall && hash != kNearbyPeopleNative && hash != kNearbyVehiclesNative)
    for (auto* memory : {&world_.peopleListMemory, &world_.vehicleListMemory})
      if (memory->size() > 5) std::fill(memory->begin() + 5, memory->end(), 0);
  auto found = overrides_.empty() ? overrides_.end() : overrides_.find(hash);
  if (found == overrides_.end()) {
    if (const WorldNative* native = findNative(hash)) {
      NativeArgs args(*block);
      status = native->handler(world_, args);
    }
  } else if (found->second.kind == NativeOverride::Kind::Run) {
    status = found->second.action ? found->second.action() : 0;
  } else if (found->second.kind == NativeOverride::Kind::Status) {
    status = found->second.status;
  } else {
    calls_[at].status = -1;  // recorded as faulting before the fault, since the call never returns
    if (found->second.kind == NativeOverride::Kind::Hang)
      for (;;) ::pause();
    *faultingAddress() = 1;
    return 0;
  }
  calls_[at].status = status;
  return status;
}

const platform::KeyboardSimulation* SimHost::keyboard() const {
  auto get = function<const platform::KeyboardSimulation* (*)()>("corvaneKeyboardSimulation");
  return get ? get() : nullptr;
}

// Without a keyboard simulation nothing is delivered and the result is true.
bool SimHost::keyEvent(const platform::KeyEvent& event) {
  const platform::KeyboardSimulation* k = keyboard();
  return k ? k->press(event) : true;
}

bool SimHost::typeText(std::string_view text) {
  // The position in this string is the digit whose key gives the character with shift held: '!' is
  // at 1, so it becomes key '1' with shift.
  static constexpr std::string_view kShiftedDigits = ")!@#$%^&*(";
  struct Press {
    std::uint16_t key;
    bool shift;
  };
  // The whole text is translated before a key is sent, so one unsupported character returns false
  // with nothing typed.
  std::vector<Press> presses;
  for (char c : text) {
    // Letter keys are identified by their capital, so 'c' becomes key 'C' without shift.
    if (c >= 'a' && c <= 'z') presses.push_back({static_cast<std::uint16_t>(c - 'a' + 'A'), false});
    else if (c >= 'A' && c <= 'Z') presses.push_back({static_cast<std::uint16_t>(c), true});
    else if (c >= '0' && c <= '9') presses.push_back({static_cast<std::uint16_t>(c), false});
    else if (c == ' ') presses.push_back({0x20, false});
    else if (c == '/') presses.push_back({0xBF, false});
    else if (auto at = kShiftedDigits.find(c); at != std::string_view::npos)
      presses.push_back({static_cast<std::uint16_t>('0' + at), true});
    else return false;
  }
  // Shift is pressed and released around each single character, so it does not carry over to the
  // next.
  for (const Press& p : presses) {
    if (p.shift) keyDown(platform::kVkLeftShift);
    keyDown(p.key);
    keyUp(p.key);
    if (p.shift) keyUp(platform::kVkLeftShift);
  }
  return true;
}

std::vector<platform::KeyInput> SimHost::takeSentInputs() {
  std::vector<platform::KeyInput> inputs;
  const platform::KeyboardSimulation* k = keyboard();
  if (!k) return inputs;
  // Fetched in batches of up to 64 until a batch comes back empty, so longer queues are drained
  // too.
  platform::KeyInput batch[64];
  while (int n = k->takeSentInputs(batch, 64)) inputs.insert(inputs.end(), batch, batch + n);
  return inputs;
}

std::string SimHost::drawList() const {
  auto get = function<const void* (*)()>("corvaneAppsMailbox");
  if (!get) return {};
  const auto* box = static_cast<const plugin::AppsMailbox*>(get());
  // Copied by the stored length, so the text need not end in a zero byte and the result outlives
  // the library.
  return std::string(box->hudText, box->hudLength);
}

std::uint32_t SimHost::drawListSequence() const {
  auto get = function<const void* (*)()>("corvaneAppsMailbox");
  return get ? static_cast<const plugin::AppsMailbox*>(get())->hudSequence : 0;
}

void SimHost::setGameInFront(bool inFront) {
  if (const platform::KeyboardSimulation* k = keyboard()) k->setGameInFront(inFront);
}

// Returns 1 for an unknown name and leaves the output untouched; 0 means found, and the output may
// be null.
std::int32_t SimHost::nativeHash(void*, plugin::HostText name, std::uint64_t* hash) {
  const WorldNative* native = findNativeByName(std::string_view(name.data, name.length));
  if (!native) return 1;
  if (hash) *hash = native->hash;
  return 0;
}

}  // namespace corvane::simhost

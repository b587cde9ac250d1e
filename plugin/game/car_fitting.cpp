// VFIT and its fitting jobs: a person's car is dressed like the car on record in up to four passes spread
// over several seconds, since the game may reset parts while the car is still streaming in; each pass
// fits the recorded parts that differ. A police car gets its preset in pass 1 and its police parts, found
// in the car's appearance record, in pass 2.
#include "plugin/game/rides.h"
#include "plugin/host/bindings.h"
#include "plugin/host/checked_memory.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/exports.h"
#include "plugin/host/host.h"
#include "plugin/host/native_call.h"
#include "plugin/world/game_build.h"
#include "plugin/world/game_memory.h"

namespace corvane::plugin::game {
namespace {

namespace layout = world::build::vehicle;

// Identifiers of the game natives used here. Each call is guarded by usable, so an unusable one
// skips its own step while the pass still counts; without kReady, only the settling time is waited
// for.
constexpr std::uint64_t kReady = 0x4d5f4ae35aed4c0eull;
constexpr std::uint64_t kPartValue = 0x5f92584040affa8bull;
constexpr std::uint64_t kFitPart = 0xf8d9720ab9633c40ull;
constexpr std::uint64_t kPolicePreset = 0x6641a3e95c5a9bcfull;
constexpr std::uint64_t kAddPolicePart = 0xbaf45734dd937c4eull;
constexpr std::uint64_t kTint = 0xf572d40e6e37c972ull;

// Indexed by the number of the pass just finished: 1500 ms after pass 1, 2000 after pass 2 and
// 3000 after pass 3. With pass 1 at 3000 ms, the others come at 4500, 6500 and 9500 ms at the
// earliest.
constexpr std::uint64_t kPassDelays[4] = {0, 1500, 2000, 3000};
constexpr std::uint64_t kGiveUpMs = 60'000;
constexpr std::uint64_t kSettleMs = 3000;
constexpr std::uint64_t kReadyRetryMs = 250;

// Fixed slots shared by the command, which fills them, and fitJobsStep, which works them off; a
// slot with inUse 0 is free.
VehicleFitJob jobs[kFitJobs];

// An item that starts with '-' stands for "nothing more", so a lone "-" can hold the place of an
// empty argument.
bool listEnds(const char* item) { return item[0] == '-'; }

void vehicleFitCommand(CommandArgs& args) {
  // Each next() takes the following argument, so these five reads must keep the order in which the
  // command is sent.
  EntityId vehicle = link::parseEntityId(args.next());
  char* parts = args.next();
  const char* tint = args.next();
  const char* preset = args.next();
  char* police = args.next();
  if (vehicle.isZero()) return;
  VehicleFitJob* job = nullptr;
  for (VehicleFitJob& j : jobs)
    if (!j.inUse || j.vehicle == vehicle) {
      job = &j;
      break;
    }
  if (!job) return;  // six other cars are being dressed
  *job = VehicleFitJob{};
  job->vehicle = vehicle;
  // Due at once, but fitJobsStep still holds back pass 1 until the car has settled.
  job->started = job->due = nowMs();
  job->policePreset = static_cast<std::uint32_t>(link::parseHexArg(preset, 8));
  // Items have the form key:value in hex, so "1a:2b" stores key 0x1a and part 0x2b. Items without
  // a colon or with a zero on either side are skipped without using a place, and items beyond
  // kFitParts are ignored.
  while (job->partCount < kFitParts) {
    char* item = link::nextItem(parts, ',');
    if (!item || listEnds(item)) break;
    char* value = item;
    while (*value && *value != ':') ++value;
    if (*value != ':') continue;
    *value++ = '\0';  // the key is read up to the colon only
    auto key = static_cast<std::uint32_t>(link::parseHexArg(item, 8));
    auto part = static_cast<std::uint32_t>(link::parseHexArg(value, 8));
    if (key == 0 || part == 0) continue;
    job->partKeys[job->partCount] = key;
    job->partValues[job->partCount++] = part;
  }
  while (job->policePartCount < kPoliceParts) {
    char* item = link::nextItem(police, ',');
    if (!item || listEnds(item)) break;
    auto hash = static_cast<std::uint32_t>(link::parseHexArg(item, 8));
    if (hash != 0) job->policeParts[job->policePartCount++] = hash;
  }
  if (tint[0] != '\0' && !listEnds(tint)) {
    link::Vector4 rgb = link::parseFloatList(tint);
    // The conversion drops any fraction: 127.9 becomes 127.
    job->tint[0] = static_cast<std::int32_t>(rgb.x);
    job->tint[1] = static_cast<std::int32_t>(rgb.y);
    job->tint[2] = static_cast<std::int32_t>(rgb.z);
    job->tintGiven = 1;
  }
  // Set last, from what was actually parsed: a command with no valid part, preset, police part or
  // tint leaves the slot free.
  job->inUse = job->partCount > 0 || job->policePreset != 0 || job->policePartCount > 0 ? 1 : job->tintGiven;
}

// Whether the car's appearance record lists the part among its components; an unreadable list or item
// counts as not listing it.
bool recordHasPart(std::uintptr_t record, std::uint32_t part) {
  std::uint32_t count = 0;
  std::uintptr_t list = 0;
  if (!readValue(record + layout::kComponentCount, count) || !readValue(record + layout::kComponentList, list))
    return false;
  // The count is checked against its limit before it sizes the range, so a garbage value can't ask
  // for a huge read. Three components need 24 readable bytes, one 8-byte pointer each.
  if (count > layout::kMostComponents || list == 0 || !isReadableRange(list, std::size_t{count} * 8)) return false;
  const auto* items = reinterpret_cast<const std::uintptr_t*>(list);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uintptr_t item = items[i];
    // A bad item is passed over instead of ending the search, so a later match is still found.
    if (item == 0 || !isReadableRange(item + layout::kComponentHash, 4)) continue;
    if (*reinterpret_cast<const std::uint32_t*>(item + layout::kComponentHash) == part) return true;
  }
  return false;
}

void addPoliceParts(const VehicleFitJob& job) {
  // Looked up afresh for this pass instead of being kept in the job. Without a record nothing is
  // added, and the log line says why.
  std::uintptr_t record = world::vehicleAppearanceRecord(job.vehicle);
  int added = 0;
  if (record)
    for (int i = 0; i < job.policePartCount; ++i)
      if (recordHasPart(record, job.policeParts[i])) {
        Native(kAddPolicePart).id(job.vehicle).integer(static_cast<std::int32_t>(job.policeParts[i])).run();
        ++added;
      }
  TextBuffer<128> text;
  text.add("Corvane: police build: ").addUint(static_cast<std::uint64_t>(added)).add(" of ");
  text.addUint(static_cast<std::uint64_t>(job.policePartCount));
  text.add(record ? " police parts added" : " police parts added (no appearance component)");
  logLine(text.data);
}

void runPass(VehicleFitJob& job, std::uint64_t now) {
  // Counted from 1, and raised before the work, so a pass whose natives are unusable still uses up
  // one of the four.
  int pass = ++job.passes;
  // Fitting needs both natives: without the current value there is nothing to compare, and without
  // the other nothing can be changed.
  bool canFit = usable(kPartValue) && usable(kFitPart);
  if (pass == 1 && job.policePreset != 0 && usable(kPolicePreset))
    Native(kPolicePreset).id(job.vehicle).integer(static_cast<std::int32_t>(job.policePreset)).run();
  if (pass == 2 && job.policePartCount > 0 && usable(kAddPolicePart)) addPoliceParts(job);
  int differed = 0;
  if (canFit)
    for (int i = 0; i < job.partCount; ++i) {
      // Hashes go to the native as signed integers with the same bits: 0xf0000000 is passed as
      // -268435456. The result is cast back to unsigned for the comparison.
      auto current = static_cast<std::uint32_t>(
          Native(kPartValue).id(job.vehicle).integer(static_cast<std::int32_t>(job.partKeys[i])).run().int32());
      // Parts that already match are left alone, so once the car has kept its parts a later pass
      // changes nothing.
      if (current == job.partValues[i]) continue;
      ++differed;
      Native(kFitPart).id(job.vehicle).integer(static_cast<std::int32_t>(job.partValues[i])).run();
    }
  // Pass 3 applies the tint again, which restores it if it was lost after pass 1.
  if ((pass == 1 || pass == 3) && job.tintGiven && usable(kTint))
    Native(kTint).id(job.vehicle).integer(job.tint[0]).integer(job.tint[1]).integer(job.tint[2]).run();
  if (job.partCount > 0) {
    TextBuffer<128> text;
    text.add("Corvane: car copy pass ").addUint(static_cast<std::uint64_t>(pass)).add(": ");
    text.addUint(static_cast<std::uint64_t>(differed)).add(" of ").addUint(static_cast<std::uint64_t>(job.partCount));
    text.add(" parts differed, fitted");
    logLine(text.data);
  }
  // Pass 4 frees the slot; earlier passes set the next due time from now, so a late pass pushes
  // back those after it.
  if (pass >= 4) job.inUse = 0;
  else job.due = now + kPassDelays[pass];
}

}  // namespace

// Hands out the live array of kFitJobs slots, not a copy, so changes made through the pointer act
// on the running jobs.
VehicleFitJob* fitJobs() { return jobs; }

void fitJobsStep() {
  std::uint64_t now = nowMs();
  for (VehicleFitJob& job : jobs) {
    if (!job.inUse || now < job.due) continue;
    // The minute counts from the command, not from the last pass, and also ends a job whose car
    // never becomes ready. The subtraction can't wrap, because due starts at started and only
    // moves forward.
    if (!entityExists(job.vehicle) || now - job.started > kGiveUpMs) {
      job.inUse = 0;
      continue;
    }
    // Readiness is asked for only before pass 1. Until then the job is looked at again every 250
    // ms without using up a pass; later passes go by time alone.
    if (job.passes == 0 && (now - job.started < kSettleMs || (usable(kReady) && !entityBool(kReady, job.vehicle)))) {
      job.due = now + kReadyRetryMs;
      continue;
    }
    runPass(job, now);
  }
}

void registerVehicleFit() { registerCommand(CommandWord::VFit, vehicleFitCommand); }

}  // namespace corvane::plugin::game

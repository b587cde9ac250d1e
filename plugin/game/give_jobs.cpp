// The weapon hand-over: four give jobs, carried out through vise-menu's give export when that mod is
// loaded, else through the game's own give task; each answered once with "givewpn".
#include <cstring>

#include "platform/embedded.h"
#include "plugin/game/driving.h"
#include "plugin/game/script_tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/checked_memory.h"
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"

namespace corvane::plugin::game {
namespace {

constexpr std::uint64_t kHasWeapon = 0x770bd74372134fd0ull;
constexpr std::uint64_t kGiveTask = 0xf6b90b9a3b4f8493ull;
constexpr std::uint64_t kGiveCommand = 0xb160382e3f59ff92ull;
// Counted in frames, since giveJobsStep makes one taskStep call per waiting job: 300 calls may
// find the task unfinished, and the 301st gives up.
constexpr int kTaskFrames = 300;
// The first 16 failed lookups each wait 250 ms, so a job tries for at least 4 s before the 17th
// failure answers it.
constexpr int kRetries = 16;

// One hand-over, from queueGiveWeapon until replyGiveWeapon frees the slot. While taskPending is
// set, jobStep only watches the task; before that it goes through all its checks again on each
// try.
struct GiveJob {
  EntityId person;
  std::uint32_t weapon;
  std::uint8_t inUse, taskPending;
  struct {
    std::uint32_t handle;
    std::uint8_t rest[28];  // the game may write up to 32 bytes from the handle
  } task;
  std::int32_t frames;
  std::int32_t retries;
  // Zero in a new job, so its first step does not wait.
  std::uint64_t notBefore;
};

using GiveItem = std::int32_t (*)(std::uint64_t, std::uint64_t, std::uint32_t, std::int32_t);

GiveJob jobs[kGiveJobs];
// Null both before the lookup and when the export is missing; viseMenuLooked tells the two apart.
GiveItem viseMenuGive = nullptr;
bool viseMenuLooked = false;

// Takes no job, so that queueGiveWeapon can also refuse a request that never got a slot.
void reply(const EntityId& person, std::uint32_t weapon, bool ok, const char* why) {
  lineBegin(link::MessageType::GiveWpn);
  lineAppendKey("id");
  lineAppendId(person);
  lineAppendKey("hash");
  lineAppendUint(weapon);
  lineAppendBoolField("ok", ok);
  lineAppendKey("why");
  lineAppendString(why);
  lineAppendChar('}');
  lineSend();
}

// Answers and frees the slot in one go, which keeps it to one answer per job. Callers must return
// straight after it.
void replyGiveWeapon(GiveJob& job, bool ok, const char* why) {
  reply(job.person, job.weapon, ok, why);
  job.inUse = 0;
}

// Below 5 the task counts as still running, 5 is success and anything higher is a refusal. A task
// that can't be found or read leaves state at 0, so it also waits until the frames run out.
void taskStep(GiveJob& job) {
  const std::uintptr_t task = findScriptProgram(job.task.handle);
  std::uint8_t state = 0;
  if (task >= 0x10000 && isReadableRange(task, 64)) std::memcpy(&state, reinterpret_cast<const void*>(task + 0x12), 1);
  if (state < 5) {
    if (job.frames++ < kTaskFrames) return;
    job.taskPending = 0;
    replyGiveWeapon(job, false, "not done after 300 frames");
    return;
  }
  releaseGameTask(&job.task.handle);
  job.taskPending = 0;
  if (state == 5) replyGiveWeapon(job, true, "");
  else replyGiveWeapon(job, false, "the game refused it");
}

void ownTask(GiveJob& job) {
  if (!supportedGameImage()) {
    replyGiveWeapon(job, false, "the game image wasn't found");
    return;
  }
  // An index of 0 is treated as passing: the job keeps its slot and tries again later.
  const std::uint32_t index = resolveOwnSpawnFunction(kGiveCommand);
  if (index == 0) {
    if (job.retries++ >= kRetries) {
      replyGiveWeapon(job, false, "no script program on DOVU's tick to make the give task from");
      return;
    }
    job.notBefore = nowMs() + 250;
    return;
  }
  // A zero handle after the hold is taken to mean there is no task to wait on, so nothing may be
  // left over from before.
  std::memset(&job.task, 0, sizeof job.task);
  const std::uint64_t task = Native(kGiveTask)
                                 .id(job.person)
                                 .wide(0)
                                 .wide(0)
                                 .wide(job.weapon)
                                 .wide(0xffffffff00000001ull)
                                 .wide(0xe4df46d500000000ull)
                                 .wide(0x0000000200000001ull)
                                 .wide(0)
                                 .wide(index)
                                 .run()
                                 .uint64();
  // The upper bound keeps the 64-byte range from wrapping past the end of the address space.
  if (task < 0x10000 || task > ~std::uint64_t{0} - 0x40 || !isReadableRange(static_cast<std::uintptr_t>(task), 64)) {
    replyGiveWeapon(job, false, "the give-item native gave no task");
    return;
  }
  if (!supportedGameImage() || !holdGameTask(&job.task.handle, static_cast<std::uintptr_t>(task))) {
    replyGiveWeapon(job, false, "the give task couldn't be held");
    return;
  }
  if (job.task.handle == 0) {
    replyGiveWeapon(job, true, "given (no task to wait on)");
    return;
  }
  job.taskPending = 1;
  job.frames = 0;
}

void jobStep(GiveJob& job) {
  if (job.taskPending) {
    taskStep(job);
    return;
  }
  if (nowMs() < job.notBefore) return;
  // Tested on every try, because the person may die or vanish between queueing and a later retry.
  if (!entityExists(job.person) || isDead(job.person)) {
    replyGiveWeapon(job, false, "they're gone or dead");
    return;
  }
  if (Native(kHasWeapon)
          .id(job.person)
          .integer(static_cast<std::int32_t>(job.weapon))
          .integer(0)
          .integer(0)
          .run()
          .bytes()[0]) {
    replyGiveWeapon(job, true, "already had it");
    return;
  }
  // Looked up once, by the first job to get this far. A missing export is remembered too, until
  // resetGiveJobs.
  if (!viseMenuLooked) {
    viseMenuLooked = true;
    viseMenuGive =
        reinterpret_cast<GiveItem>(platform::loadedModuleExport("vise-menu.asi", "vise_menu_local_give_item"));
    hostLog(viseMenuGive ? "Corvane: giving weapons through vise-menu's vise_menu_local_give_item"
                         : "Corvane: giving weapons with Corvane's own give-item task (no vise-menu give export)");
  }
  // Any result but 1 falls through to the game's own task. A job waiting in ownTask's retries
  // comes past here again, so vise-menu is asked anew each time.
  if (viseMenuGive && viseMenuGive(job.person.first, job.person.second, job.weapon, 1) == 1) {
    replyGiveWeapon(job, true, "queued in vise-menu");
    return;
  }
  ownTask(job);
}

}  // namespace

// Checks the request and takes a slot, without touching the game's weapons yet. A repeat of a
// running hand-over is dropped without a line of its own, as the running job's answer covers it.
void queueGiveWeapon(const EntityId& person, std::uint32_t weapon) {
  if (weapon == 0 || !entityExists(person) || isPerson(person) == 0) {
    reply(person, weapon, false, "no weapon or no person");
    return;
  }
  GiveJob* free = nullptr;
  for (GiveJob& job : jobs) {
    if (job.inUse && job.person == person && job.weapon == weapon) return;
    // The search goes on after a free slot is found, since a later slot may hold the same request.
    if (!free && !job.inUse) free = &job;
  }
  if (!free) {
    reply(person, weapon, false, "four hand-overs already under way");
    return;
  }
  *free = GiveJob{};
  free->person = person;
  free->weapon = weapon;
  free->inUse = 1;
  // Looked at first in the next frame: the jobs run at the frame's start, before its commands.
}

void giveJobsStep() {
  for (GiveJob& job : jobs)
    if (job.inUse) jobStep(job);
}

// Drops running jobs without answering them and makes the next job look for vise-menu again.
void resetGiveJobs() {
  for (GiveJob& job : jobs) job = GiveJob{};
  viseMenuGive = nullptr;
  viseMenuLooked = false;
}

}  // namespace corvane::plugin::game

// The spawn queue: six jobs that bring a person or a vehicle into the game at a point along one of three
// paths, the game's own create command, VeviVari's spawners or DOVU's create natives, each answered
// exactly once with "spawned" or "spawnedveh". A finished spawn is kept in place for a while (the
// placement hold and the settle slots).
#include <atomic>
#include <cstring>

#include "platform/embedded.h"
#include "plugin/game/driving.h"
#include "plugin/game/frame_work.h"
#include "plugin/game/records.h"
#include "plugin/game/script_tasks.h"
#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/checked_memory.h"
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"
#include "plugin/world/snapshot_internal.h"

namespace corvane::plugin::game {
namespace {

constexpr std::uint64_t kCreatePersonTask = 0x84fac91ed5fe7b56ull;
constexpr std::uint64_t kCreateVehicleTask = 0xe964952958def7b3ull;
constexpr std::uint64_t kPersonCommand = 0x50c400f33d4a0d55ull;
constexpr std::uint64_t kVehicleCommand = 0xb160382e3f59ff92ull;
constexpr std::uint64_t kNearbyPeople = 0x8173b594dc070a03ull;
constexpr std::uint64_t kSettleFirst = 0x12b7f8d164611ce5ull;
constexpr std::uint64_t kSettleShown = 0x294e68ab82610485ull;
constexpr std::uint64_t kSettleThird = 0x09931cbb0403bb8cull;
constexpr std::uint64_t kSettled = 0xad4630a3414e9ff6ull;
constexpr std::uint64_t kSettleVehicle = 0xfe1f80ad8d9cccdaull;
constexpr std::uint32_t kNoOutfit = 0xff0f0403u;
// How long spawnResultsStep goes on looking for the entity after VeviVari reported success without
// naming one.
constexpr std::uint64_t kVeviVariWaitMs = 4000;
constexpr std::uint64_t kCallbackWaitMs = 12000;  // Corvane.exe waits this long for the answer
// ownTaskStep tests the old count and then raises it, so 300 looks (counts 0 to 299) may find the
// task unfinished and the next one gives up.
constexpr int kOwnPathFrames = 300;
constexpr const char* kNotRun = "spawn: VeviVari didn't run it within 12 s";
constexpr int kPeopleThere = 8;

// The flags decide who works on a job in use. With veviVari set, only the callback and
// spawnResultsStep do; otherwise spawnJobsStep picks dovuStep when dovu is set, ownTaskStep when
// only pending is set, and startOwnTask when neither is. A job left with just inUse set is
// therefore one still to be started.
struct SpawnJob {
  char request[40];
  std::uint8_t vehicle, inUse, pending, veviVari;
  struct {
    std::uint32_t handle;
    std::uint8_t rest[28];  // the game may write up to 32 bytes from the handle
  } task;
  EntityId returned;
  std::int32_t frames;
  std::int32_t outcome;  // VeviVari path: 1 spawned, -1 failed, 0 not yet
  std::uint64_t model;
  Vec3 at;
  float heading;
  char reason[96];
  std::uint8_t dovu;
  std::int32_t dovuStage;
  EntityId peopleThere[kPeopleThere];
  std::int32_t peopleThereCount;
  // Shared by two paths: each DOVU stage sets its own limit here, while the VeviVari path reads 0
  // as "the wait has not begun".
  std::uint64_t deadline;
  std::uint8_t outfit[12];
  std::uint8_t outfitGiven;
  // VeviVari path: when the job was handed over, and whether it was already answered while the callback
  // still held it (the slot is freed only once the callback let go of it).
  std::uint64_t handedAt;
  std::uint8_t answeredEarly;
};

struct SettleSlot {
  EntityId entity;
  std::uint8_t vehicle;
  std::uint64_t deadline;  // 0: free
};

struct VeviVari {
  using ScriptWait = void (*)(std::uint32_t);
  using Spawner = std::int32_t (*)(std::uint64_t, const float*, float, EntityId*);
  using ScriptRegister = void (*)(void*, void (*)());
  bool bound = false;
  bool stalled = false;  // a callback never came: later spawns take DOVU's path
  ScriptWait scriptWait = nullptr;
  Spawner spawnPed = nullptr;
  Spawner spawnVehicle = nullptr;
};

// -1 nothing handed over, 0 to 5 the job the callback is to run, kRunning while the callback runs it,
// -2 the callback finished and the result waits in the job. Written in that order by both sides.
constexpr std::int32_t kRunning = -3;
// The release store of an index publishes the plain fields of that job to the other thread, and
// the store of -2 publishes the results back. Fields of a handed-over job must be written before
// the store; afterwards they belong to the callback until -2 is seen.
std::atomic<std::int32_t> pendingIndex{-1};

// A hash of 0 means the native was not found. resolved is set even then, so the names are looked
// up once and not for every job.
struct CreateNatives {
  bool resolved = false;
  std::uint64_t createPerson = 0, createVehicle = 0, requestModel = 0, modelLoaded = 0, modelDone = 0;
};

SpawnJob jobs[kSpawnJobs];
SettleSlot settleSlots[kSettleSlots];
VeviVari vevi;
CreateNatives dovu;
bool ownPathLogged = false;

// Cuts the text to fit and always ends it: a 40-byte field keeps at most 39 characters. A null
// source gives an empty string.
void copyText(char* to, std::size_t size, const char* from) {
  std::size_t n = 0;
  for (; from && from[n] != '\0' && n + 1 < size; ++n) to[n] = from[n];
  to[n] = '\0';
}

// Sends the reply without touching a slot, which is what queueSpawn needs when no slot is free and
// spawnResultsStep needs when the callback still holds the job.
void answer(const char* request, bool vehicle, bool ok, const EntityId& id, const char* why) {
  lineBegin(vehicle ? link::MessageType::SpawnedVeh : link::MessageType::Spawned);
  lineAppendKey("req");
  lineAppendString(request);
  lineAppendBoolField("ok", ok);
  lineAppendKey("id");
  if (ok) lineAppendId(id);
  else lineAppendString("");
  lineAppendKey("why");
  lineAppendString(ok ? "" : why);
  lineAppendChar('}');
  lineSend();
}

// Answers and frees the slot, so it has to be the last thing done with a job: the next queueSpawn
// may take the slot and overwrite it.
void replySpawned(SpawnJob& job, bool ok, const EntityId& id, const char* why) {
  answer(job.request, job.vehicle != 0, ok, id, why);
  job.inUse = 0;
}

// Fills out with at most kPeopleThere matches, so the caller's array must have that many entries.
// The list buffer is static and shared by all calls, so this must not run on two threads at once;
// the VeviVari callback does not call it.
int personsOfModelNear(std::uint64_t model, const Vec3& at, float radius, EntityId* out) {
  if (!usable(kNearbyPeople) || !usable(bindingRow(Binding::N6DEF2C9A).hash)) return 0;
  const EntityId player = playerPerson();
  static EntityId entries[512];
  const std::uint64_t listed = world::copyGameList(kNearbyPeople, player, true, entries, 512);
  const Vec4 point{at.x, at.y, at.z, 0.0f};
  int found = 0;
  for (std::uint64_t i = 0; i < listed && found < kPeopleThere; ++i) {
    const EntityId id = entries[i];
    if (id.isZero() || id == player) continue;
    if (!entityExists(id) || isPerson(id) == 0) continue;
    if (distance(positionOf(id), point) > radius) continue;
    if (modelOf(id) != model) continue;
    out[found++] = id;
  }
  return found;
}

bool wasThere(const SpawnJob& job, const EntityId& id) {
  for (int i = 0; i < job.peopleThereCount; ++i)
    if (job.peopleThere[i] == id) return true;
  return false;
}

// The first person of the model near the point that was not there before the create.
EntityId newPersonNear(const SpawnJob& job, float radius) {
  EntityId near[kPeopleThere];
  int count = personsOfModelNear(job.model, job.at, radius, near);
  for (int i = 0; i < count; ++i)
    if (!wasThere(job, near[i])) return near[i];
  return EntityId{};
}

// The search gets only the low 32 bits of the model key, so the full 64-bit key is compared again
// on the vehicle it returns.
EntityId vehicleAtPoint(const SpawnJob& job) {
  EntityId id = nearestVehicle(Vec4{job.at.x, job.at.y, job.at.z, 0.0f}, 6.0f, static_cast<std::uint32_t>(job.model));
  if (id.isZero() || !entityExists(id) || modelOf(id) != job.model) return EntityId{};
  return id;
}

// Common end of the three paths. hold matters for vehicles only, and only the VeviVari path passes
// false; a person is marked kept either way and also has the placement held for 3 s. The reply
// comes last because it frees the job.
void finishSpawn(SpawnJob& job, const EntityId& id, bool hold) {
  if (job.vehicle) {
    if (hold) markKept(id);
    settleSpawned(id, true);
  } else {
    rememberSpawnedPerson(id);
    markKept(id);
    setPresence(id, 1);
    settlePerson(id);
    holdPlacement(id, nowMs() + 3000);
    settleSpawned(id, false);
  }
  replySpawned(job, true, id, "");
}

// Either moves the job to the DOVU path or ends it. The reason is sent only if the native for this
// kind of entity is missing; otherwise the job restarts at stage 0 with 10 s, and spawnJobsStep
// calls dovuStep from the next pass on.
void resolveCreateNatives(SpawnJob& job, const char* reason) {
  if (!dovu.resolved) {
    dovu.resolved = true;
    dovu.createPerson = nativeHashByName("DOVU::_CREATE_PED");
    dovu.createVehicle = nativeHashByName("DOVU::_CREATE_VEHICLE");
    dovu.requestModel = nativeHashByName("STREAMING::REQUEST_MODEL");
    dovu.modelLoaded = nativeHashByName("STREAMING::HAS_MODEL_LOADED");
    dovu.modelDone = nativeHashByName("STREAMING::SET_MODEL_AS_NO_LONGER_NEEDED");
    hostLog(dovu.createPerson || dovu.createVehicle
                ? "Corvane: DOVU::_CREATE_PED / _CREATE_VEHICLE are there (used when Corvane's own spawn can't run)"
                : "Corvane: no DOVU::_CREATE_PED / _CREATE_VEHICLE in this DOVU");
  }
  if ((job.vehicle ? dovu.createVehicle : dovu.createPerson) == 0) {
    replySpawned(job, false, EntityId{}, reason);
    return;
  }
  job.dovu = 1;
  job.dovuStage = 0;
  job.pending = 1;
  job.frames = 0;
  job.peopleThereCount = 0;
  job.deadline = nowMs() + 10000;
  hostLog("Corvane: own spawn path can't run here; using DOVU's create native");
}

void modelDone(const SpawnJob& job) {
  if (dovu.modelDone) Native(dovu.modelDone).wide(job.model).run();
}

// Stage 0 asks for the entity and may repeat over many frames; stage 1 looks for it at the point,
// because the create natives return a status and no entity id. Each call does one step and
// returns, so the frame is not held up.
void dovuStep(SpawnJob& job) {
  const std::uint64_t now = nowMs();
  const Vec4 point{job.at.x, job.at.y, job.at.z, 0.0f};
  if (job.dovuStage == 0) {
    if (job.vehicle) {
      // The model is requested again each frame until it has loaded. If either streaming native is
      // missing, this wait is skipped and the create native is called directly.
      if (dovu.requestModel && dovu.modelLoaded) {
        Native(dovu.requestModel).wide(job.model).run();
        if (!Native(dovu.modelLoaded).wide(job.model).run().boolean()) {
          if (now > job.deadline) replySpawned(job, false, EntityId{}, "spawn (DOVU): the model didn't load");
          return;
        }
      }
      std::int32_t queued = Native(dovu.createVehicle).wide(job.model).pair(&point).real(job.heading).run().int32();
      // For a vehicle, 0 means try again next frame until the deadline, a negative value is a
      // final refusal, and a positive one moves on to stage 1.
      if (queued == 0) {
        if (now > job.deadline) replySpawned(job, false, EntityId{}, "spawn (DOVU): the vehicle queue stayed busy");
        return;
      }
      if (queued < 0) {
        replySpawned(job, false, EntityId{}, "spawn (DOVU): the game refused it");
        return;
      }
    } else {
      // This list must be taken before the create call. Taken later, it could already hold the new
      // person, and newPersonNear would then pass over the very one it is looking for.
      job.peopleThereCount = personsOfModelNear(job.model, job.at, 4.0f, job.peopleThere);
      std::int32_t taken = Native(dovu.createPerson).wide(job.model).pair(&point).real(job.heading).run().int32();
      if (taken != 1) {
        replySpawned(job, false, EntityId{}, "spawn (DOVU): DOVU::_CREATE_PED didn't take it");
        return;
      }
    }
    job.dovuStage = 1;
    job.deadline = now + 8000;
    return;
  }
  // The search comes before the deadline test, so an entity that shows up on the last frame still
  // counts.
  const EntityId found = job.vehicle ? vehicleAtPoint(job) : newPersonNear(job, 4.0f);
  if (!found.isZero()) {
    if (job.vehicle) modelDone(job);
    finishSpawn(job, found, true);
    return;
  }
  if (now <= job.deadline) return;
  if (job.vehicle) modelDone(job);
  replySpawned(job, false, EntityId{}, "spawn (DOVU): it didn't show up at the point");
}

// Runs once per job, since every way out answers it, moves it to the DOVU path or sets pending. It
// only creates and holds the game task; ownTaskStep reads the result in later frames.
void startOwnTask(SpawnJob& job) {
  const std::uintptr_t image = supportedGameImage();
  if (!image) {
    resolveCreateNatives(job, "spawn: the game image wasn't found");
    return;
  }
  const std::uint32_t index = resolveOwnSpawnFunction(job.vehicle ? kVehicleCommand : kPersonCommand);
  if (index == 0) {
    resolveCreateNatives(job, "spawn: no script program on DOVU's tick to create it from");
    return;
  }
  // The native takes the floats as raw bits, so they are copied and not converted. With x = 1.0
  // (0x3f800000) and y = 2.0 (0x40000000), xy becomes 0x400000003f800000: x in the low half, y in
  // the high half.
  std::uint32_t x, y, z, h;
  std::memcpy(&x, &job.at.x, 4);
  std::memcpy(&y, &job.at.y, 4);
  std::memcpy(&z, &job.at.z, 4);
  std::memcpy(&h, &job.heading, 4);
  const std::uint64_t xy = x | static_cast<std::uint64_t>(y) << 32;
  std::memset(&job.task, 0, sizeof job.task);
  std::uint64_t task = 0;
  if (job.vehicle) {
    task = Native(kCreateVehicleTask)
               .wide(job.model)
               .wide(0)
               .wide(0)
               .wide(0xffffffff00000000ull)
               .wide(xy)
               .wide(z)
               .wide(h)
               .wide(0x10100)
               .wide(0)
               .wide(0)
               .wide(0xbf80000000000000ull)
               .wide(0)
               .wide(0)
               .wide(index)
               .run()
               .uint64();
  } else {
    // The 12 outfit bytes travel as two arguments, bytes 0 to 7 in outfitA and bytes 8 to 11 in
    // outfitB. Going through the 32-bit b leaves the upper half of outfitB zero.
    std::uint64_t outfitA = 0, outfitB = kNoOutfit;
    if (job.outfitGiven) {
      std::uint32_t b = 0;
      std::memcpy(&outfitA, job.outfit, 8);
      std::memcpy(&b, job.outfit + 8, 4);
      outfitB = b;
    }
    task = Native(kCreatePersonTask)
               .wide(job.model)
               .wide(xy)
               .wide(z)
               .wide(h)
               .wide(1)
               .wide(0)
               .wide(1)
               .wide(0)
               .wide(outfitA)
               .wide(outfitB)
               .wide(1)
               .wide(0)
               .wide(0)
               .wide(index)
               .run()
               .uint64();
  }
  job.task.handle = 0;
  // The tests run from left to right and each relies on the one before. Small values and those
  // within 0x40 of the top of the address range are ruled out first, so that the 64-byte range
  // cannot wrap; only a readable task is then held.
  if (task < 0x10000 || task > ~std::uint64_t{0} - 0x40 || !isReadableRange(static_cast<std::uintptr_t>(task), 64) ||
      !holdGameTask(&job.task.handle, static_cast<std::uintptr_t>(task)) || job.task.handle == 0) {
    replySpawned(job, false, EntityId{}, "spawn: the create native gave no task to hold");
    return;
  }
  job.pending = 1;
  job.frames = 0;
}

// The task is looked up by its handle on every call instead of keeping its address. A task that is
// not found or not readable leaves state at 0, which counts as unfinished and runs into the frame
// limit.
void ownTaskStep(SpawnJob& job) {
  const std::uintptr_t task = findScriptProgram(job.task.handle);
  std::uint8_t state = 0;
  if (task >= 0x10000 && isReadableRange(task, 64)) std::memcpy(&state, reinterpret_cast<const void*>(task + 0x12), 1);
  if (state != 5) {
    if (job.frames++ < kOwnPathFrames) return;
    // The game task is given back before the answer, so that it does not stay held for good.
    releaseGameTask(&job.task.handle);
    job.pending = 0;
    replySpawned(job, false, EntityId{}, "spawn: not done after 300 frames");
    return;
  }
  std::uint64_t success = 0;
  EntityId id;
  // Both results lie within the 64 bytes checked above: the id starts at 0x28 and ends at 0x38,
  // which is 56. They are copied out before the release, because the task need not stay valid once
  // it is no longer held.
  std::memcpy(&success, reinterpret_cast<const void*>(task + 0x20), 8);
  std::memcpy(&id, reinterpret_cast<const void*>(task + 0x28), 16);
  releaseGameTask(&job.task.handle);
  job.pending = 0;
  if (success == 0) replySpawned(job, false, EntityId{}, "spawn: the game refused it");
  else if (id.isZero()) replySpawned(job, false, EntityId{}, "spawn: no entity in the task");
  else finishSpawn(job, id, true);
}

// Until it succeeds this is tried again for each request that gets here, so a VeviVari loaded
// later is still found. spawnVehicle may be missing; the callback then reports a vehicle as
// failed.
bool bindVeviVari() {
  if (vevi.bound) return true;
  auto reg = reinterpret_cast<VeviVari::ScriptRegister>(platform::loadedModuleExport("VeviVari.dll", "scriptRegister"));
  auto wait = reinterpret_cast<VeviVari::ScriptWait>(platform::loadedModuleExport("VeviVari.dll", "scriptWait"));
  auto ped = reinterpret_cast<VeviVari::Spawner>(platform::loadedModuleExport("VeviVari.dll", "spawnPed"));
  auto car = reinterpret_cast<VeviVari::Spawner>(platform::loadedModuleExport("VeviVari.dll", "spawnVehicle"));
  if (!reg || !wait || !ped) return false;
  // The pointers are stored before the registration below, since the registered function uses them
  // and runs on another thread.
  vevi.scriptWait = wait;
  vevi.spawnPed = ped;
  vevi.spawnVehicle = car;
  vevi.bound = true;
  // Only its address matters: it lies inside this module, which lets moduleHandleOf find the
  // module to register.
  static int anchor = 0;
  reg(platform::moduleHandleOf(&anchor), veviVariScriptMain);
  hostLog("Corvane: VeviVari is loaded: spawning goes through VeviVari's own spawnPed/spawnVehicle");
  return true;
}

void settleStep(const SettleSlot& slot) {
  if (slot.vehicle) Native(kSettleVehicle).id(slot.entity).integer(0).integer(0).integer(0).run();
  Native(kSettleShown).id(slot.entity).integer(0).run();
}

}  // namespace

// Runs inside VeviVari, on its own thread: it shares only the pending index and the job it names.
void veviVariScriptMain() {
  for (;;) {
    std::int32_t index = pendingIndex.load(std::memory_order_acquire);
    // The exchange claims the job. If spawnResultsStep has withdrawn it in the meantime, the index
    // is -1, the exchange fails and the job is left alone.
    if (index >= 0 && index < kSpawnJobs &&
        pendingIndex.compare_exchange_strong(index, kRunning, std::memory_order_acq_rel)) {
      SpawnJob& job = jobs[index];
      const float point[4] = {job.at.x, job.at.y, job.at.z, 0.0f};
      EntityId id;
      VeviVari::Spawner spawner = job.vehicle ? vevi.spawnVehicle : vevi.spawnPed;
      const bool ok = spawner && spawner(job.model, point, job.heading, &id) != 0;
      job.pending = 0;
      copyText(job.reason, sizeof job.reason, ok ? "" : "VeviVari's spawn failed (see VeviVari.log)");
      job.returned = ok ? id : EntityId{};
      job.outcome = ok ? 1 : -1;
      pendingIndex.store(-2, std::memory_order_release);
    }
    // Gives control back to VeviVari on every turn, with or without a job; without it the endless
    // loop would spin.
    if (vevi.scriptWait) vevi.scriptWait(0);
  }
}

void queueSpawn(const SpawnRequest& request) {
  SpawnJob* job = nullptr;
  for (SpawnJob& j : jobs)
    if (!job && !j.inUse) job = &j;
  if (!job) {
    answer(request.requestId, request.vehicle, false, EntityId{}, "spawn: too many at once");
    return;
  }
  *job = SpawnJob{};
  // The job is answered in a later frame, so it keeps its own copy of the request text.
  copyText(job->request, sizeof job->request, request.requestId);
  job->vehicle = request.vehicle ? 1 : 0;
  job->model = request.modelKey;
  job->at = request.at;
  job->heading = request.heading;
  job->inUse = 1;
  if (!request.vehicle && request.hasLook) {
    std::memcpy(job->outfit, request.look, 12);
    job->outfitGiven = 1;
  }
  // Nothing is started here. The job stays without pending, and spawnJobsStep hands it to
  // startOwnTask.
  if (supportedGameImage() && resolveOwnSpawnFunction(request.vehicle ? kVehicleCommand : kPersonCommand) != 0) {
    if (!ownPathLogged) {
      ownPathLogged = true;
      hostLog("Corvane: people and cars are spawned by Corvane's own path (VeviVari's spawner only as a fallback)");
    }
    return;
  }
  if (vevi.stalled || !bindVeviVari()) return;  // the frame's step takes DOVU's path
  // There is room for one handover at a time. Anything but -1 means a job is waiting, running or
  // not yet collected, and storing a new index over it would lose that job.
  if (pendingIndex.load(std::memory_order_acquire) != -1) {
    replySpawned(*job, false, EntityId{}, "spawn: VeviVari is busy with another one");
    return;
  }
  // Taken before the handover for the same reason as in dovuStep: once the index is stored, the
  // callback may create the person at any moment.
  if (!job->vehicle) job->peopleThereCount = personsOfModelNear(job->model, job->at, 4.0f, job->peopleThere);
  job->pending = 1;
  job->veviVari = 1;
  job->outcome = 0;
  job->handedAt = nowMs();
  pendingIndex.store(static_cast<std::int32_t>(job - jobs), std::memory_order_release);
}

void spawnJobsStep() {
  for (SpawnJob& job : jobs) {
    if (!job.inUse || job.veviVari) continue;
    if (job.dovu) dovuStep(job);
    else if (job.pending) ownTaskStep(job);
    else startOwnTask(job);
  }
}

void spawnResultsStep() {
  std::int32_t index = pendingIndex.load(std::memory_order_acquire);
  if (index >= 0 || index == kRunning) {
    // A callback that never comes: Corvane.exe stops waiting after 12 s, so the job is answered then and
    // VeviVari serves no more spawns. A job the callback already runs keeps its slot until it lets go.
    for (SpawnJob& job : jobs) {
      if (!job.inUse || !job.veviVari || job.answeredEarly || nowMs() < job.handedAt + kCallbackWaitMs) continue;
      // A failed exchange writes the current value into expected, which is how the second branch
      // learns that the callback is running the job. If the value has become -2 instead, neither
      // branch acts and the next call collects the result.
      std::int32_t expected = static_cast<std::int32_t>(&job - jobs);
      if (pendingIndex.compare_exchange_strong(expected, -1, std::memory_order_acq_rel)) {
        vevi.stalled = true;
        replySpawned(job, false, EntityId{}, kNotRun);
      } else if (expected == kRunning) {
        vevi.stalled = true;
        job.answeredEarly = 1;
        answer(job.request, job.vehicle != 0, false, EntityId{}, kNotRun);
      }
    }
    return;
  }
  if (index != -2) return;
  bool waiting = false;
  for (SpawnJob& job : jobs) {
    if (!job.inUse || !job.veviVari || job.outcome == 0) continue;
    // Corvane.exe already has its answer for this job, so the slot is freed without a second
    // reply.
    if (job.answeredEarly) {
      job.inUse = 0;
      continue;
    }
    // Without an id from VeviVari the point is searched, even after a reported failure. An entity
    // found there turns the outcome into 1 and the job ends as spawned.
    if (job.returned.isZero()) {
      EntityId found = job.vehicle ? vehicleAtPoint(job) : newPersonNear(job, 8.0f);
      if (!found.isZero()) {
        job.returned = found;
        job.outcome = 1;
      }
    }
    if (!job.returned.isZero() && job.outcome == 1) {
      finishSpawn(job, job.returned, false);
    } else if (job.returned.isZero() && job.outcome == -1) {
      replySpawned(job, false, EntityId{}, job.reason);
    } else if (job.returned.isZero()) {
      // The first look that finds nothing starts the 4 s. Until they are over the index stays at
      // -2, so queueSpawn turns away further VeviVari spawns as busy.
      if (job.deadline == 0) job.deadline = nowMs() + kVeviVariWaitMs;
      if (nowMs() < job.deadline) {
        waiting = true;
        continue;
      }
      replySpawned(job, false, EntityId{}, "VeviVari reported success but nothing showed up at the point");
    }
  }
  // The index is freed only when no job waits out its time, so that every job is looked at again.
  if (!waiting) pendingIndex.store(-1, std::memory_order_release);
}

// Makes three calls at once and then books a slot, so that settleSpawnedPass can finish the work
// within 8 s. If all slots are taken, the entity gets only the calls made here.
void settleSpawned(const EntityId& entity, bool vehicle) {
  if (entity.isZero() || !entityExists(entity)) return;
  Native(kSettleFirst).id(entity).integer(1).run();
  Native(kSettleShown).id(entity).integer(0).run();
  Native(kSettleThird).id(entity).integer(1).run();
  for (SettleSlot& slot : settleSlots) {
    if (slot.deadline != 0) continue;
    slot = SettleSlot{entity, static_cast<std::uint8_t>(vehicle ? 1 : 0), nowMs() + 8000};
    return;
  }
}

void settleSpawnedPass() {
  for (SettleSlot& slot : settleSlots) {
    if (slot.deadline == 0) continue;
    // An entity that is gone or took longer than 8 s loses its slot without the final step.
    if (nowMs() > slot.deadline || !entityExists(slot.entity)) {
      slot = SettleSlot{};
      continue;
    }
    // While kSettled answers false the slot waits for a later pass. If that native is not usable
    // there is nothing to wait for, and the final step runs on the first pass.
    if (usable(kSettled) && !Native(kSettled).id(slot.entity).run().boolean()) continue;
    settleStep(slot);
    slot = SettleSlot{};
  }
}

// The VeviVari pointers and the DOVU hashes are left as they are, so neither the registration nor
// the name lookup is repeated after a reset.
void resetSpawnJobs() {
  for (SpawnJob& job : jobs) job = SpawnJob{};
  for (SettleSlot& slot : settleSlots) slot = SettleSlot{};
  pendingIndex.store(-1);
  ownPathLogged = false;
}

}  // namespace corvane::plugin::game

// The process-loopback capture. The audio interfaces are reached through their method tables by slot,
// with our own layouts of the few records involved, so the build needs no audio SDK headers.
#include <windows.h>

#include <objbase.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/completions.h"
#include "platform/game_audio.h"

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

struct comGUID {
  std::uint32_t d1;
  std::uint16_t d2;
  std::uint16_t d3;
  std::uint8_t d4[8];
};
static_assert(sizeof(comGUID) == 16);

// The binary layout of a GUID's text form: the first 32 hexadecimal digits, anything else skipped.
comGUID mkGUID(std::string_view text) {
  std::uint8_t bytes[16] = {};
  int digits = 0;
  for (char ch : text) {
    int v = ch >= '0' && ch <= '9'   ? ch - '0'
            : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
            : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                     : -1;
    if (v < 0) continue;
    if (digits >= 32) break;
    bytes[digits / 2] = static_cast<std::uint8_t>(bytes[digits / 2] << 4 | v);
    ++digits;
  }
  comGUID g{};
  g.d1 = static_cast<std::uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  g.d2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  g.d3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) g.d4[i] = bytes[8 + i];
  return g;
}

bool sameGUID(const comGUID& a, const comGUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const comGUID kIIDUnknown = mkGUID("{00000000-0000-0000-C000-000000000046}");
const comGUID kIIDAgile = mkGUID("{94EA2B94-E9CC-49E0-C0FF-EE64CA8F5B90}");
const comGUID kIIDCompletion = mkGUID("{41D949AB-9862-444A-80F6-C261334DA5EB}");
const comGUID kIIDAudioClient = mkGUID("{1CB9AD4C-DBFA-4C32-B178-C2F568A703B2}");
const comGUID kIIDCaptureClient = mkGUID("{C8ADBD64-E71E-48A0-A4DE-185C395CD317}");

constexpr long kOK = 0;
constexpr long kNoInterface = static_cast<long>(0x80004002);

// Calls a COM method by its slot in the object's method table, the object first.
template <class... Args>
long comCall(void* object, int slot, Args... args) {
  using Method = long(__stdcall*)(void*, Args...);
  void** table = *static_cast<void***>(object);
  return reinterpret_cast<Method>(table[slot])(object, args...);
}
void release(void* object) {
  if (object) comCall(object, 2);
}

// Method slots (after QueryInterface, AddRef and Release).
enum : int {
  kGetActivateResult = 3,
  kInitialize = 3,
  kStart = 10,
  kStop = 11,
  kSetEventHandle = 13,
  kGetService = 14,
  kGetBuffer = 3,
  kReleaseBuffer = 4,
  kGetNextPacketSize = 5,
};

// The activations in flight. Each activation has a completion handler of its own that carries its
// ticket: a handler whose activation was given up on may still be called later, and its report must not
// be taken for the next activation's.
Completions& activations() {
  static Completions calls;
  return calls;
}

// The completion handler of one activation: a method table, a reference count (the system holds the
// handler until it has reported) and the activation's ticket. Being agile it may be called on any thread.
struct activateHandler {
  const void* const* table;
  std::atomic<unsigned long> references;
  std::uint64_t ticket;
};

long __stdcall handlerQuery(void* self, const comGUID* iid, void** out) {
  if (!out) return static_cast<long>(0x80004003);
  if (iid && (sameGUID(*iid, kIIDUnknown) || sameGUID(*iid, kIIDAgile) || sameGUID(*iid, kIIDCompletion))) {
    *out = self;
    return kOK;
  }
  *out = nullptr;
  return kNoInterface;
}
unsigned long __stdcall handlerAddRef(void* self) { return ++static_cast<activateHandler*>(self)->references; }
unsigned long __stdcall handlerRelease(void* self) {
  auto* handler = static_cast<activateHandler*>(self);
  unsigned long left = --handler->references;
  if (left == 0) delete handler;
  return left;
}
long __stdcall handlerCompleted(void* self, void* operation) {
  activations().complete(static_cast<activateHandler*>(self)->ticket, operation);
  return kOK;
}

const void* const kHandlerTable[4] = {
    reinterpret_cast<const void*>(&handlerQuery), reinterpret_cast<const void*>(&handlerAddRef),
    reinterpret_cast<const void*>(&handlerRelease), reinterpret_cast<const void*>(&handlerCompleted)};

#pragma pack(push, 1)
struct waveFormat {
  std::uint16_t formatTag, channels;
  std::uint32_t samplesPerSec, avgBytesPerSec;
  std::uint16_t blockAlign, bitsPerSample, extraSize;
};
#pragma pack(pop)
static_assert(sizeof(waveFormat) == 18);

struct activationParams {
  std::int32_t type;  // process loopback: 1
  std::uint32_t processId;
  std::int32_t mode;  // include the target's process tree: 0
};
static_assert(sizeof(activationParams) == 12);

struct blobVariant {
  std::uint16_t vt;  // VT_BLOB: 65
  std::uint16_t reserved[3];
  std::uint32_t size;
  void* data;
};
static_assert(offsetof(blobVariant, size) == 8 && offsetof(blobVariant, data) == 16 && sizeof(blobVariant) == 24);

using ActivateFn = long(__stdcall*)(const wchar_t* path, const comGUID* iid, blobVariant* params, void* handler,
                                    void** operation);

std::string failed(std::string_view what, long code) {
  char text[160];
  std::snprintf(text, sizeof text, "%.*s failed (0x%08X)", static_cast<int>(what.size()), what.data(),
                static_cast<unsigned>(code));
  return text;
}

class LoopbackAudio final : public GameAudio {
 public:
  ~LoopbackAudio() override {
    if (started_) comCall(client_, kStop);
    release(capture_);
    if (event_) CloseHandle(event_);
    release(client_);
    release(operation_);
    if (comReady_) CoUninitialize();
  }
  int rate() const override { return static_cast<int>(format_.samplesPerSec); }
  int channels() const override { return format_.channels == 0 ? 1 : format_.channels; }

  Result<void> drain(std::vector<float>& mono) override {
    for (;;) {
      std::uint32_t frames = 0;
      if (comCall(capture_, kGetNextPacketSize, &frames) < 0 || frames == 0) return {};
      unsigned char* data = nullptr;
      std::uint32_t got = 0;
      unsigned long flags = 0;
      if (long hr = comCall(capture_, kGetBuffer, &data, &got, &flags, static_cast<std::uint64_t*>(nullptr),
                            static_cast<std::uint64_t*>(nullptr));
          hr < 0)
        return fail(failed("GetBuffer", hr), static_cast<int>(hr));
      const int ch = channels();
      const bool silent = (flags & 0x2) != 0 || data == nullptr;
      const auto* samples = reinterpret_cast<const std::int16_t*>(data);
      for (std::uint32_t f = 0; f < got; ++f) {
        if (silent) {
          mono.push_back(0.0f);
          continue;
        }
        float sum = 0;
        for (int c = 0; c < ch; ++c) sum += static_cast<float>(samples[f * ch + c]) / 32768.0f;
        mono.push_back(sum / static_cast<float>(ch));
      }
      comCall(capture_, kReleaseBuffer, got);
    }
  }

  Result<void> open(std::int64_t pid) {
    comReady_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    HMODULE mmdev = LoadLibraryW(L"mmdevapi.dll");
    auto activate = mmdev ? reinterpret_cast<ActivateFn>(
                                reinterpret_cast<void*>(GetProcAddress(mmdev, "ActivateAudioInterfaceAsync")))
                          : nullptr;
    if (!activate) return fail("recording only the game's audio needs Windows 10 version 2004 or newer");

    activationParams params{1, static_cast<std::uint32_t>(pid), 0};
    blobVariant variant{65, {0, 0, 0}, sizeof params, &params};
    const std::uint64_t ticket = activations().begin();
    auto* handler = new activateHandler{kHandlerTable, 1, ticket};
    long hr = activate(L"VAD\\Process_Loopback", &kIIDAudioClient, &variant, handler, &operation_);
    handlerRelease(handler);  // the system keeps its own reference until it has reported
    if (hr < 0) {
      (void)activations().await(ticket, 0ms);
      return fail(failed("ActivateAudioInterfaceAsync (game audio only)", hr), static_cast<int>(hr));
    }
    if (!activations().await(ticket, 5000ms))
      return fail("Windows didn't open the game's audio stream (needs Windows 10 version 2004 or newer)");
    long result = 0;
    void* unknown = nullptr;
    hr = comCall(operation_, kGetActivateResult, &result, &unknown);
    if (hr < 0 || result < 0 || !unknown) {
      release(unknown);
      return fail(failed("activating the game's audio stream", hr < 0 ? hr : result < 0 ? result : kNoInterface));
    }
    client_ = unknown;

    format_ = waveFormat{1, 2, 48000, 192000, 4, 16, 0};
    if (long h = comCall(client_, kInitialize, 0, 0x88060000ul, static_cast<std::int64_t>(2'000'000),
                         static_cast<std::int64_t>(0), &format_, static_cast<const comGUID*>(nullptr));
        h < 0)
      return fail(failed("IAudioClient.Initialize (game audio)", h), static_cast<int>(h));
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event_) comCall(client_, kSetEventHandle, event_);
    if (long h = comCall(client_, kGetService, &kIIDCaptureClient, &capture_); h < 0 || !capture_)
      return fail(failed("GetService(IAudioCaptureClient)", h), static_cast<int>(h));
    if (long h = comCall(client_, kStart); h < 0) return fail(failed("IAudioClient.Start", h), static_cast<int>(h));
    started_ = true;
    return {};
  }

 private:
  bool comReady_ = false;
  bool started_ = false;
  void* operation_ = nullptr;
  void* client_ = nullptr;
  void* capture_ = nullptr;
  HANDLE event_ = nullptr;
  waveFormat format_{};
};

}  // namespace

Result<std::unique_ptr<GameAudio>> openGameAudio(std::int64_t pid) {
  auto audio = std::make_unique<LoopbackAudio>();
  TRY(audio->open(pid));
  return std::unique_ptr<GameAudio>(std::move(audio));
}

}  // namespace corvane::platform

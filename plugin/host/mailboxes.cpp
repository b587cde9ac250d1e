#include "plugin/host/mailboxes.h"

#include <atomic>

namespace corvane::plugin {
namespace {

// The scripts find the blocks by the addresses written into them and check the magic first.
alignas(16) AppsMailbox apps{
    {'C', 'V', 'A', 'P', 'P', 'S', '1', '\0'}, 0, 0, 0, 0, 0, 0, {}, {}, 0, 0, 0, 0, {}, {}, {}};
alignas(16) UiMailbox ui{{'C', 'V', 'U', 'I', 'M', 'B', '1', '\0'}, 0, 0, {}};
bool uiReady = false;

}  // namespace

AppsMailbox& appsMailbox() { return apps; }
UiMailbox& uiMailbox() { return ui; }

void raiseSequence(std::uint32_t& sequence) { publishSequence(sequence, sequence + 1); }

void publishSequence(std::uint32_t& sequence, std::uint32_t value) {
  std::atomic_ref<std::uint32_t>(sequence).store(value, std::memory_order_release);
}

bool gameUiReady() { return uiReady; }
void setGameUiReady(bool ready) { uiReady = ready; }

}  // namespace corvane::plugin

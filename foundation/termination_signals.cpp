#include "foundation/termination_signals.hpp"

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace suite {
namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The temporary files held. A place is free, being filled, or held; the handler reads only held
// places, whose path is complete.
enum SlotState : int { kFree, kFilling, kHeld };
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the state");

constexpr size_t kSlots = 8;  // output files written at once by one process
std::array<Slot, kSlots> slots;

extern "C" void onTerminationSignal(int signal) {
  // The handler was reset to the default action on entry and the signal is not blocked in it,
  // so raise ends the process at once.
  removePendingFiles();
  ::raise(signal);
}

sigset_t terminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kTerminationSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

void removePendingFiles() {
  for (Slot& slot : slots)
    if (slot.state.load(std::memory_order_acquire) == kHeld) ::unlink(slot.path);
}

void removePendingFilesOnTermination() {
  for (int signal : kTerminationSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(signal, &action, nullptr);
  }
}

void PendingFile::hold(const std::string& path) {
  release();
  if (path.size() >= PATH_MAX) return;
  for (size_t i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].state.store(kHeld, std::memory_order_release);
    slot_ = static_cast<int>(i);
    return;
  }
}

void PendingFile::release() {
  if (slot_ >= 0) slots[static_cast<size_t>(slot_)].state.store(kFree, std::memory_order_release);
  slot_ = -1;
}

TerminationSignalsDeferred::TerminationSignalsDeferred() {
  const sigset_t deferred = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &deferred, &previous_);
}

TerminationSignalsDeferred::~TerminationSignalsDeferred() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace suite

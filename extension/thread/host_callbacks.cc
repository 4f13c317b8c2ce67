#include "extension/thread/host_callbacks.h"

#include <atomic>

namespace nbase {

namespace {

std::atomic<int> g_running{0};
std::atomic<uint64_t> g_ended{0};

}  // namespace

HostCallbackMark::HostCallbackMark() { g_running.fetch_add(1); }

HostCallbackMark::~HostCallbackMark() {
  // Counted as ended before it stops running: a reader that sees none
  // running has seen every end before it.
  g_ended.fetch_add(1);
  g_running.fetch_sub(1);
}

uint64_t HostCallbacksEnded() { return g_ended.load(); }

int HostCallbacksRunningNow() { return g_running.load(); }

bool HostCallbacksHeldSince(uint64_t ended_before) {
  return g_running.load() != 0 && g_ended.load() == ended_before;
}

}  // namespace nbase

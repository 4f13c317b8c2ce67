/*
 * Counts live heap bytes by putting wrappers over the C library's allocator, and reads resident
 * sizes from /proc. The wrappers feed a running total and a high-water mark; starting a window
 * sets the mark back to the total, and the peak is their later difference. The state is
 * process-wide, so a new window replaces the last. The counting helpers run inside malloc and must
 * not allocate.
 */
#include "bench/yub_transfer/process_memory.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <atomic>
#include <cstddef>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BENCH_COUNTS_HEAP 0
#else
#define BENCH_COUNTS_HEAP 1
#endif

namespace bench_transfer {
namespace {

std::atomic<int64_t> g_held{0};
std::atomic<int64_t> g_peak{0};
std::atomic<int64_t> g_window_start{0};
// Stays -1 unless the kernel's peak was reset, which makes the resident result -1 too.
int64_t g_resident_start = -1;

[[maybe_unused]] void Took(void* block) {
  if (!block)
    return;
  // The usable size, not the requested one, is counted because free can look up the same figure
  // from the pointer alone.
  const int64_t size = static_cast<int64_t>(malloc_usable_size(block));
  const int64_t now = g_held.fetch_add(size, std::memory_order_relaxed) + size;
  int64_t seen = g_peak.load(std::memory_order_relaxed);
  // A failed exchange reloads seen: with now 900 and seen 800, another thread's 950 ends the loop.
  while (now > seen && !g_peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

// Must run before the block is released, while its size can still be read.
[[maybe_unused]] void Gave(void* block) {
  if (block)
    g_held.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
}

// "VmRSS" or "VmHWM" of /proc/self/status, in bytes; -1 when unreadable.
int64_t StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel reports kB, so "VmRSS: 2048 kB" gives 2097152.
    if (line.compare(0, key.size() + 1, key + ":") == 0)
      return std::stoll(line.substr(key.size() + 1)) * 1024;
  }
  return -1;
}

}  // namespace

bool HeapCountingAvailable() { return BENCH_COUNTS_HEAP != 0; }

void StartMemoryWindow() {
  const int64_t now = g_held.load(std::memory_order_relaxed);
  g_window_start.store(now, std::memory_order_relaxed);
  g_peak.store(now, std::memory_order_relaxed);
  // "5" resets the kernel's peak resident size to the current one.
  const int clear = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  const bool reset = clear >= 0 && write(clear, "5", 1) == 1;
  if (clear >= 0)
    close(clear);
  // Read after the reset, so start and peak refer to the same moment.
  g_resident_start = reset ? StatusBytes("VmRSS") : -1;
  if (!reset)
    std::fprintf(stderr, "resident peak not reset: %s\n", std::strerror(errno));
}

int64_t HeapPeakInWindow() {
  if (!HeapCountingAvailable())
    return -1;
  return g_peak.load(std::memory_order_relaxed) - g_window_start.load(std::memory_order_relaxed);
}

int64_t ResidentPeakInWindow() {
  const int64_t peak = StatusBytes("VmHWM");
  return g_resident_start < 0 || peak < 0 ? -1 : peak - g_resident_start;
}

}  // namespace bench_transfer

#if BENCH_COUNTS_HEAP
// The C library's own entry points, which these count around.
extern "C" {
// Calling malloc from its own wrapper would recurse; these names reach the real allocator.
void* __libc_malloc(size_t size);
void __libc_free(void* block);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
  void* block = __libc_malloc(size);
  bench_transfer::Took(block);
  return block;
}

void free(void* block) {
  bench_transfer::Gave(block);
  __libc_free(block);
}

void* calloc(size_t count, size_t size) {
  void* block = __libc_calloc(count, size);
  bench_transfer::Took(block);
  return block;
}

void* realloc(void* block, size_t size) {
  // Taken first, since the old block may be gone after the call.
  const size_t before = block ? malloc_usable_size(block) : 0;
  void* moved = __libc_realloc(block, size);
  if (!moved && size != 0)
    return moved;  // the old block stays, still counted
  // Subtracting before adding keeps the peak from counting both blocks: growing 100 to 150 with
  // 1000 held records 1050, not 1150. A size of zero that returns null only subtracts.
  bench_transfer::g_held.fetch_sub(static_cast<int64_t>(before), std::memory_order_relaxed);
  bench_transfer::Took(moved);
  return moved;
}

void* memalign(size_t alignment, size_t size) {
  void* block = __libc_memalign(alignment, size);
  bench_transfer::Took(block);
  return block;
}

// Goes through memalign, so the block is counted once.
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  void* block = memalign(alignment, size);
  if (!block)
    return 12;  // ENOMEM
  *out = block;
  return 0;
}

void* valloc(size_t size) { return memalign(4096, size); }
// Rounds up to whole 4096-byte pages: 5000 becomes 8192.
void* pvalloc(size_t size) { return memalign(4096, (size + 4095) & ~static_cast<size_t>(4095)); }
}
#endif

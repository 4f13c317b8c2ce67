// What the process holds while a transfer runs, for bench_transfer's memory
// case: heap bytes (every malloc of the process, so also libcurl's and
// OpenSSL's; operator new goes through malloc) counted by this program's own
// malloc entry points over the C library's, and resident pages as the kernel
// counts them. The object store runs in another process, so both are the
// library's own use. Heap counting is off under a sanitizer, whose run-time
// owns malloc.
#ifndef BENCH_YUB_TRANSFER_PROCESS_MEMORY_H_
#define BENCH_YUB_TRANSFER_PROCESS_MEMORY_H_

#include <cstdint>

namespace bench_transfer {

bool HeapCountingAvailable();

// Starts a window: its peaks count from what the process holds now.
void StartMemoryWindow();
// Most heap bytes held above the window's start; -1 when not counted.
int64_t HeapPeakInWindow();
// Most resident bytes above the window's start (the kernel's peak, reset at
// the window's start); -1 when the kernel does not offer the reset.
int64_t ResidentPeakInWindow();

}  // namespace bench_transfer

#endif  // BENCH_YUB_TRANSFER_PROCESS_MEMORY_H_

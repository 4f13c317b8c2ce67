#include "extension/thread/thread_warm_up.h"

#include <alloca.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace nbase {

namespace {

// Pieces well under the size from which malloc serves a block from a
// mapping of its own, so that they come from the thread's arena.
constexpr size_t kHeapPieceBytes = 32 * 1024;

size_t PageSize() {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<size_t>(size) : 4096;
}

void TouchPages(volatile char* bytes, size_t size, size_t page) {
  for (size_t offset = 0; offset < size; offset += page)
    bytes[offset] = 0;
  bytes[size - 1] = 0;
}

// The area is taken below this function's own frame, so the pages touched
// are the ones that calls under the caller's frame will use; an alloca
// stays on the thread's stack also where a sanitizer moves fixed arrays
// elsewhere, and volatile keeps the writes.
__attribute__((noinline)) void TouchStack(size_t page) {
  TouchPages(static_cast<volatile char*>(alloca(kWarmStackBytes)), kWarmStackBytes, page);
}

// All pieces are held before any is freed, so that they lie one after the
// other at the arena's end, and freed they join the arena's free space.
void TouchHeap(size_t bytes, size_t page) {
  std::vector<void*> pieces;
  pieces.reserve(bytes / kHeapPieceBytes);
  for (size_t taken = 0; taken + kHeapPieceBytes <= bytes; taken += kHeapPieceBytes) {
    void* piece = malloc(kHeapPieceBytes);
    if (!piece)
      break;
    TouchPages(static_cast<volatile char*>(piece), kHeapPieceBytes, page);
    pieces.push_back(piece);
  }
  for (void* piece : pieces)
    free(piece);
}

}  // namespace

void WarmCurrentThread(size_t heap_bytes) {
  const size_t page = PageSize();
  TouchStack(page);
  TouchHeap(heap_bytes, page);
}

}  // namespace nbase

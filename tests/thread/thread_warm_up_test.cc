// Threads that the library makes by number start with the stack pages their
// first tasks use already in place.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "extension/thread/thread_warm_up.h"
#include "thread_test_util.h"

namespace {

constexpr size_t kPagesChecked = 8;  // half of what the warm-up touches

// How many of the kPagesChecked stack pages right below the calling frame
// are not in memory (a first touch of each would fault).
__attribute__((noinline)) size_t MissingStackPagesBelowHere() {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) & ~(page - 1);
  const uintptr_t low = here - kPagesChecked * page;
  std::vector<unsigned char> resident(kPagesChecked);
  if (mincore(reinterpret_cast<void*>(low), kPagesChecked * page, resident.data()) != 0)
    return kPagesChecked;
  size_t missing = 0;
  for (const unsigned char flags : resident)
    missing += (flags & 1) ? 0 : 1;
  return missing;
}

static_assert(kPagesChecked * 4096 <= nbase::kWarmStackBytes / 2, "checks only what the warm-up surely reached");

TEST(ThreadWarmUp, WarmedThreadFindsItsStackPagesInPlace) {
  size_t missing = kPagesChecked;
  std::thread([&missing] {
    nbase::WarmCurrentThread();
    missing = MissingStackPagesBelowHere();
  }).join();
  EXPECT_EQ(missing, 0u);
}

TEST(ThreadWarmUp, NumberedThreadIsWarmBeforeItsFirstTask) {
  std::unique_ptr<nbase::FrameworkThread> thread = thread_test::StartNumberedThread(9401, "warm-up test");
  ASSERT_TRUE(thread);
  size_t missing = kPagesChecked;
  thread->task_runner()->PostTask(FROM_HERE, [&missing] { missing = MissingStackPagesBelowHere(); });
  thread_test::Flush(thread->task_runner());
  EXPECT_EQ(missing, 0u);
}

}  // namespace

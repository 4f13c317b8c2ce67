/*
 * Verifies that DCHECK_ON_THREAD stays silent on the expected numbered thread and otherwise aborts
 * with a message naming both threads, the check's own location and the place the running task was
 * posted from. The table of posting forms feeds both the passing test and the death test through
 * RunPostedCheck, which differ only in the target thread. The last test reads the posted-from
 * location directly from the message loop, without a failing check.
 */
#include "extension/thread/thread_checker.h"

#include <string>

#include <gtest/gtest.h>

#include "base/message_loop/message_loop.h"
#include "extension/thread/post_task.h"
#include "thread_test_util.h"

namespace {

using nbase::ThreadManager;
using thread_test::Flush;
using thread_test::StartNumberedThread;

constexpr int64_t kChecked = 102;
constexpr int64_t kOther = 103;

// Posts, through each posting form, a task that must run on kChecked; the
// post and the check share one line, whose number the failure must name.
constexpr int kManagerPostLine = __LINE__ + 2;
void PostThroughTheManager(int64_t target) {
  (void)ThreadManager::PostTask(target, [] { DCHECK_ON_THREAD(kChecked); });
}
// The + 2 reaches the posting line only while constant, function header and body sit on three
// consecutive lines. Anything inserted between them, even a comment, makes the line number
// expected by the death test wrong.
constexpr int kExtensionPostLine = __LINE__ + 2;
void PostThroughTheFreeFunction(int64_t target) {
  (void)base::extension::PostTask(target, [] { DCHECK_ON_THREAD(kChecked); });
}
constexpr int kExplicitPostLine = __LINE__ + 2;
void PostWithAnExplicitLocation(int64_t target) {
  (void)ThreadManager::PostTask(target, [] { DCHECK_ON_THREAD(kChecked); }, FROM_HERE);
}

// poster must match the function's real name, because the death test looks for it in the abort
// message.
struct PostCase {
  const char* name;
  void (*post)(int64_t target);
  const char* poster;
  int line;
};
const PostCase kPostCases[] = {
    {"manager", &PostThroughTheManager, "PostThroughTheManager", kManagerPostLine},
    {"free function", &PostThroughTheFreeFunction, "PostThroughTheFreeFunction", kExtensionPostLine},
    {"explicit FROM_HERE", &PostWithAnExplicitLocation, "PostWithAnExplicitLocation", kExplicitPostLine},
};

// Starts both numbered threads, posts the case's task to target and waits
// for it: a check that does not fail lets this return.
void RunPostedCheck(const PostCase& c, int64_t target) {
  auto checked = StartNumberedThread(kChecked, "checked");
  auto other = StartNumberedThread(kOther, "other");
  if (!checked || !other) return;
  c.post(target);
  // Only one of the two threads received the task; flushing both covers either target.
  Flush(checked->task_runner());
  Flush(other->task_runner());
}

TEST(ThreadChecker, PassesOnTheNamedThreadWhicheverWayTheTaskWasPosted) {
  for (const PostCase& c : kPostCases) {
    SCOPED_TRACE(c.name);
    RunPostedCheck(c, kChecked);
  }
}

TEST(ThreadCheckerDeathTest, WrongThreadAbortsNamingBothThreadsTheCheckAndThePoster) {
#if !ZORVANE_DCHECK_IS_ON
  GTEST_SKIP() << "thread checks are compiled out in this build";
#endif
  // The threadsafe style runs the binary again for the death statement, so the numbered threads
  // start inside the child instead of being lost in a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const PostCase& c : kPostCases) {
    SCOPED_TRACE(c.name);
    const std::string line = std::to_string(c.line);
    const std::string expected = "running on thread 103, expected thread 102, at .*thread_checker_test\\.cc:" +
                                 line + "; the running task was posted from " + c.poster +
                                 "@.*thread_checker_test\\.cc:" + line;
    EXPECT_DEATH(RunPostedCheck(c, kOther), expected);
  }
}

TEST(ThreadCheckerDeathTest, ThreadWithoutANumberFailsOutsideAnyTask) {
#if !ZORVANE_DCHECK_IS_ON
  GTEST_SKIP() << "thread checks are compiled out in this build";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The test's own thread has no number, hence -1, and runs no posted task, hence the Unknown
  // location.
  EXPECT_DEATH(DCHECK_ON_THREAD(kChecked),
               "running on thread -1, expected thread 102, .*posted from Unknown@Unknown:-1");
}

TEST(MessageLoopRunningTask, KnowsWhereTheRunningTaskWasPostedFromOnlyWhileItRuns) {
  auto thread = StartNumberedThread(kOther, "other");
  ASSERT_TRUE(thread);
  tracked_objects::Location seen;
  const tracked_objects::Location posted = FROM_HERE;
  ASSERT_TRUE(thread->task_runner()->PostTask(
      posted, [&seen] { seen = base::MessageLoop::CurrentTaskPostedFrom(); }));
  Flush(thread->task_runner());
  EXPECT_EQ(seen.ToString(), posted.ToString());
  // No task is running on this thread, so the default location with line -1 comes back.
  EXPECT_EQ(base::MessageLoop::CurrentTaskPostedFrom().line_number(), -1);
}

}  // namespace

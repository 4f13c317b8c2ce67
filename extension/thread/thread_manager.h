// The process-wide table of numbered threads and the ways to post work to them.
#ifndef EXTENSION_THREAD_THREAD_MANAGER_H_
#define EXTENSION_THREAD_THREAD_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "base/location.h"
#include "base/single_thread_task_runner.h"
#include "base/synchronization/lock.h"
#include "base/threading/platform_thread.h"
#include "base/time/time.h"
#include "extension/memory/singleton.h"
#include "extension/thread/framework_thread.h"
#include "zorvane_export.h"

namespace nbase {

using StdClosure = std::function<void()>;

// Maps managed thread ids (their low 32 bits) to running framework threads.
// Any thread may read it; threads change their own entries from their own hooks.
class ZORVANE_EXPORT ThreadMap {
 public:
  // Registers the calling framework thread under id: false for a negative id,
  // a thread that is not a framework thread, or an id another thread holds.
  [[nodiscard]] bool RegisterThread(int64_t self_id);
  // Undoes one registration of the calling thread; the last one removes every
  // entry the thread holds. False when it holds none.
  [[nodiscard]] bool UnregisterThread();
  // Removes whatever entries the calling thread still holds.
  void ForgetCurrentThread();
  int64_t QueryThreadId(const FrameworkThread* thread);
  // The runner of the thread registered under id, or null.
  scoped_refptr<base::SingleThreadTaskRunner> task_runner(int64_t id);
  // The same, from a cache private to the calling thread that is dropped
  // whenever the table changes: posting by id then costs no shared lock and no
  // shared reference count. A post racing with a change lands on the runner
  // the id had just before it, which refuses once its loop is gone. The
  // pointer is valid until the calling thread's next call.
  base::SingleThreadTaskRunner* CachedTaskRunner(int64_t id);
  FrameworkThread* InternalQueryThread(int64_t id);
  // Whether the calling thread holds a registration.
  bool AquireAccess();
  // Whether the calling thread is registered under id; reads only the calling
  // thread's own record, so it takes no lock.
  bool IsCurrentThread(int64_t id) const;

 private:
  static int32_t Key(int64_t id) { return static_cast<int32_t>(static_cast<uint32_t>(id)); }

  base::Lock lock_;
  std::map<int32_t, FrameworkThread*> threads_;
  // Bumped under lock_ by every change of threads_.
  std::atomic<uint64_t> generation_{0};
};

// One per process, in zorvane, never destroyed; every function is static and
// may be called from any thread. Posting never holds the table's lock.
class ZORVANE_EXPORT ThreadManager : public Singleton<ThreadManager, true> {
 public:
  using Location = tracked_objects::Location;

  ~ThreadManager() override;

  [[nodiscard]] static bool RegisterThread(int64_t self_id);
  [[nodiscard]] static bool UnregisterThread();
  // The calling thread's framework thread while it holds a registration, else null.
  static FrameworkThread* CurrentThread();
  // Whether the calling thread is registered under identifier.
  static bool IsCurrentThread(int64_t identifier);
  // The id thread is registered under; -1 when it is not, and whenever the
  // calling thread itself holds no registration.
  static int64_t QueryThreadId(const FrameworkThread* thread);

  // Posting. The forms with an id return false, and drop the task, when no
  // running thread holds the id; the forms without one post to the calling
  // thread's loop and return false when it has none. An empty task is refused.
  // The task is taken by value and moved on to the loop: a task posted as a
  // temporary reaches the other thread without a copy of what it carries.
  // from_here, the caller's own location unless given, travels with the task
  // so that a failed thread check can name who posted the running task.
  static bool PostTask(StdClosure task, const Location& from_here = Location::Current());
  static bool PostTask(int64_t identifier, StdClosure task,
                       const Location& from_here = Location::Current());
  static bool PostDelayedTask(StdClosure task, base::TimeDelta delay,
                              const Location& from_here = Location::Current());
  static bool PostDelayedTask(int64_t identifier, StdClosure task, base::TimeDelta delay,
                              const Location& from_here = Location::Current());
  // Loops never nest, so these are the same as the ordinary forms.
  static bool PostNonNestableTask(StdClosure task, const Location& from_here = Location::Current());
  static bool PostNonNestableTask(int64_t identifier, StdClosure task,
                                  const Location& from_here = Location::Current());
  static bool PostNonNestableDelayedTask(StdClosure task, base::TimeDelta delay,
                                         const Location& from_here = Location::Current());
  static bool PostNonNestableDelayedTask(int64_t identifier, StdClosure task, base::TimeDelta delay,
                                         const Location& from_here = Location::Current());
  // task on thread identifier, then reply on the calling thread's loop; false,
  // with nothing posted, when either is missing.
  static bool PostTaskAndReply(int64_t identifier, const StdClosure& task, const StdClosure& reply,
                               const Location& from_here = Location::Current());
  // Runs task on the calling thread's loop (else the global timer thread) and
  // posts timeout_task there after delay, voided once task has returned; so
  // timeout_task only runs if task is still running then. False when no runner exists.
  static bool PostTimerTask(const StdClosure& task, const StdClosure& timeout_task,
                            base::TimeDelta delay, const Location& from_here = Location::Current());

  // The "global_timer_thread", made and started on first use and kept alive by
  // the callers' references only; empty when it cannot start.
  static std::shared_ptr<FrameworkThread> GlobalTimerThreadRef();
  static void SetGlobalTimerThread(std::weak_ptr<FrameworkThread> thread);
  static scoped_refptr<base::SingleThreadTaskRunner> GlobalTimerTaskRunner();
  static base::PlatformThreadId GlobalTimerThreadID();
  // Nothing to do: kept for the libraries' shut-down sequence.
  static void Cleanup();

  static ThreadManager* GetInstance();

 private:
  friend class FrameworkThread;
  ThreadManager();
  static void ForgetCurrentThread();
  // Calls post with the runner of identifier; false when there is none.
  template <class Post>
  static bool PostById(int64_t identifier, const Post& post);

  const std::unique_ptr<ThreadMap> threads_;
  std::mutex global_timer_mutex_;
  std::weak_ptr<FrameworkThread> global_timer_thread_;
};

}  // namespace nbase

#endif  // EXTENSION_THREAD_THREAD_MANAGER_H_

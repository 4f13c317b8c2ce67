/*
 * Maps numeric ids to framework threads and posts tasks to them by id. ThreadMap keeps the shared
 * table under lock_, while each thread's own record lists the keys it registered and counts its
 * open registrations. A post by id finds its runner through a per-thread cache that is dropped
 * when the table's generation changes, so repeated posts to one id need not take the table's lock.
 * A thread needs its record before it can register, and must give up its keys before that record
 * is freed.
 */
#include "extension/thread/thread_manager.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/threading/thread_task_runner_handle.h"
#include "extension/callback/weak_callback.h"

namespace nbase {

namespace {

// Runners looked up by id on this thread, valid while the table's generation is unchanged.
struct RunnerCache {
  uint64_t generation = ~uint64_t{0};
  std::vector<std::pair<int32_t, scoped_refptr<base::SingleThreadTaskRunner>>> entries;
  // Set while this thread posts through a cached runner: a refused task's
  // destructor that posts again must not clear the cache under that post.
  bool posting = false;
  ~RunnerCache();
};
thread_local RunnerCache t_runner_cache;
// Set once this thread's cache is destroyed (its thread-locals end before a
// process's exit handlers run, which may still post): plain, so it outlives
// the cache, and a post then looks its runner up without caching it.
thread_local bool t_runner_cache_gone = false;
RunnerCache::~RunnerCache() { t_runner_cache_gone = true; }

// An empty task is refused here, since running it later would throw std::bad_function_call on the
// target thread.
bool PostToRunner(base::SingleThreadTaskRunner* runner,
                  const tracked_objects::Location& from, StdClosure task,
                  base::TimeDelta delay) {
  if (!runner || !task) return false;
  return runner->PostDelayedTask(from, std::move(task), delay);
}

}  // namespace

// Fails for a negative id, a thread without a record, or a key another thread holds. Repeats are
// counted: registering 5 and then 7 leaves managed at 2, managed_thread_id at 7 and both keys in
// the table.
bool ThreadMap::RegisterThread(int64_t self_id) {
  if (self_id < 0) return false;
  FrameworkThreadTlsData* tls = FrameworkThread::GetTlsData();
  if (!tls) return false;
  const int32_t key = Key(self_id);
  {
    base::AutoLock hold(lock_);
    auto inserted = threads_.emplace(key, tls->self);
    // emplace leaves an existing entry alone, so a key this thread already holds passes and only
    // adds to the count.
    if (!inserted.second && inserted.first->second != tls->self) return false;
    if (inserted.second) generation_.fetch_add(1, std::memory_order_release);
  }
  ++tls->managed;
  tls->managed_thread_id = self_id;
  if (std::find(tls->registered_keys.begin(), tls->registered_keys.end(), key) ==
      tls->registered_keys.end()) {
    tls->registered_keys.push_back(key);
  }
  return true;
}

// Releases no key until the count reaches zero, then all at once. After registering 5 and 7, the
// first call leaves both reachable and the second removes both.
bool ThreadMap::UnregisterThread() {
  FrameworkThreadTlsData* tls = FrameworkThread::GetTlsData();
  if (!tls || tls->managed <= 0) return false;
  if (--tls->managed > 0) return true;
  ForgetCurrentThread();
  return true;
}

void ThreadMap::ForgetCurrentThread() {
  FrameworkThreadTlsData* tls = FrameworkThread::GetTlsData();
  if (!tls) return;
  {
    // Only entries that still name this thread go: a key taken over by
    // another thread is that thread's business.
    base::AutoLock hold(lock_);
    for (int32_t key : tls->registered_keys) {
      auto it = threads_.find(key);
      if (it != threads_.end() && it->second == tls->self) threads_.erase(it);
    }
    // Raised under the lock after the erasures, so a thread that sees the new generation and looks
    // again cannot find the old entries.
    generation_.fetch_add(1, std::memory_order_release);
  }
  tls->registered_keys.clear();
  tls->managed = 0;
  tls->managed_thread_id = -1;
}

// Answers only a caller that is itself registered; others get -1 even for a known thread.
int64_t ThreadMap::QueryThreadId(const FrameworkThread* thread) {
  if (!AquireAccess()) return -1;
  base::AutoLock hold(lock_);
  for (const auto& entry : threads_) {
    if (entry.second == thread) return entry.first;
  }
  return -1;
}

// The counted reference is taken under the lock, so the runner object outlives a thread that
// unregisters right afterwards.
scoped_refptr<base::SingleThreadTaskRunner> ThreadMap::task_runner(int64_t id) {
  if (id < 0) return nullptr;
  base::AutoLock hold(lock_);
  auto it = threads_.find(Key(id));
  if (it == threads_.end()) return nullptr;
  // A registered thread's loop lives until after it unregisters (under this lock).
  base::MessageLoop* loop = it->second->message_loop();
  return loop ? loop->task_runner() : nullptr;
}

// Returns a pointer borrowed from this thread's cache, good until a later lookup clears the
// entries. Misses are not cached, so an id registered afterwards is found on the next call.
base::SingleThreadTaskRunner* ThreadMap::CachedTaskRunner(int64_t id) {
  if (id < 0) return nullptr;
  RunnerCache& cache = t_runner_cache;
  // Read before the table lookup: if the table changes in between, the entry is filed under the
  // older generation and the next call discards it. Read afterwards, it could mark a stale runner
  // as current.
  const uint64_t generation = generation_.load(std::memory_order_acquire);
  if (cache.generation != generation) {
    cache.entries.clear();
    cache.generation = generation;
  }
  const int32_t key = Key(id);
  for (const auto& entry : cache.entries) {
    if (entry.first == key) return entry.second.get();
  }
  scoped_refptr<base::SingleThreadTaskRunner> runner = task_runner(id);
  if (!runner) return nullptr;
  cache.entries.emplace_back(key, std::move(runner));
  return cache.entries.back().second.get();
}

// The lock is released on return, so the pointer itself does not keep the thread registered or
// alive.
FrameworkThread* ThreadMap::InternalQueryThread(int64_t id) {
  if (id < 0) return nullptr;
  base::AutoLock hold(lock_);
  auto it = threads_.find(Key(id));
  return it == threads_.end() ? nullptr : it->second;
}

bool ThreadMap::AquireAccess() {
  FrameworkThreadTlsData* tls = FrameworkThread::GetTlsData();
  return tls && tls->managed > 0;
}

// Needs no lock, as it reads only the calling thread's record. Each held key matches, not just the
// latest: with 5 and 7 registered, both give true.
bool ThreadMap::IsCurrentThread(int64_t id) const {
  const FrameworkThreadTlsData* tls = FrameworkThread::GetTlsData();
  if (!tls || id < 0) return false;
  const std::vector<int32_t>& keys = tls->registered_keys;
  return std::find(keys.begin(), keys.end(), Key(id)) != keys.end();
}

ThreadManager::ThreadManager() : threads_(new ThreadMap) {}

ThreadManager::~ThreadManager() = default;

ThreadManager* ThreadManager::GetInstance() {
  // Made once, safely against concurrent first callers, and deliberately never
  // destroyed: threads may still post while the process exits.
  static ThreadManager* const instance = new ThreadManager;
  return instance;
}

bool ThreadManager::RegisterThread(int64_t self_id) {
  return GetInstance()->threads_->RegisterThread(self_id);
}

bool ThreadManager::UnregisterThread() { return GetInstance()->threads_->UnregisterThread(); }

void ThreadManager::ForgetCurrentThread() { GetInstance()->threads_->ForgetCurrentThread(); }

FrameworkThread* ThreadManager::CurrentThread() {
  FrameworkThreadTlsData* tls = FrameworkThread::GetTlsData();
  return tls && tls->managed > 0 ? tls->self : nullptr;
}

bool ThreadManager::IsCurrentThread(int64_t identifier) {
  return GetInstance()->threads_->IsCurrentThread(identifier);
}

int64_t ThreadManager::QueryThreadId(const FrameworkThread* thread) {
  return GetInstance()->threads_->QueryThreadId(thread);
}

// Calls post at most once, which the callers rely on because their lambdas move the task out.
template <class Post>
bool ThreadManager::PostById(int64_t identifier, const Post& post) {
  ThreadMap* threads = GetInstance()->threads_.get();
  if (t_runner_cache_gone) {
    scoped_refptr<base::SingleThreadTaskRunner> runner = threads->task_runner(identifier);
    return runner && post(runner.get());
  }
  RunnerCache& cache = t_runner_cache;
  if (cache.posting) {
    // A counted reference of its own, because CachedTaskRunner could clear the entry the outer
    // post is still using.
    scoped_refptr<base::SingleThreadTaskRunner> runner = threads->task_runner(identifier);
    return runner && post(runner.get());
  }
  cache.posting = true;
  base::SingleThreadTaskRunner* runner = threads->CachedTaskRunner(identifier);
  const bool posted = runner && post(runner);
  // Reset only after post returns, since runner is borrowed from the cache until then.
  cache.posting = false;
  return posted;
}

bool ThreadManager::PostTask(StdClosure task, const Location& from_here) {
  return PostToRunner(base::ThreadTaskRunnerHandle::Get().get(), from_here, std::move(task),
                      base::TimeDelta());
}

bool ThreadManager::PostTask(int64_t identifier, StdClosure task, const Location& from_here) {
  // Capturing by reference works because PostById runs the lambda before it returns, never later.
  return PostById(identifier, [&](base::SingleThreadTaskRunner* runner) {
    return PostToRunner(runner, from_here, std::move(task), base::TimeDelta());
  });
}

bool ThreadManager::PostDelayedTask(StdClosure task, base::TimeDelta delay, const Location& from_here) {
  return PostToRunner(base::ThreadTaskRunnerHandle::Get().get(), from_here, std::move(task), delay);
}

bool ThreadManager::PostDelayedTask(int64_t identifier, StdClosure task, base::TimeDelta delay,
                                    const Location& from_here) {
  return PostById(identifier, [&](base::SingleThreadTaskRunner* runner) {
    return PostToRunner(runner, from_here, std::move(task), delay);
  });
}

bool ThreadManager::PostNonNestableTask(StdClosure task, const Location& from_here) {
  return PostTask(std::move(task), from_here);
}

bool ThreadManager::PostNonNestableTask(int64_t identifier, StdClosure task, const Location& from_here) {
  return PostTask(identifier, std::move(task), from_here);
}

bool ThreadManager::PostNonNestableDelayedTask(StdClosure task, base::TimeDelta delay,
                                               const Location& from_here) {
  return PostDelayedTask(std::move(task), delay, from_here);
}

bool ThreadManager::PostNonNestableDelayedTask(int64_t identifier, StdClosure task,
                                               base::TimeDelta delay, const Location& from_here) {
  return PostDelayedTask(identifier, std::move(task), delay, from_here);
}

bool ThreadManager::PostTaskAndReply(int64_t identifier, const StdClosure& task,
                                     const StdClosure& reply, const Location& from_here) {
  // Checked here because this path bypasses PostToRunner.
  if (!task || !reply) return false;
  return PostById(identifier, [&](base::SingleThreadTaskRunner* runner) {
    return runner->PostTaskAndReply(from_here, task, reply);
  });
}

bool ThreadManager::PostTimerTask(const StdClosure& task, const StdClosure& timeout_task,
                                  base::TimeDelta delay, const Location& from_here) {
  scoped_refptr<base::SingleThreadTaskRunner> runner = base::ThreadTaskRunnerHandle::Get();
  // A caller without a runner of its own falls back to the shared timer thread, but only if one is
  // already alive; none is started here.
  if (!runner) runner = GlobalTimerTaskRunner();
  if (!runner || !task) return false;
  return runner->PostTask(from_here, [task, timeout_task, runner, delay, from_here] {
    WeakCallbackFlag running;
    // Queued before the task begins, so the delay counts from its start. The flag lives in this
    // frame and ends when the task returns.
    if (timeout_task) runner->PostDelayedTask(from_here, running.ToWeakCallback(timeout_task), delay);
    task();
  });
}

// Only a weak pointer is kept, so the callers' references decide how long the thread lives.
// Holding the mutex through the start keeps two first callers from making two threads.
std::shared_ptr<FrameworkThread> ThreadManager::GlobalTimerThreadRef() {
  ThreadManager* self = GetInstance();
  std::lock_guard<std::mutex> hold(self->global_timer_mutex_);
  if (std::shared_ptr<FrameworkThread> alive = self->global_timer_thread_.lock()) return alive;
  auto thread = std::make_shared<FrameworkThread>("global_timer_thread");
  self->global_timer_thread_ = thread;
  // On failure the sole reference goes with this return, the weak pointer expires, and the next
  // call tries again.
  if (!thread->Start()) return nullptr;
  thread->WaitUntilThreadStarted();
  return thread;
}

// Replaces only what later lookups find; references already given out keep their thread.
void ThreadManager::SetGlobalTimerThread(std::weak_ptr<FrameworkThread> thread) {
  ThreadManager* self = GetInstance();
  std::lock_guard<std::mutex> hold(self->global_timer_mutex_);
  self->global_timer_thread_ = std::move(thread);
}

scoped_refptr<base::SingleThreadTaskRunner> ThreadManager::GlobalTimerTaskRunner() {
  // Declared outside the locked block: if this turns out to be the last reference, destroying it
  // stops the thread, and that must happen after the mutex is released.
  std::shared_ptr<FrameworkThread> thread;
  {
    ThreadManager* self = GetInstance();
    std::lock_guard<std::mutex> hold(self->global_timer_mutex_);
    thread = self->global_timer_thread_.lock();
  }
  return thread ? thread->task_runner() : nullptr;
}

base::PlatformThreadId ThreadManager::GlobalTimerThreadID() {
  // Outlives the lock for the same reason as in GlobalTimerTaskRunner.
  std::shared_ptr<FrameworkThread> thread;
  {
    ThreadManager* self = GetInstance();
    std::lock_guard<std::mutex> hold(self->global_timer_mutex_);
    thread = self->global_timer_thread_.lock();
  }
  return thread && thread->IsRunning() ? thread->GetThreadId() : base::kInvalidThreadId;
}

void ThreadManager::Cleanup() {}

}  // namespace nbase

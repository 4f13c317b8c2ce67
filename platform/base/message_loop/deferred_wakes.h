// Posts whose wake-ups wait until the posting thread's current task is done.
#ifndef BASE_MESSAGE_LOOP_DEFERRED_WAKES_H_
#define BASE_MESSAGE_LOOP_DEFERRED_WAKES_H_

#include <vector>

#include "base/memory/ref_counted.h"
#include "zorvane_export.h"

namespace base {

class MessageLoopTaskRunner;

// Waking a sleeping thread costs the thread that posts to it tens of
// microseconds on some machines. While one of these lives on a thread, a post
// made there that would wake another loop's sleeping thread queues its task
// in order but leaves the wake owed. The owed wake is paid by the next post
// to that loop from anywhere (so nobody who posts and then waits is kept
// waiting), by the loop itself when it wakes for other work, and, for what is
// still owed when the scope ends, once the posting thread's current task has
// run to its end (at once on a thread without a loop). Tasks and their order
// are unchanged; only the moment the other thread starts may be later.
// Never wait inside the scope for a task posted under it (its run, its reply,
// a flush of that thread): the wait lasts until the scope's task has ended,
// which cannot happen while it waits, so it returns only if some other post
// or the loop's own work happens to wake that thread. On a thread with a
// loop, nor later in the same task after the scope: the wake is owed until
// that task's end.
// Create and destroy on one thread; scopes nest.
class ZORVANE_EXPORT ScopedDeferredWakes {
 public:
  ScopedDeferredWakes();
  ~ScopedDeferredWakes();
  ScopedDeferredWakes(const ScopedDeferredWakes&) = delete;
  ScopedDeferredWakes& operator=(const ScopedDeferredWakes&) = delete;

  // The calling thread's innermost scope, or null.
  static ScopedDeferredWakes* Current();

  // `runner` was posted to and owes a wake.
  void Owe(scoped_refptr<MessageLoopTaskRunner> runner);

 private:
  ScopedDeferredWakes* const outer_;
  std::vector<scoped_refptr<MessageLoopTaskRunner>> owed_;
};

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_DEFERRED_WAKES_H_

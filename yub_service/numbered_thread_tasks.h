// Work handed to the library's numbered threads by a caller that waits for
// all of it. Used on the login road, where independent openings (one store
// per owner thread) overlap instead of running one after another.
// Post and Wait are called on the one thread that owns the object.
#ifndef YUB_SERVICE_NUMBERED_THREAD_TASKS_H_
#define YUB_SERVICE_NUMBERED_THREAD_TASKS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace yub {
namespace service {

class NumberedThreadTasks {
 public:
  NumberedThreadTasks();
  ~NumberedThreadTasks();  // waits, as Wait does
  NumberedThreadTasks(const NumberedThreadTasks&) = delete;
  NumberedThreadTasks& operator=(const NumberedThreadTasks&) = delete;

  // Posts `task` to the numbered thread `thread`. False, with the task not
  // run, when no running thread holds that number or when it is the calling
  // thread itself (waiting for it there would never end): the caller runs
  // the work its own way.
  [[nodiscard]] bool Post(int64_t thread, std::function<void()> task);

  // Returns once every posted task has run, or has been dropped unrun by a
  // thread that stopped. The threads must not wait for the calling thread
  // meanwhile.
  void Wait();

 private:
  class Pending;
  std::shared_ptr<Pending> pending_;
};

// One piece of independent work and the numbered thread it belongs on
// (a number no thread holds: the calling thread's own work).
struct ThreadTask {
  int64_t thread;
  std::function<void()> run;
};

// Runs every task exactly once and returns when all have run. Each is posted
// to its thread, while the calling thread works through the list from the
// last task to the first and runs those that no thread has started yet: on a
// quiet machine the tasks overlap, and when their threads wait for a CPU the
// work is done here, no later than one after another.
void RunOnThreadsOrHere(std::vector<ThreadTask> tasks);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_NUMBERED_THREAD_TASKS_H_

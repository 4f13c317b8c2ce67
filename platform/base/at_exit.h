// A stack of clean-up callbacks run, last registered first, when the manager
// is destroyed. Managers nest: callbacks go to the manager made last.
#ifndef BASE_AT_EXIT_H_
#define BASE_AT_EXIT_H_

#include <vector>

#include "base/callback.h"
#include "zorvane_export.h"

namespace base {

// Registration is safe from any thread; the callbacks run on the thread that
// destroys the manager, outside every lock of this class.
class ZORVANE_EXPORT AtExitManager {
 public:
  using AtExitCallbackType = void (*)(void*);

  AtExitManager();
  virtual ~AtExitManager();
  AtExitManager(const AtExitManager&) = delete;
  AtExitManager& operator=(const AtExitManager&) = delete;

  // Registered while no manager lives, a callback is kept for the next
  // manager, which runs it after its own (it was registered before them):
  // what registers is then never dropped on the floor.
  static void RegisterCallback(AtExitCallbackType func, void* param);
  static void RegisterTask(Closure task);
  // Runs the newest manager's callbacks now, last registered first, including
  // any registered while they run.
  static void ProcessCallbacksNow();
  // Whether any manager lives.
  static bool IsActive();

 private:
  void RunCallbacks();

  std::vector<Closure> stack_;  // guarded by the process-wide lock in at_exit.cc
};

}  // namespace base

#endif  // BASE_AT_EXIT_H_

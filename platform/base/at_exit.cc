/*
 * Collects clean-up callbacks on the newest manager and runs them in reverse order. One
 * process-wide lock guards the manager list, the managers' stacks and the callbacks still waiting
 * for a manager; it is released while callbacks run, so they can register more.
 */
#include "base/at_exit.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace base {

namespace {

std::mutex& GlobalLock() {
  static std::mutex* lock = new std::mutex;  // never destroyed: managers may die at process exit
  return *lock;
}

// Live managers, oldest first; guarded by GlobalLock().
std::vector<AtExitManager*>& Managers() {
  static auto* managers = new std::vector<AtExitManager*>;
  return *managers;
}

// Callbacks registered while no manager lived; guarded by GlobalLock().
std::vector<Closure>& Orphans() {
  static auto* orphans = new std::vector<Closure>;
  return *orphans;
}

}  // namespace

AtExitManager::AtExitManager() {
  std::lock_guard<std::mutex> hold(GlobalLock());
  stack_.swap(Orphans());
  Managers().push_back(this);
}

AtExitManager::~AtExitManager() {
  // Run while this manager is still listed, so callbacks registered by a callback can still land
  // on its stack and be run.
  RunCallbacks();
  std::lock_guard<std::mutex> hold(GlobalLock());
  auto& managers = Managers();
  managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

void AtExitManager::RegisterCallback(AtExitCallbackType func, void* param) {
  if (!func) return;
  RegisterTask([func, param] { func(param); });
}

void AtExitManager::RegisterTask(Closure task) {
  // Calling an empty std::function would throw during clean-up.
  if (!task) return;
  std::lock_guard<std::mutex> hold(GlobalLock());
  auto& managers = Managers();
  if (managers.empty())
    Orphans().push_back(std::move(task));
  else
    managers.back()->stack_.push_back(std::move(task));
}

void AtExitManager::ProcessCallbacksNow() {
  AtExitManager* newest = nullptr;
  {
    std::lock_guard<std::mutex> hold(GlobalLock());
    if (Managers().empty()) return;
    newest = Managers().back();
  }
  newest->RunCallbacks();
}

bool AtExitManager::IsActive() {
  std::lock_guard<std::mutex> hold(GlobalLock());
  return !Managers().empty();
}

void AtExitManager::RunCallbacks() {
  for (;;) {
    std::vector<Closure> batch;
    {
      std::lock_guard<std::mutex> hold(GlobalLock());
      if (stack_.empty()) return;
      // Taking the whole stack lets callbacks register without disturbing the loop below. Example:
      // with A and B registered, B runs and registers C; A follows, then C in the next batch.
      batch.swap(stack_);
    }
    for (auto it = batch.rbegin(); it != batch.rend(); ++it) (*it)();
  }
}

}  // namespace base

/*
 * Caches the manager as a weak reference under a lock, so concurrent callers share one without the
 * cache prolonging its life.
 */
#include "extension/memory/at_exit_manager.h"

#include <mutex>

namespace base {
namespace extension {

std::shared_ptr<base::AtExitManager> getAtExitManager() {
  // Neither static is ever freed, so calls during static destruction still find both usable.
  static std::mutex* const lock = new std::mutex;
  static auto* const current = new std::weak_ptr<base::AtExitManager>;
  std::lock_guard<std::mutex> hold(*lock);
  if (std::shared_ptr<base::AtExitManager> alive = current->lock()) return alive;
  auto manager = std::make_shared<base::AtExitManager>();
  *current = manager;
  return manager;
}

}  // namespace extension
}  // namespace base

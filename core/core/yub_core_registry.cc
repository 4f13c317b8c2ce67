#include "core/core/yub_core_registry.h"

#include <map>
#include <mutex>

#include "core/core/yub_core_impl.h"

namespace base {
namespace core {

const short kCoreIdMax = 60;

namespace {

// The registry of the process: both SDK libraries reach these through zorvane.
// They are never destroyed, and neither are the cores a host leaves in them
// when it ends without cleaning up: those cores' threads keep running through
// the process's exit handlers, and a core let go there would be cleaned up
// under them (threads joined while they may be inside a host callback, its
// waiting requests answered after the host's main returned).
std::recursive_mutex& g_yub_cores_lock = *new std::recursive_mutex;
std::map<short, std::shared_ptr<IYubCore>>& g_yub_cores = *new std::map<short, std::shared_ptr<IYubCore>>;
uint16_t core_index = 0;

}  // namespace

std::shared_ptr<IYubCore> IYubCore_Create(short core_id, const std::string& thread_name,
                                          CoreExternCallbacks callbacks) {
  return std::make_shared<YubCore_Impl>(core_id, thread_name, std::move(callbacks));
}

std::shared_ptr<IYubCore> IYubCore_Get(short core_id) {
  std::lock_guard<std::recursive_mutex> guard(g_yub_cores_lock);
  auto it = g_yub_cores.find(core_id);
  return it == g_yub_cores.end() ? nullptr : it->second;
}

void IYubCore_Put(short core_id, std::shared_ptr<IYubCore> core) {
  std::shared_ptr<IYubCore> replaced;
  std::lock_guard<std::recursive_mutex> guard(g_yub_cores_lock);
  // The replaced core is let go after the lock: its destructor cleans up and
  // joins threads.
  std::shared_ptr<IYubCore>& slot = g_yub_cores[core_id];
  replaced.swap(slot);
  slot = std::move(core);
}

void IYubCore_Remove(short core_id) {
  std::shared_ptr<IYubCore> removed;
  std::lock_guard<std::recursive_mutex> guard(g_yub_cores_lock);
  auto it = g_yub_cores.find(core_id);
  if (it == g_yub_cores.end())
    return;
  removed.swap(it->second);
  g_yub_cores.erase(it);
}

short CreateCoreUniqueID() {
  if (kCoreIdMax <= 0)
    return 0;
  std::lock_guard<std::recursive_mutex> guard(g_yub_cores_lock);
  for (short tries = 0; tries < kCoreIdMax; ++tries) {
    const short candidate = static_cast<short>(core_index % kCoreIdMax + 1);
    if (g_yub_cores.find(candidate) == g_yub_cores.end())
      return candidate;
    ++core_index;
  }
  return 0;
}

uint16_t GetCoreIndexForTesting() {
  std::lock_guard<std::recursive_mutex> guard(g_yub_cores_lock);
  return core_index;
}

void SetCoreIndexForTesting(uint16_t index) {
  std::lock_guard<std::recursive_mutex> guard(g_yub_cores_lock);
  core_index = index;
}

}  // namespace core
}  // namespace base

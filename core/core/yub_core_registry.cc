#include "core/core/yub_core_registry.h"

#include <map>
#include <mutex>

#include "core/core/yub_core_impl.h"

namespace base {
namespace core {

const short kCoreIdMax = 60;

namespace {

// The registry of the process: both SDK libraries reach these through zorvane.
// They are never destroyed, so a core's clean-up at process exit can still
// look a core up (and find none) whatever the order of static destructors.
std::recursive_mutex& g_yub_cores_lock = *new std::recursive_mutex;
std::map<short, std::shared_ptr<IYubCore>>& g_yub_cores = *new std::map<short, std::shared_ptr<IYubCore>>;
uint16_t core_index = 0;

// A host that exits without cleaning up leaves its cores registered. They
// leave the registry before any of them is destroyed: a core's clean-up
// unloads its services, which look their core up, and a core handed out again
// while its destructor runs would be destroyed a second time.
struct ReleaseCoresAtExit {
  ~ReleaseCoresAtExit() {
    std::map<short, std::shared_ptr<IYubCore>> leaving;
    {
      std::lock_guard<std::recursive_mutex> guard(g_yub_cores_lock);
      leaving.swap(g_yub_cores);
    }
    leaving.clear();
  }
};
ReleaseCoresAtExit release_cores_at_exit;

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

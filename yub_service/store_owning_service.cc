#include "yub_service/store_owning_service.h"

#include <system_error>
#include <thread>
#include <utility>

#include "extension/file_util/file_util.h"

namespace yub {
namespace service {

bool StoreOwningService::OpenStoreOnce() {
  std::call_once(opened_, [this] { open_result_ = OpenStore(); });
  return open_result_;
}

void RunTogether(std::vector<std::function<void()>> tasks) {
  if (tasks.empty())
    return;
  std::vector<std::thread> runners;
  runners.reserve(tasks.size() - 1);
  for (size_t i = 0; i + 1 < tasks.size(); ++i) {
    try {
      // The task stays in `tasks`, which outlives the joins below.
      runners.emplace_back([&task = tasks[i]] { task(); });
    } catch (const std::system_error&) {
      tasks[i]();  // no thread to spare: run it here
    }
  }
  tasks.back()();
  for (std::thread& runner : runners)
    runner.join();
}

bool IsNewStoreFile(const std::string& path) { return !path.empty() && !nbase::FilePathIsExist(path, false); }

void OpenStoresTogether(const std::vector<base::core::IService*>& services) {
  std::vector<std::function<void()>> openings;
  for (base::core::IService* service : services) {
    auto* owner = dynamic_cast<StoreOwningService*>(service);
    if (owner && IsNewStoreFile(owner->StorePath()))
      openings.push_back([owner] { (void)owner->OpenStoreOnce(); });
  }
  // Separate files with separate locks: their flushes overlap.
  if (openings.size() > 1)
    RunTogether(std::move(openings));
}

}  // namespace service
}  // namespace yub

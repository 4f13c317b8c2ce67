#include "yub_service/store_owning_service.h"

#include <system_error>
#include <thread>

#include "extension/file_util/file_util.h"

namespace yub {
namespace service {

bool StoreOwningService::OpenStoreOnce() {
  std::call_once(opened_, [this] { open_result_ = OpenStore(); });
  return open_result_;
}

void OpenStoresTogether(const std::vector<base::core::IService*>& services) {
  std::vector<StoreOwningService*> owners;
  for (base::core::IService* service : services) {
    auto* owner = dynamic_cast<StoreOwningService*>(service);
    if (!owner)
      continue;
    const std::string path = owner->StorePath();
    if (!path.empty() && !nbase::FilePathIsExist(path, false))
      owners.push_back(owner);
  }
  if (owners.size() < 2)
    return;  // nothing to overlap
  // Separate files with separate locks: their flushes overlap.
  // The calling thread takes the last one itself.
  std::vector<std::thread> openers;
  openers.reserve(owners.size() - 1);
  for (size_t i = 0; i + 1 < owners.size(); ++i) {
    StoreOwningService* owner = owners[i];
    try {
      openers.emplace_back([owner] { (void)owner->OpenStoreOnce(); });
    } catch (const std::system_error&) {
      (void)owner->OpenStoreOnce();  // no thread to spare: open it here
    }
  }
  (void)owners.back()->OpenStoreOnce();
  for (std::thread& opener : openers)
    opener.join();
}

}  // namespace service
}  // namespace yub

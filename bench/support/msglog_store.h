// Core 0 on a folder as the account "me" with the IM library's history store
// loaded, for the benchmarks of that store. Made and let go on the
// benchmark's thread. Header only: the programs that use it link the IM
// library; the benchmark support does not.
#ifndef BENCH_SUPPORT_MSGLOG_STORE_H_
#define BENCH_SUPPORT_MSGLOG_STORE_H_

#include <memory>
#include <string>

#include "core/core/yub_core.h"
#include "core/core/yub_core_registry.h"
#include "extension/file_util/path_util.h"
#include "yub_service/service/msglog/msglog_service.h"

namespace bench_support {

class MsglogStore {
 public:
  explicit MsglogStore(const std::string& folder) {
    core_ = base::core::IYubCore_Create(0, "yub core thread", base::core::CoreExternCallbacks());
    core_->SetAppDataDirectory(folder);
    core_->SetUid("me");
    (void)base::extension::CreateDirectoryRecursively(core_->GetUserDirectory());
    base::core::IYubCore_Put(0, core_);
    service_ = new yub::service::MsglogService();
    (void)core_->RegisterService(service_);
  }
  ~MsglogStore() {
    base::core::IYubCore_Remove(0);
    core_->Cleanup();
  }
  MsglogStore(const MsglogStore&) = delete;
  MsglogStore& operator=(const MsglogStore&) = delete;

  yub::service::MsglogService* service() { return service_; }
  // The store's file: the account's user folder + "msg.db".
  std::string db_path() const { return core_->GetUserDirectory() + "msg.db"; }

 private:
  std::shared_ptr<base::core::IYubCore> core_;
  yub::service::MsglogService* service_;
};

}  // namespace bench_support

#endif  // BENCH_SUPPORT_MSGLOG_STORE_H_

#ifndef YUB_LIB_HTTP_HTTP_MANAGER_H_
#define YUB_LIB_HTTP_HTTP_MANAGER_H_

#include "core/core/transfer/transfer_engine.h"
#include "extension/memory/singleton.h"
#include "yub_lib/http/transfer_records.h"

namespace yub {

// The IM library's transfer engine (threads: those of the engine). A
// resumable upload's end and its upload context go to the library's upload
// log (ulk.db).
class HttpManager : public nbase::Singleton<HttpManager, true>, public base::core::TransferEngine {
 public:
  HttpManager();
  ~HttpManager() override;

 protected:
  void OnUploadLogStatus(const base::core::UploadData& job, UploadLogStatus status) override;
  void OnUploadContext(const base::core::UploadData& job) override;
};

}  // namespace yub

#endif  // YUB_LIB_HTTP_HTTP_MANAGER_H_

// The SDK-log upload both libraries run when a host or, with the host's
// leave, the server asks for the logs: the request's text is logged (so it
// travels in the main log), then after a short delay on the library's own
// thread the log files are packed (SdkLogArchive), the archive goes to the
// object store with a token of the library's scene, and the stored
// archive's URL is committed through the library's misc service (command
// 4). The archive is deleted at every end; each request is answered exactly
// once. What differs between the libraries is a Road.
#ifndef CORE_CORE_TRANSFER_SDK_LOG_UPLOAD_H_
#define CORE_CORE_TRANSFER_SDK_LOG_UPLOAD_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/time/time.h"
#include "core/core/core_callback_param.h"
#include "core/core/result_code.h"
#include "core/core/transfer/transfer_records.h"
#include "zorvane_export.h"

namespace base {
namespace core {

class ZORVANE_EXPORT SdkLogUpload {
 public:
  // (result code): the commit's code once the archive is stored, else the
  // code of the step that failed.
  using Completion = std::function<void(int)>;

  struct Road {
    // The archive's name begins with it ("<prefix>_YYYYMMDD_...zip").
    std::string archive_prefix;
    // Leads the road's log lines after "[feedback]" ("room 8 "; may be empty).
    std::string label;
    // The library's numbered thread that packs and starts the upload.
    int64_t thread_id = 0;
    // Uploads `file` with a token of the library's scene, over https only
    // unless the host configured its own store; `done` gets every end as an
    // UploadCompletedCallbackParam (res_code 0: no misc service to take a
    // token from).
    std::function<void(const std::string& file, TransferCallback done)> upload;
    // Names the stored archive's URL to the server; `answer` gets the
    // commit's code. False (nothing sent) without a misc service.
    std::function<bool(const std::string& url, Completion answer)> commit;
    int32_t not_ready_code = kResSDKNotReady;   // the library's thread is not running
    int32_t no_service_code = kResNotLogined;   // no misc service: no login, no room
    int32_t file_error_code = kResUploadError;  // nothing to pack, or no stored archive
  };

  // Logs "##feedback:<text>", then packs and uploads after `delay`.
  static void Request(std::shared_ptr<const Road> road, const std::string& text, base::TimeDelta delay,
                      Completion completion);
  // The server asked for the logs (misc push 3): they name accounts and
  // peers, so they go only when the host `allowed` it; `asker` names who
  // asked in the log line. Nobody is answered.
  static void OnServerAsk(std::shared_ptr<const Road> road, bool allowed, const std::string& asker,
                          base::TimeDelta delay);

 private:
  static void Pack(const std::shared_ptr<const Road>& road, const Completion& completion);
  static void OnUploaded(const std::shared_ptr<const Road>& road, const std::string& archive,
                         const Completion& completion, IAsynCallbackParam* param);
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_TRANSFER_SDK_LOG_UPLOAD_H_

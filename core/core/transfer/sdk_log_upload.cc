#include "core/core/transfer/sdk_log_upload.h"

#include <utility>

#include "core/core/transfer/sdk_log_archive.h"
#include "core/core/transfer/transfer_answer_code.h"
#include "extension/file_util/file_util.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"

namespace base {
namespace core {

namespace {

void Answer(const SdkLogUpload::Completion& completion, int code) {
  if (completion)
    completion(code);
}

}  // namespace

void SdkLogUpload::Request(std::shared_ptr<const Road> road, const std::string& text, base::TimeDelta delay,
                           Completion completion) {
  YLOG_APP("##feedback:{0}") << text;
  // Before start-up or after clean-up the library's thread is gone: answered here.
  if (!nbase::ThreadManager::PostDelayedTask(road->thread_id, [road, completion] { Pack(road, completion); },
                                             delay)) {
    YLOG_ERR("[feedback]{0}no thread to pack the logs on") << road->label;
    Answer(completion, road->not_ready_code);
  }
}

void SdkLogUpload::OnServerAsk(std::shared_ptr<const Road> road, bool allowed, const std::string& asker,
                               base::TimeDelta delay) {
  if (!allowed) {
    YLOG_APP("[feedback]{0} asked for the logs; not sent, the host did not turn uploads on") << asker;
    return;
  }
  Request(std::move(road), std::string(), delay, nullptr);
}

void SdkLogUpload::Pack(const std::shared_ptr<const Road>& road, const Completion& completion) {
  DCHECK_ON_THREAD(road->thread_id);
  const std::string folder = SdkLogArchive::LogFolder();
  const std::string archive = SdkLogArchive::NewPath(folder, road->archive_prefix);
  if (!SdkLogArchive::Pack(archive, folder)) {
    Answer(completion, road->file_error_code);
    return;
  }
  road->upload(archive, [road, archive, completion](IAsynCallbackParam* param) {
    OnUploaded(road, archive, completion, param);
  });
}

void SdkLogUpload::OnUploaded(const std::shared_ptr<const Road>& road, const std::string& archive,
                              const Completion& completion, IAsynCallbackParam* param) {
  // Every end of the upload removes the archive: nothing of the logs stays
  // behind in the data folder.
  (void)nbase::DeleteFile(archive);
  auto* done = dynamic_cast<UploadCompletedCallbackParam*>(param);
  // A failed upload answers as every upload does (a refused block may end
  // with the status 200, a dropped link with an HTTP client's number).
  const int32_t uploaded = done ? UploadAnswerCode(*done) : road->file_error_code;
  if (uploaded != kResSuccess) {
    const int32_t code = done && done->res_code == 0 ? road->no_service_code : uploaded;
    YLOG_ERR("[feedback]{0}log archive not uploaded ({1})") << road->label << code;
    Answer(completion, code);
    return;
  }
  // Only an archive the store holds is named to the server.
  const std::string& url = done->upload_data.resource_url;
  if (url.empty()) {
    YLOG_ERR("[feedback]{0}log archive uploaded without an address") << road->label;
    Answer(completion, road->file_error_code);
    return;
  }
  const std::string label = road->label;
  const bool sent = road->commit(url, [label, completion](int code) {
    if (code != 200)
      YLOG_ERR("[feedback]{0}log address not taken ({1})") << label << code;
    Answer(completion, code);
  });
  if (!sent)
    Answer(completion, road->no_service_code);
}

}  // namespace core
}  // namespace base

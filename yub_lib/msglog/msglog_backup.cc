/*
 * Exports the message history to remote storage and imports it again by handing the host's hooks,
 * a temporary folder and a transfer operator to the data-migration service. The operator goes in
 * through Invoke_Init, so export and import both begin with InitDataMigrateServic. Transfers start
 * through UlkManager and are stopped through HttpManager, tied together by one task id. Progress,
 * completion and filter calls come back through lambdas that hold their own copies of the host's
 * functions.
 */
#include "yub_lib/msglog/msglog_backup.h"

#include <json/writer.h>

#include <ctime>

#include "core/core/held_service.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/system_info.h"
#include "core/core/transfer/transfer_answer_code.h"
#include "extension/log/log.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/helper/user_data_path.h"
#include "yub_lib/http/http_manager.h"
#include "yub_lib/http/ulk_manager.h"
#include "yub_lib/login/login_helper.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_service/service/data_migrate/data_migrate_service.h"

namespace yub {

namespace {

using service::IULKOperator;

// Bridges the transfer layer's generic parameter to the operator's typed progress function. The
// cast gives null for a parameter of another type, and such a call is ignored.
TransferCallback ProgressAdapter(IULKOperator::Progress progress) {
  return [progress](base::core::IAsynCallbackParam* param) {
    auto* step = dynamic_cast<TransferProgressParam*>(param);
    if (step && progress)
      progress(step->total_size, step->transferred_size, step->id);
  };
}

// Held: the host's thread uses it while a logout may take it down.
base::core::HeldService<service::IDataMigrateService> DataMigrateService() {
  return base::core::HoldServiceOf<service::IDataMigrateService>(service::IYubCore_Get());
}

// A hook the host left empty leaves the service's callback unset, so no wrapper around an empty
// function is ever installed. The enums go out as plain ints, the form the host's hooks take.
void FillHooks(const MsglogBackupHooks& hooks, service::DataMigrateInfo& info) {
  if (hooks.progress) {
    info.progress_callback = [progress = hooks.progress](service::DataMigrateOperate op, float value) {
      progress(static_cast<int>(op), value);
    };
  }
  if (hooks.complete) {
    info.complete_callback = [complete = hooks.complete](service::DataMigrateOperate op,
                                                         service::DataMigrateState state) {
      complete(static_cast<int>(op), static_cast<int>(state));
    };
  }
}

}  // namespace

std::shared_ptr<IULKOperator> MakeBackupUlkOperator() {
  auto op = std::make_shared<IULKOperator>();
  op->download_file = [](const std::string& url, const std::string& target, IULKOperator::Progress progress,
                         IULKOperator::Completion completion) {
    // Made here, before the transfer starts, because the same id serves as the job's res_id, as
    // the completion's last argument and as the return value that stop_download later takes.
    const std::string task_id = base::core::GetUUID();
    DownloadData job;
    job.url = url;
    job.save_path = target;
    job.res_id = task_id;
    job.progress_cb = ProgressAdapter(progress);
    job.complete_cb = [completion, target, task_id](base::core::IAsynCallbackParam* param) {
      auto* done = dynamic_cast<DownloadCompletedCallbackParam*>(param);
      if (done && completion)
        completion(done->success, done->res_code, done->stopped, target, task_id);
    };
    UlkManager::GetInstance()->InvokeDownloadAttachment(std::move(job), 0);
    return task_id;
  };
  op->stop_download = [](const std::string& task_id) { HttpManager::GetInstance()->StopDownloadResourceRange(task_id); };
  op->upload_file = [](const std::string& source, IULKOperator::Progress progress,
                       IULKOperator::Completion completion) {
    const std::string task_id = base::core::GetUUID();
    Json::Value options;
    // The upload learns its id through the options JSON, so the id returned below is the one
    // stop_upload has to be given.
    options["task_id"] = task_id;
    options["upload_tag"] = "yub_system";
    UlkManager::GetInstance()->InvokeUploadAttachment(
        source, Json::FastWriter().write(options), ProgressAdapter(progress),
        [completion, task_id](base::core::IAsynCallbackParam* param) {
          auto* done = dynamic_cast<UploadCompletedCallbackParam*>(param);
          // The export goes on only with a stored archive: a block the store
          // refused may end with the status 200, never with success.
          if (done && completion)
            completion(done->success, base::core::UploadAnswerCode(*done), done->stopped,
                       done->upload_data.resource_url, task_id);
        },
        nullptr, nullptr);
    return task_id;
  };
  op->stop_upload = [](const std::string& task_id) { HttpManager::GetInstance()->StopUploadResourceRange(task_id); };
  return op;
}

std::string BackupTempDirectory() {
  const char* account = LoginHelper::CurrentAccount();
  // Without a logged-in account the pointer is null, which must not reach std::string, so an empty
  // name is used. The time is in whole seconds: a run started at 1700000000 gets a folder ending
  // in "1700000000/".
  return tools::GetUserAppDataPath(account ? account : "") + std::to_string(std::time(nullptr)) + "/";
}

// Can be called before every run: the operator is built and installed only while the service
// reports that it is not initialised. True means that the service was found.
bool MsglogManager::InitDataMigrateServic() {
  auto migrate = DataMigrateService();
  if (!migrate)
    return false;
  if (!migrate->Inited())
    migrate->Invoke_Init(MakeBackupUlkOperator());
  return true;
}

bool MsglogManager::ExportBackupToRemote(const MsglogBackupExportRequest& request) {
  (void)InitDataMigrateServic();
  // Looked up anew and held until the run is handed over. This check also covers the result
  // ignored above, since a missing service ends here with false.
  auto migrate = DataMigrateService();
  if (!migrate)
    return false;
  auto info = std::make_shared<service::ExportInfo>();
  info->key = request.key;
  info->temp_dir = BackupTempDirectory();
  info->package = request.package;
  info->encrypt = request.encrypt;
  if (request.filter) {
    // The filter is copied into the lambda because the request is only borrowed and the run may
    // call it after this function has returned. Each record is turned into JSON text for the call,
    // and the host's answer is passed on unchanged.
    info->filter = [filter = request.filter](const service::MsgLog& log) {
      Json::Value json;
      TalkMsglogToJson(log, json);
      return filter(Json::FastWriter().write(json));
    };
  }
  FillHooks(request, *info);
  YLOG_APP("MsglogManager migrate_temp_directory {0}") << info->temp_dir;
  return migrate->Invoke_Export(info);
}

bool MsglogManager::ImportBackupFromRemote(const MsglogBackupImportRequest& request) {
  (void)InitDataMigrateServic();
  auto migrate = DataMigrateService();
  if (!migrate)
    return false;
  auto info = std::make_shared<service::ImportInfo>();
  info->temp_dir = BackupTempDirectory();
  info->unpackage = request.unpackage;
  info->decrypt = request.decrypt;
  FillHooks(request, *info);
  return migrate->Invoke_Import(info);
}

// Does not initialise the service first: without a service there is nothing to cancel and the call
// does nothing.
void MsglogManager::CancelCurrenttBackupTask() {
  if (auto migrate = DataMigrateService())
    migrate->Invoke_Cancel();
}

}  // namespace yub

// The message-history family's remote backup rows: the host's request
// structure becomes the history manager's hooks; each hook calls the host's
// function with the structure's user_data, copies a returned text and gives
// it back through the release function.
#include "yub_sdk/yub_msglog.h"

#include <string>

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/msglog/msglog_backup.h"
#include "yub_lib/msglog/msglog_manager.h"

namespace {

using ReleaseFunc = void (*)(void*);

// The path a host function answered with, or `path` when it answered null.
std::string TakeHostPath(char* made, const std::string& path, ReleaseFunc release) {
  if (!made)
    return path;
  std::string copy(made);
  if (release)
    release(&made);
  return copy;
}

// The backup's hooks reach the host without the shared adaptor, so each marks
// that host code runs on this thread, as the adaptor does: a clean-up called
// from inside one is then refused instead of waiting for this very thread.
template <typename Request, typename Info>
void FillHostHooks(const Info& info, Request& request) {
  const void* user_data = info.user_data;
  if (auto progress = info.progress_cb)
    request.progress = [progress, user_data](int op, float value) {
      yub::capi::HostCallbackScope host_runs;
      progress(op, value, user_data);
    };
  if (auto complete = info.complete_cb)
    request.complete = [complete, user_data](int op, int state) {
      yub::capi::HostCallbackScope host_runs;
      complete(op, state, user_data);
    };
}

template <typename Func>
std::function<std::string(const std::string&)> PathHook(Func func, ReleaseFunc release, const void* user_data) {
  if (!func)
    return nullptr;
  return [func, release, user_data](const std::string& path) {
    yub::capi::HostCallbackScope host_runs;
    return TakeHostPath(func(path.c_str(), user_data), path, release);
  };
}

template <typename Func>
std::function<std::string(const std::string&, const std::string&)> KeyedPathHook(Func func, ReleaseFunc release,
                                                                                  const void* user_data) {
  if (!func)
    return nullptr;
  return [func, release, user_data](const std::string& path, const std::string& key) {
    yub::capi::HostCallbackScope host_runs;
    return TakeHostPath(func(path.c_str(), key.c_str(), user_data), path, release);
  };
}

yub::MsglogManager* Manager() { return yub::MsglogManager::GetInstance(); }

}  // namespace

extern "C" {

bool yub_export_backup_to_remote(const YUBLogsBackupExportInfo* info) {
  YUB_API_DOOR_OR(false);
  YUB_API_LOG("[api]msglog.call export backup to remote");
  if (!info)
    return false;
  yub::MsglogBackupExportRequest request;
  request.key = yub::capi::Str(info->encrypt_key);
  request.package = PathHook(info->package_cb, info->release_buffer_cb, info->user_data);
  request.encrypt = KeyedPathHook(info->encrypt_cb, info->release_buffer_cb, info->user_data);
  if (auto filter = info->msg_filter_cb) {
    const void* user_data = info->user_data;
    request.filter = [filter, user_data](const std::string& json) {
      yub::capi::HostCallbackScope host_runs;
      return filter(json.c_str(), user_data);
    };
  }
  FillHostHooks(*info, request);
  return Manager()->ExportBackupToRemote(request);
}

bool yub_import_backup_from_remote(const YUBLogsBackupImportInfo* info) {
  YUB_API_DOOR_OR(false);
  YUB_API_LOG("[api]msglog.call import backup from remote");
  if (!info)
    return false;
  yub::MsglogBackupImportRequest request;
  request.unpackage = PathHook(info->unpackage_cb, info->release_buffer_cb, info->user_data);
  request.decrypt = KeyedPathHook(info->decrypt_cb, info->release_buffer_cb, info->user_data);
  FillHostHooks(*info, request);
  return Manager()->ImportBackupFromRemote(request);
}

void yub_cancel_import_backup_from_remote() {
  YUB_API_DOOR();
  YUB_API_LOG("[api]msglog.call cancel import backup from remote");
  Manager()->CancelCurrenttBackupTask();
}

void yub_cancel_export_backup_to_remote() {
  YUB_API_DOOR();
  YUB_API_LOG("[api]msglog.call cancel export backup to remote");
  Manager()->CancelCurrenttBackupTask();
}

}  // extern "C"

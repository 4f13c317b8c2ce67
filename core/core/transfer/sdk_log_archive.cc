/*
 * Finds the SDK's log files, names a new archive and zips the files into it. The upload step asks
 * LogFolder for the folder, passes it to NewPath, then gives both results to Pack, which filters
 * the list from LogFiles down to what exists. The archive counter is the one piece of state kept
 * here, and it is atomic because requests may come from different threads.
 */
#include "core/core/transfer/sdk_log_archive.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>

#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"
#include "extension/log/log.h"
#include "extension/zip/zipper.h"

namespace base {
namespace core {

namespace {

const char* const kLogFileNames[] = {"yub.log",
                                     "yub_http.log",
                                     "yub_tcp.log",
                                     "zmvo_net_detect.log",
                                     "zmvo_vchat.log",
                                     "zmvo_vchat_ex.log",
                                     "zmvo_chat_session.log",
                                     "zmvo_chat_session_ex.log",
                                     "yub_chatroom.log",
                                     "yub_chatroom_http.log"};

constexpr int kZipLevel = 6;

std::atomic<unsigned> g_archive_count{0};

}  // namespace

std::string SdkLogArchive::LogFolder() {
  const std::string log = nbase::TQLogImpl<nbase::LogFlag<nbase::Log>>::GetInstance()->log_path_;
  const size_t slash = log.find_last_of('/');
  if (slash == std::string::npos)
    return base::extension::GetAppDataPath();
  // Keeps the slash: "/data/app/yub.log" gives "/data/app/", to which NewPath and LogFiles append
  // names directly.
  return log.substr(0, slash + 1);
}

std::string SdkLogArchive::NewPath(const std::string& folder, const std::string& prefix) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The reentrant form fills a local struct; localtime's shared buffer could be overwritten by
  // another thread.
  localtime_r(&now, &local);
  char name[128];
  // tm_year counts from 1900 and tm_mon from 0; fetch_add returns the old count, so the first
  // archive ends in _1.zip.
  std::snprintf(name, sizeof(name), "_%04d%02d%02d_%02d%02d%02d_%d_%u.zip", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(getpid()),
                g_archive_count.fetch_add(1) + 1);
  return folder + prefix + name;
}

std::vector<std::string> SdkLogArchive::LogFiles(const std::string& folder) {
  std::vector<std::string> paths;
  for (const char* file : kLogFileNames)
    paths.push_back(folder + file);
  return paths;
}

bool SdkLogArchive::Pack(const std::string& archive, const std::string& folder) {
  // What the log objects still stage in memory belongs in the archive.
  (void)nbase::TQLogImpl<nbase::LogFlag<nbase::Log>>::GetInstance()->log_file_.Flush();
  (void)nbase::TQLogImpl<nbase::LogFlag<nbase::HttpLog>>::GetInstance()->log_file_.Flush();
  std::vector<std::string> present;
  for (const std::string& path : LogFiles(folder))
    if (nbase::FilePathIsExist(path, false))
      present.push_back(path);
  if (present.empty()) {
    YLOG_ERR("[log]no log file to pack in {0}") << folder;
    return false;
  }
  if (!base::extension::Zipper::Zip(archive, present, kZipLevel, 0)) {
    // Zip may leave a partial file, and the upload step does not delete the archive when Pack
    // returns false.
    YLOG_ERR("[log]log archive not written whole: {0}") << archive;
    (void)nbase::DeleteFile(archive);
    return false;
  }
  return true;
}

}  // namespace core
}  // namespace base

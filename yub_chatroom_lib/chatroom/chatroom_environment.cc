/*
 * Settles the chatroom library's data folder and install folder, then opens its two logs there.
 * SetAppDataPath has to run before InitLog, which reads the folder back from the process-wide path
 * settings. IsUsableDataPath is a separate check for the caller to make first, as SetAppDataPath
 * does not call it.
 */
#include "yub_chatroom_lib/chatroom/chatroom_environment.h"

#include <algorithm>
#include <list>

#include "core/core/yub_core_registry.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_name.h"
#include "extension/file_util/path_util.h"
#include "extension/log/log.h"

namespace yub_chatroom {

namespace {

using MainLog = nbase::TQLogImpl<nbase::LogFlag<nbase::Log>>;
using HttpLog = nbase::TQLogImpl<nbase::LogFlag<nbase::HttpLog>>;

// The IM library's core; it exists from yub_client_init to its clean-up.
constexpr short kImCoreId = 0;

// A non-empty path marks the log as taken. It is set before Init and cleared again if Init fails,
// so a later call can try once more.
template <typename Log>
void OpenLogOnce(Log* log, const std::string& path) {
  // Whichever library opened the log first keeps its file.
  if (!log->log_path_.empty())
    return;
  log->log_path_ = path;
  if (!log->log_file_.Init(path, 0, 0))
    log->log_path_.clear();
}

}  // namespace

bool IsUsableDataPath(const std::string& data_path) {
  if (data_path.find_first_of("/\\") == std::string::npos)
    return data_path != "." && data_path != "..";
  // A path with a separator must start with "/" and hold no backslash, so "C:/data" is refused.
  if (data_path.front() != '/' || data_path.find('\\') != std::string::npos)
    return false;
  // Checks the path piece by piece: "/a/../b" gives an empty piece, "a" and then "..", which
  // refuses it. Empty pieces from leading or doubled slashes pass.
  size_t start = 0;
  while (start < data_path.size()) {
    size_t end = data_path.find('/', start);
    if (end == std::string::npos)
      end = data_path.size();
    const std::string component = data_path.substr(start, end - start);
    if (component == "." || component == "..")
      return false;
    start = end + 1;
  }
  return true;
}

void SetAppDataPath(const std::string& install_dir, const std::string& data_path) {
  if (data_path.find_first_of("/\\") != std::string::npos) {
    base::extension::SetCustomAppDataPath(data_path);
  } else {
    base::extension::SetLocalAppDataDir(base::extension::GetSysLocalAppDataDir());
    base::extension::SetCustomAppDataDirName(data_path);
  }
  const std::string folder = base::extension::GetAppDataPath();
  if (!folder.empty() && !nbase::FilePathIsExist(folder, true))
    (void)base::extension::CreateDirectoryRecursively(folder);
  base::extension::SetAppInstallDir(install_dir.empty() ? base::extension::GetCurrentModuleDirectory()
                                                        : install_dir);
}

// While the IM core exists, a lower request is raised to LV_APP and a higher one is kept.
int EffectiveLogLevel(int requested) {
  if (base::core::IYubCore_Get(kImCoreId))
    return std::max(requested, static_cast<int>(nbase::LV_APP));
  return requested;
}

void InitLog(int level) {
  std::string folder = base::extension::GetAppDataPath();
  // File names are appended directly below, so the folder has to end with a separator.
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (!nbase::FilePathIsExist(folder, true))
    (void)base::extension::CreateDirectoryRecursively(folder);
  OpenLogOnce(MainLog::GetInstance(), folder + "yub_chatroom.log");
  OpenLogOnce(HttpLog::GetInstance(), folder + "yub_chatroom_http.log");
  // Applied to both logs, even one whose file another library opened.
  const int applied = EffectiveLogLevel(level);
  MainLog::GetInstance()->log_level_ = applied;
  HttpLog::GetInstance()->log_level_ = applied;
  YLOG_APP("------------------------ chatroom begin ---------------------------");
}

void DoClearLog() {}

}  // namespace yub_chatroom

#ifndef YUB_CHATROOM_LIB_CHATROOM_CHATROOM_ENVIRONMENT_H_
#define YUB_CHATROOM_LIB_CHATROOM_CHATROOM_ENVIRONMENT_H_

// Where the chatroom library keeps its files and writes its log, fixed at the
// first room entry of the process. Runs on the entering host's thread.

#include <string>

namespace yub_chatroom {

// A data path with a "/" or a backslash anywhere is a full folder path;
// otherwise it names a folder under the system's local application-data
// folder. The folder is created. An empty `install_dir` stands for the folder
// of this library's module.
void SetAppDataPath(const std::string& install_dir, const std::string& data_path);

// A data path a room entry may use: a bare folder name (no separator, not
// "." or ".."), or an absolute path without "." or ".." components. A relative
// path would land wherever the host's working folder happens to be.
[[nodiscard]] bool IsUsableDataPath(const std::string& data_path);

// Opens "yub_chatroom.log" and "yub_chatroom_http.log" in the data folder for
// the two process-wide logs that have no file yet (a log the IM library opened
// keeps its file), sets both levels and writes the begin line. While the IM
// library runs (its core 0 exists) the level is never below the IM library's
// floor, so a room entry cannot silence the IM library's log.
void InitLog(int level);

// The level InitLog applies for a requested one.
int EffectiveLogLevel(int requested);

// The chatroom library keeps old log files: nothing to clear.
void DoClearLog();

}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_LIB_CHATROOM_CHATROOM_ENVIRONMENT_H_

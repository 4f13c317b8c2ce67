#include "stores_ahead_test_support.h"

#include <cstdint>

#include "base/synchronization/waitable_event.h"
#include "core/core/system_info.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/yub_service_core_manager.h"

namespace login_test {

const char* const kStoresOpenedAhead[5] = {"msg.db", "session_data.db", "sysmsg.db", "user_info.db", "friend.db"};

std::string UserFolderOf(const std::string& account) {
  return base::extension::GetAppDataPath() + base::core::GetMD5(account) + "/";
}

int StagedCopies(const std::string& user_folder) {
  int count = 0;
  for (const char* store : kStoresOpenedAhead)
    count += nbase::FilePathIsExist(user_folder + "db_file.back/" + store + ".bk_ahead", false) ? 1 : 0;
  return count;
}

void Flush(int64_t id) {
  base::WaitableEvent done(false, false);
  if (nbase::ThreadManager::PostTask(id, [&done] { done.Signal(); }))
    done.Wait();
}

void FlushLoginWork() {
  // The core thread first: it hands the openings to the store threads. Twice:
  // the discovery request can be seen while the core thread has yet to post
  // the preparation to itself, and the second marker is queued behind it.
  Flush(yub::service::kThreadCore);
  Flush(yub::service::kThreadCore);
  for (int64_t id : {yub::service::kThreadMsglogIO, yub::service::kThreadSessionIO, yub::service::kThreadUInfoIO,
                     yub::service::kThreadFriendIO})
    Flush(id);
}

}  // namespace login_test

#include "yub_chatroom_lib/yub_chatroom_lib.h"

#include <memory>

#include "base/at_exit.h"
#include "extension/log/log.h"
#include "extension/memory/at_exit_manager.h"
#include "extension/thread/thread_manager.h"
#include "net/http/url_session_manager.h"
#include "net/socket/socket_wrapper.h"
#include "net/yub_net_util.h"

namespace yub_chatroom {

namespace {

// Host thread only.
std::shared_ptr<base::AtExitManager> g_at_exit_manager;
std::shared_ptr<net::IURLSessionManager> _urlManager;
std::shared_ptr<nbase::FrameworkThread> _global_timer_thread;

}  // namespace

void YUBChatroomInit() {
  g_at_exit_manager = base::extension::getAtExitManager();
  // The logs exist before every object that may log from a thread of its
  // own, so the at-exit manager, which ends singletons newest first, ends
  // them last.
  nbase::TQLogImpl<nbase::LogFlag<nbase::Log>>::GetInstance();
  nbase::TQLogImpl<nbase::LogFlag<nbase::HttpLog>>::GetInstance();
  _urlManager = net::GlobalURLSessionManager();
  _global_timer_thread = nbase::ThreadManager::GlobalTimerThreadRef();
  const int net_result = net::NetStartup();
  if (net_result != 0)
    YLOG_ERR("tinyNET startup failed!!!({0})") << net_result;
  net::YubNetUtil::GetInstance()->StartNetWorkStateChangeObserver();
}

void YUBChatroomCleanup() {
  net::NetCleanup();
  nbase::ThreadManager::Cleanup();
  _urlManager.reset();
  _global_timer_thread.reset();
  g_at_exit_manager.reset();
}

}  // namespace yub_chatroom

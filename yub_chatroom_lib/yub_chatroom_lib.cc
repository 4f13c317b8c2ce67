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

// What the library holds while it is initialised. Host thread only. The
// holders themselves are never destroyed: a host that ends without cleaning
// up leaves the IM library's threads, and its rooms' core, link and global
// threads, running through the process's exit handlers, and releasing these
// there would end the singletons, the HTTP sessions and the timer thread
// under them. Only the clean-up lets them go. Nothing of the library is torn
// down at exit: closing the rooms there would answer what they wait for on
// the exiting thread, after the host's own objects are gone.
std::shared_ptr<base::AtExitManager>& g_at_exit_manager = *new std::shared_ptr<base::AtExitManager>;
std::shared_ptr<net::IURLSessionManager>& _urlManager = *new std::shared_ptr<net::IURLSessionManager>;
std::shared_ptr<nbase::FrameworkThread>& _global_timer_thread = *new std::shared_ptr<nbase::FrameworkThread>;
// This library's start-up of the socket layer, ended by its clean-up.
bool g_net_started = false;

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
  if (!g_net_started) {
    g_net_started = true;
    const int net_result = net::NetStartup();
    if (net_result != 0)
      YLOG_ERR("tinyNET startup failed!!!({0})") << net_result;
  }
  net::YubNetUtil::GetInstance()->StartNetWorkStateChangeObserver();
}

void YUBChatroomCleanup() {
  if (g_net_started) {
    g_net_started = false;
    net::NetCleanup();
  }
  nbase::ThreadManager::Cleanup();
  _urlManager.reset();
  _global_timer_thread.reset();
  g_at_exit_manager.reset();
}

}  // namespace yub_chatroom

#include "yub_chatroom_lib/yub_chatroom_lib.h"

#include <functional>
#include <memory>

#include "base/at_exit.h"
#include "extension/encrypt/openssl_providers.h"
#include "extension/log/log.h"
#include "extension/memory/at_exit_manager.h"
#include "extension/thread/thread_manager.h"
#include "net/http/url_session_manager.h"
#include "net/socket/socket_wrapper.h"
#include "net/yub_net_util.h"
#include "yub_chatroom_lib/chatroom/chatroom_manager.h"

namespace yub_chatroom {

namespace {

// What the library holds while it is initialised. Host thread only. The
// holders themselves are never destroyed: a host that ends without cleaning
// up may leave the IM library's threads, or a room's, running through the
// process's exit handlers, and releasing these there would end the
// singletons, the HTTP sessions and the timer thread under them. Only the
// clean-up lets them go.
std::shared_ptr<base::AtExitManager>& g_at_exit_manager = *new std::shared_ptr<base::AtExitManager>;
std::shared_ptr<net::IURLSessionManager>& _urlManager = *new std::shared_ptr<net::IURLSessionManager>;
std::shared_ptr<nbase::FrameworkThread>& _global_timer_thread = *new std::shared_ptr<nbase::FrameworkThread>;
// This library's start-up of the socket layer, ended by its clean-up.
bool g_net_started = false;

// A host that ends without cleaning up leaves its rooms' cores running while
// the process's exit handlers end what their threads use: OpenSSL's own
// handler among them, registered at its first use, after this library's
// statics. Made when the first room is entered, once OpenSSL is started, this
// goes before it: every room core closes (its threads joined, its services
// unloaded) while all it uses still lives. Entries it cuts short are not
// answered: the host's own objects may already be gone by then.
struct CloseRoomsAtExit {
  ~CloseRoomsAtExit() {
    ChatRoomManager::GetInstance()->InvokeCleanup([](const std::function<void()>& /*answer*/) {});
  }
};

}  // namespace

void CloseRoomsBeforeExitHandlers() {
  (void)nbase::LoadOpenSslProviders();
  static CloseRoomsAtExit close_rooms_at_exit;
}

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

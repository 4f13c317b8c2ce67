#ifndef YUB_CHATROOM_LIB_CHATROOM_DISCONNECT_CALLBACK_H_
#define YUB_CHATROOM_LIB_CHATROOM_DISCONNECT_CALLBACK_H_

// A room whose link is lost: the host is told (link condition 1), the room is
// checked for a live network at an interval on its core thread, and a moment
// after the network is found alive the room logs in again. The checks end
// when the room's login status leaves 0, when the manager takes the room out
// of the check, or when the room's core is gone. Runs on the room's core
// thread; the room set may be reached from any thread.

#include <cstdint>
#include <mutex>
#include <set>

#include "core/core/core_callback_param.h"
#include "extension/memory/singleton.h"

namespace yub_chatroom {

// The waits of the road; tests shorten them.
struct ReconnectTiming {
  int64_t network_check_ms = 15000;
  int64_t relogin_delay_ms = 2000;
};
ReconnectTiming GetReconnectTiming();
void SetReconnectTiming(const ReconnectTiming& timing);

// The room core's disconnect callback.
void DisconnectCallback(base::core::IAsynCallbackParam* param);
void DelayNotifyDisConnect(int64_t room_id);
void OnCheckNetworkTimeout(int64_t room_id);
void DoRelogin(int64_t room_id);
void DoReloginAfterLogout(int64_t room_id);

class TriggerForCheckNetwork : public nbase::Singleton<TriggerForCheckNetwork, true> {
 public:
  ~TriggerForCheckNetwork() override = default;

  // Puts the room under check and arms its first check; nothing when it is
  // already under check.
  void AddRoomID(int64_t room_id);
  void RemoveRoomID(int64_t room_id);
  bool IsRoomChecking(int64_t room_id);
  // Arms one check of the room after `delay_ms`.
  void Start(int64_t room_id, int64_t delay_ms);

 private:
  friend class nbase::Singleton<TriggerForCheckNetwork, true>;
  TriggerForCheckNetwork() = default;

  std::recursive_mutex lock_;
  std::set<int64_t> rooms_;
};

}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_LIB_CHATROOM_DISCONNECT_CALLBACK_H_

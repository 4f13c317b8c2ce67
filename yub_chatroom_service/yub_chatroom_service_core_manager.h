#ifndef YUB_CHATROOM_SERVICE_YUB_CHATROOM_SERVICE_CORE_MANAGER_H_
#define YUB_CHATROOM_SERVICE_YUB_CHATROOM_SERVICE_CORE_MANAGER_H_

// The room cores: one core per entered room, ids 1 to 60 of the process-wide
// core registry (core 0 is the IM library's). The room map may be read from
// any thread; creating, destroying and cleaning take its lock.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/core/link_frame.h"
#include "core/core/yub_core.h"

namespace yub_chatroom {
namespace service {

// The chatroom library's two global threads: room clean-up and log upload,
// and the tasks a host posts with yub_sdk_docallback_async.
constexpr int64_t kThreadChatRoomGlobal = 62000;
constexpr int64_t kThreadChatRoomCallbackGlobal = 62001;

// The resend queue's intervals of the room cores made from now on, in
// milliseconds: how long a copy waits for its answer before it goes again,
// and how often the queue is looked at (core/core/resendable_reqeust_queue.h);
// 0: the core's own. Tests shorten them.
struct RoomResendTiming {
  int64_t resend_after_ms = 0;
  int64_t resend_scan_ms = 0;
};
void SetRoomResendTiming(const RoomResendTiming& timing);

// A new core for the room, registered and started, or empty when all room
// core ids are in use (the IM library's core 0 is never handed out).
std::shared_ptr<base::core::IYubCore> IYubCore_Create(int64_t room_id);
std::shared_ptr<base::core::IYubCore> IYubCore_Get(int64_t room_id);
// Out of the map and the registry, then cleaned up (its threads joined).
void IYubCore_Destroy(int64_t room_id);
// The same when the room's core is `core`; false (nothing done) when the
// room has another core or none.
bool IYubCore_Destroy(int64_t room_id, const std::shared_ptr<base::core::IYubCore>& core);
// Every room out of the map and the registry; gives the cores so the caller
// can clean them up.
std::vector<std::shared_ptr<base::core::IYubCore>> IYubCore_Clean();

[[nodiscard]] bool IYubCore_ValidateCoreID(int16_t core_id);
// -1 when no room has that core / the room has no core.
int64_t IYubCore_GetRoomID(int16_t core_id);
int16_t IYubCore_GetCoreID(int64_t room_id);

// Registers the room's protocol services on its core: the chatroom service
// (13), the notify (4) and user (3) services. False for an empty core.
bool LoadChatRoomServices(const std::shared_ptr<base::core::IYubCore>& core);

// The link closed: a link that closed before login moves the room to its next
// link server at once; logged-in rooms move on every third close of a
// logged-in link, counted over all rooms (a link reported closed twice counts
// once).
void SetShouldSwitchLinkHost(std::shared_ptr<base::core::IYubCore> core, bool forced);

// Before a room is logged in only its login and exit (chatroom service 13)
// may be sent.
int PacketCanbeSend(std::shared_ptr<base::core::IYubCore> core, const base::core::LinkFrame& frame);

// Appends the two global threads, not started.
bool PrecreateGlobalThreads(base::core::CoreThreadList& threads);

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_YUB_CHATROOM_SERVICE_CORE_MANAGER_H_

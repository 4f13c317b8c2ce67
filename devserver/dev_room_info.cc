/*
 * Serves three room commands: the constructor registers the handlers on the link, which calls them
 * with the request and the sender's member entry. The room acted on comes from that entry, not
 * from the body. The two commands that change a room read their body first, then ask
 * DevRoomMembers whether the sender may, and change the room before any notice goes out.
 */
#include "devserver/dev_room_info.h"


#include "devserver/dev_chatroom_link.h"
#include "devserver/dev_log.h"
#include "devserver/dev_room_members.h"
#include "devserver/dev_room_notices.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

namespace {

constexpr uint16_t kNotAllowed = 403;
// What a member may change about a room.
constexpr uint32_t kChangeable[] = {3, 4, 5, 12, 16};

}  // namespace

DevRoomInfo::DevRoomInfo(DevChatRoomLink& link, const DevRoomMembers& members) : link_(link), members_(members) {
  const std::pair<uint8_t, LoopbackAction (DevRoomInfo::*)(const LoopbackFrame&, const DevRoomMember&)> routes[] = {
      {kGetInfo, &DevRoomInfo::GetInfo}, {kUpdateInfo, &DevRoomInfo::UpdateInfo}, {kClose, &DevRoomInfo::Close}};
  for (const auto& route : routes) {
    // The lambda keeps `this`, so the object has to live as long as the link may call its routes.
    // The handler is copied because `route` is gone after the loop.
    link_.Route(DevChatRoomLink::kSid, route.first,
                [this, handler = route.second](const LoopbackFrame& request, const DevRoomMember& sender) {
                  return (this->*handler)(request, sender);
                });
  }
}

LoopbackAction DevRoomInfo::GetInfo(const LoopbackFrame& /*request*/, const DevRoomMember& sender) {
  return LoopbackAction::Answer(200, WriteBag(link_.rooms().RoomInfo(sender.room_id)));
}

LoopbackAction DevRoomInfo::UpdateInfo(const LoopbackFrame& request, const DevRoomMember& sender) {
  WireReader reader(request.body);
  const WireBag asked = ReadBag(reader);
  const bool notify = reader.U8() != 0;
  const std::string ext = reader.VarStr();
  if (!members_.MayManage(sender.room_id, sender.account))
    return LoopbackAction::Answer(kNotAllowed);
  WireBag changes;
  DevRoomNotice notice{"room_update", sender.account, {}, ext};
  notice.details["info"] = Json::Value(Json::objectValue);
  // Tags outside the list are dropped without an error, and the answer is still 200. Asking for 3
  // and 100 changes 3 alone, and the notice shows 3 alone.
  for (uint32_t tag : kChangeable) {
    auto it = asked.find(tag);
    if (it == asked.end())
      continue;
    changes[tag] = it->second;
    notice.details["info"][std::to_string(tag)] = it->second;
  }
  link_.rooms().UpdateInfo(sender.room_id, changes);
  if (notify)
    PushRoomNotice(link_, sender.room_id, notice);
  DevLog("chatroom link: " + sender.account + " changed room " + std::to_string(sender.room_id));
  return LoopbackAction::Answer(200);
}

LoopbackAction DevRoomInfo::Close(const LoopbackFrame& request, const DevRoomMember& sender) {
  WireReader reader(request.body);
  const std::string reason = reader.VarStr();
  if (!members_.IsCreator(sender.room_id, sender.account))
    return LoopbackAction::Answer(kNotAllowed);
  link_.rooms().Close(sender.room_id);
  DevRoomNotice notice{"room_closed", sender.account, {}, std::string()};
  notice.details["reason"] = reason;
  // Goes out before the kicks, while the other members are still in the room.
  PushRoomNotice(link_, sender.room_id, notice);
  // The closer stays until it leaves: its answer still has to reach it.
  for (const DevRoomMember& member : link_.rooms().MembersOf(sender.room_id)) {
    // Compared by account, so the closer's other connections stay as well.
    if (member.account != sender.account)
      link_.Kick(sender.room_id, member.account, kClosedReason, reason);
  }
  DevLog("chatroom link: " + sender.account + " closed room " + std::to_string(sender.room_id));
  return LoopbackAction::Answer(200);
}

}  // namespace testing_support

/*
 * Builds a room notification as a message bag with a JSON attachment and pushes it to the whole
 * room, touching no state of its own.
 */
#include "devserver/dev_room_notices.h"

#include <json/writer.h>

#include "devserver/dev_chatroom_link.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

namespace {

constexpr uint8_t kReceivePush = 7;
constexpr const char* kNotificationType = "5";

std::string Attachment(const DevRoomNotice& notice) {
  // Starts from the extra members, so the fixed names set below win over a detail of the same
  // name.
  Json::Value attachment = notice.details;
  attachment["type"] = notice.type;
  attachment["operator"] = notice.operator_account;
  // Set to an array before the loop so that a notice without targets carries [] instead of null.
  attachment["targets"] = Json::Value(Json::arrayValue);
  for (const std::string& target : notice.targets)
    attachment["targets"].append(target);
  attachment["ext"] = notice.ext;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, attachment);
}

}  // namespace

int PushRoomNotice(DevChatRoomLink& link, uint64_t room_id, const DevRoomNotice& notice) {
  WireBag msg;
  msg[2] = kNotificationType;
  msg[3] = Attachment(notice);
  msg[20] = std::to_string(NowMs());
  msg[21] = notice.operator_account;
  msg[22] = std::to_string(room_id);
  LoopbackFrame push;
  push.sid = DevChatRoomLink::kSid;
  push.cid = kReceivePush;
  push.body = WriteBag(msg);
  return link.PushToRoom(room_id, push);
}

}  // namespace testing_support

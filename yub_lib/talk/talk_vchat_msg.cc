/*
 * Rewrites call notices so that they carry the call's channel and name the peer, and tells the
 * caller which to drop. The list function runs the single-message one on each entry, which leaves
 * early at the first unmet condition. A false result can therefore come before or after a field
 * was changed.
 */
#include "yub_lib/talk/talk_vchat_msg.h"

#include <json/value.h>

#include <string>

#include "extension/log/log.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/talk_helper.h"

namespace yub {

namespace {

constexpr int32_t kMsgTypeNotification = 5;

// The attachment "id"s of call notifications.
bool IsNetCallNotice(const Json::Value& id) {
  if (!id.isIntegral())
    return false;
  const Json::Int64 kind = id.asInt64();
  return kind == 101 || kind == 102 || kind == 3103 || kind == 3104 || kind == 3105;
}

}  // namespace

bool ParseVChatMsg(base::core::Property& msg) {
  if (msg.get_int32(kTalkTagMsgType) != kMsgTypeNotification)
    return false;
  Json::Value attach;
  if (!ParseJsonString(msg.get_string(kTalkTagAttach), attach) || !attach.isObject())
    return false;
  const Json::Value& data = attach["data"];
  if (!data.isObject() || !IsNetCallNotice(attach["id"]))
    return false;
  // A channel that is no number leaves the message as it came.
  const Json::Value& channel = data["channel"];
  if (!channel.isUInt64())
    return false;
  // Written before the accounts are counted, so a message reported for dropping has its id changed
  // too.
  msg.put_uint64(kTalkTagClientMsgId, channel.asUInt64());
  const Json::Value& ids = data["ids"];
  if (!ids.isArray())
    return false;
  if (ids.size() > 2)
    return true;
  const std::string receiver = msg.get_string(kTalkTagToAccid);
  if (receiver != msg.get_string(kTalkTagFromId))
    return false;
  // With sender and receiver both a and ids [a, b], the receiver becomes b; if no other account is
  // listed, it stays a.
  for (const Json::Value& id : ids) {
    if (id.isString() && id.asString() != receiver) {
      msg.put_string(kTalkTagToAccid, id.asString());
      break;
    }
  }
  return false;
}

void ParseVChatMsgs(std::list<base::core::Property>& msgs, bool remove) {
  for (auto it = msgs.begin(); it != msgs.end();) {
    // The parse stands first, so messages are rewritten even when `remove` is false.
    if (ParseVChatMsg(*it) && remove) {
      YLOG_APP("one mulit vchat notify, remove");
      it = msgs.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace yub

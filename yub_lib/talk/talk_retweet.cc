// The forwarded copy of a message: a new outgoing message built from one the
// host holds, without network or storage work. Any thread.
#include <json/value.h>

#include "yub_lib/helper/attachment_path.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/talk/talk_manager.h"

namespace yub {

namespace {

bool HasMediaBody(uint32_t type) { return type == 1 || type == 2 || type == 3 || type == 4 || type == 6; }

// A sent attachment is forwarded by its address, so the local file is
// dropped; one that never reached the server is uploaded again.
void DropUploadedLocalPath(Json::Value& msg, uint32_t type, int32_t status) {
  std::string path;
  (void)JsonAsString(msg["local_res_path"], path);
  if (NeedUploadMsgAttachment(static_cast<int32_t>(type), path) && (status == 6 || status == 7 || status == 10))
    msg.removeMember("local_res_path");
}

// A robot's answer is forwarded as plain text.
void RobotToText(Json::Value& msg) {
  msg["msg_type"] = 0;
  std::string attach_text, body;
  (void)JsonAsString(JsonMember(msg, "msg_attach"), attach_text);
  Json::Value attach;
  const bool msg_out = JsonParseObject(attach_text, attach) && JsonMember(attach, "msgOut").isBool() &&
                       attach["msgOut"].asBool();
  if (msg_out && (!JsonAsString(JsonMember(msg, "msg_body"), body) || body.empty()))
    msg["msg_body"] = "";
}

}  // namespace

std::string TalkManager::CreateRetweetMessage(const std::string& source, const std::string& client_msg_id,
                                              int32_t session_type, const std::string& receiver_id,
                                              const std::string& setting, int64_t time) {
  Json::Value msg;
  if (!ParseJsonString(source, msg))
    msg = Json::Value();
  if (!msg.isObject())
    return GetNoStyledJsonString(msg);
  // A type or a state of 1.5 or "1" would forward another message than the
  // host holds.
  uint32_t type = 0;
  int32_t status = 0;
  if (!JsonAsUInt(JsonMember(msg, "msg_type"), type) || !JsonAsInt(JsonMember(msg, "log_status"), status))
    return std::string();
  if (type == 5)
    return std::string();
  if (HasMediaBody(type) && msg.isMember("msg_body") && !msg["msg_body"].isNull())
    msg["msg_body"] = "";
  if (msg.isMember("local_res_path"))
    DropUploadedLocalPath(msg, type, status);
  else if (type == 11)
    RobotToText(msg);

  msg["to_type"] = session_type;
  msg["to_accid"] = receiver_id;
  msg["time"] = Json::Int64(time);
  msg["client_msg_id"] = client_msg_id;
  msg["res_id"] = client_msg_id;
  msg["talk_id"] = receiver_id;
  msg["log_status"] = 4;
  msg["log_sub_status"] = 0;
  for (const char* sender : {"from_id", "from_client_type", "from_device_id", "from_nick"})
    msg.removeMember(sender);

  Json::Value options;
  if (ParseTalkMsgSetting(setting, options))
    for (const std::string& name : options.getMemberNames())
      msg[name] = options[name];
  return GetNoStyledJsonString(msg);
}

}  // namespace yub

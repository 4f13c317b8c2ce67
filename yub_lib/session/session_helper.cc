#include "yub_lib/session/session_helper.h"

#include <json/value.h>

#include "extension/json/json_writer.h"
#include "yub_lib/helper/talk_helper.h"

namespace yub {

namespace {

// The members every session text shares; "msg_from_account" only for a
// session whose last message has a client id.
Json::Value SessionObject(const service::SessionFields& data, const std::string& id) {
  Json::Value out(Json::objectValue);
  out["id"] = id;
  out["type"] = service::SessionTypeValue(data.type);
  out["unread_count"] = data.unread_count;
  out["msg_client_id"] = data.msg_client_id;
  if (!data.msg_client_id.empty())
    out["msg_from_account"] = data.msg_sender_id.empty() ? CurrentAccount() : data.msg_sender_id;
  out["msg_time"] = static_cast<Json::Int64>(data.msg_time);
  out["msg_type"] = data.msg_type;
  out["msg_body"] = data.msg_body;
  out["msg_attach"] = data.msg_attach;
  out["msg_status"] = data.msg_status;
  out["msg_sub_status"] = data.msg_sub_status;
  out["last_updated_msg"] = data.last_updated_msg;
  out["extend_data"] = data.extend_data;
  out["top"] = data.placed_on_top;
  out["robot_session"] = data.is_robot_session;
  return out;
}

}  // namespace

std::string AssembleSessionListItemId(const std::string& id, const std::string& type) { return id + "#" + type; }

bool FetchSessionIdTypeFromItemId(const std::string& item_id, std::string& id, std::string& type) {
  const size_t split = item_id.rfind('#');
  if (split == std::string::npos || split == 0 || split + 1 == item_id.size())
    return false;
  id = item_id.substr(0, split);
  type = item_id.substr(split + 1);
  return true;
}

std::string FetchSessionIdFromItemId(const std::string& item_id) {
  std::string id, type;
  return FetchSessionIdTypeFromItemId(item_id, id, type) ? id : std::string();
}

std::string FetchSessionTypeFromItemId(const std::string& item_id) {
  std::string id, type;
  return FetchSessionIdTypeFromItemId(item_id, id, type) ? type : std::string();
}

std::string RecentSessionDataToJsonStr(service::SessionCommand command, const service::SessionFields& data) {
  Json::Value out = SessionObject(data, data.id);
  out["command"] = static_cast<int>(command);
  return base::extension::WriteCompactJson(out);
}

std::string SingleSessionDataToJsonStr(const service::SessionFields& data) {
  Json::Value out = SessionObject(data, data.id);
  out["last_updated_msg"] = true;
  return base::extension::WriteCompactJson(out);
}

std::string ClearedSessionDataToJsonStr(const service::SessionFields& data) {
  Json::Value out = SessionObject(data, data.id);
  out["command"] = static_cast<int>(service::kSessionCommandMsgDeleted);
  out["msg_from_account"] = "";
  out.removeMember("robot_session");
  return base::extension::WriteCompactJson(out);
}

std::string SessionListToJsonStr(const std::map<std::string, service::SessionData>& sessions, uint32_t total) {
  Json::Value out(Json::objectValue);
  out["count"] = static_cast<int>(sessions.size());
  out["unread_counts"] = total;
  for (const auto& entry : sessions) {
    if (entry.second.msg_type == service::kSessionNoLastMsgType)
      continue;
    Json::Value item = SessionObject(entry.second, FetchSessionIdFromItemId(entry.first));
    item["last_updated_msg"] = true;
    out["content"].append(item);
  }
  return base::extension::WriteCompactJson(out);
}

std::string NullSessionJsonStr() { return base::extension::WriteCompactJson(Json::Value()); }

}  // namespace yub

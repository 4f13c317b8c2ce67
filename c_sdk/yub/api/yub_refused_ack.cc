/*
 * Builds the ack JSON for a send refused at the door and binds it to the host's kept callback
 * pair. The returned function delivers it, so nothing is delivered here.
 */
#include "c_sdk/yub/api/yub_refused_ack.h"

#include <json/value.h>

#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"

namespace yub {
namespace capi {
inline namespace YUB_CAPI_LIBRARY_NAMESPACE {

namespace {

std::string TextMember(const Json::Value& msg, const char* key) {
  std::string text;
  (void)JsonAsString(JsonMember(msg, key), text);
  return text;
}

}  // namespace

std::function<void()> RefusedSendAck(KeptPair<yub_text_cb_func>& kept, const RefusedAck& shape, const char* json_msg) {
  // A null json_msg is parsed as empty text, and the parse result is ignored, so an ack is built
  // either way.
  Json::Value msg;
  (void)JsonParseObject(json_msg ? json_msg : "", msg);
  Json::Value ack;
  ack["talk_id"] = TextMember(msg, shape.receiver_key);
  ack["msg_id"] = TextMember(msg, "client_msg_id");
  ack["rescode"] = kRefusedCode;
  if (shape.with_time_tag)
    ack["msg_timetag"] = 0;
  return kept.RefusalOf(GetNoStyledJsonString(ack));
}

}  // namespace YUB_CAPI_LIBRARY_NAMESPACE
}  // namespace capi
}  // namespace yub

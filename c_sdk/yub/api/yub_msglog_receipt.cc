// The message-history family's receipt rows: each is one row of the C adaptor
// around a TalkManager operation or host slot.
#include "yub_sdk/yub_msglog.h"

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/talk/talk_manager.h"

namespace {

yub::TalkManager* Manager() { return yub::TalkManager::GetInstance(); }

}  // namespace

extern "C" {

// json_extension is accepted but not handed on; the extension argument of the host's callback is
// filled from kNullText instead.
void yub_msglog_send_receipt_async(const char* json_msg, const char* json_extension, yub_result_cb_func cb,
                                   const void* user_data) {
  // Comes before the manager is touched: a call refused at the door is answered through cb with
  // the host's user_data and goes no further.
  YUB_API_DOOR_ANSWER(cb, user_data);
  (void)json_extension;
  YUB_API_LOG("[api]msglog.call send receipt");
  Manager()->InvokeSendReceipt(yub::capi::Str(json_msg),
                               yub::capi::BindResult<int32_t, std::string>(
                                   "[api]msglog.invoke send receipt cb, res:{0}", cb, user_data, yub::capi::kNullText));
}

// Returns the manager's answer directly, without a callback. A call refused at the door returns
// false too, so false does not prove that the message is unread.
bool yub_msglog_query_be_readed(const char* json_msg) {
  YUB_API_DOOR_OR(false);
  const bool readed = Manager()->QuerySendedMsgBeReaded(yub::capi::Str(json_msg));
  // Logged after the query so that the line carries the answer.
  YUB_API_LOG("[api]msglog.call query be readed, {0}", readed);
  return readed;
}

bool yub_msglog_query_receipt_sent(const char* json_msg) {
  YUB_API_DOOR_OR(false);
  const bool sent = Manager()->QueryReceivedMsgReceiptSent(yub::capi::Str(json_msg));
  YUB_API_LOG("[api]msglog.call query receipt sent, {0}", sent);
  return sent;
}

// Fills the manager's msg_status_changed_cb slot. No log format is passed to the binding, and
// json_extension is not kept.
void yub_msglog_reg_status_changed_cb(const char* json_extension, yub_result_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  YUB_API_LOG("[api]msglog.reg status changed cb");
  Manager()->msg_status_changed_cb.Set(
      yub::capi::BindNotice<int32_t, std::string>(nullptr, cb, user_data, yub::capi::kNullText));
}

}  // extern "C"

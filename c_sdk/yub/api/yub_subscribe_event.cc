// The event-subscription family: each function is one row of the C adaptor
// around one SubscribeEventManager operation.
#include "yub_sdk/yub_subscribe_event.h"

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/subscribe_event/subscribe_event_manager.h"

namespace {

using yub::SubscribeEventManager;
using yub::capi::Str;

// Like its counterpart in the signalling family, this is called after the door macro in each
// exported function, and the pointer is not kept.
SubscribeEventManager* Manager() { return SubscribeEventManager::GetInstance(); }

// Shared by the operations that answer with two integers and two texts. The caller supplies the
// log line, whose {0} is filled with the first value delivered.
SubscribeEventManager::EventCallback EventCallback(const char* invoke_line, yub_subscribe_event_cb_func cb,
                                                   const void* user_data) {
  // The type list has to agree with both the manager's callback signature and the host's function
  // type. A change to one of them needs a change here as well.
  return yub::capi::BindResult<int32_t, int32_t, std::string, std::string>(invoke_line, cb, user_data);
}

// The manager writes the push lines itself; the extension is empty.
SubscribeEventManager::PushCallback PushCallback(yub_push_event_cb_func cb, const void* user_data) {
  // The null first argument means that the binder gets no delivery line to write. The manager
  // hands over an integer and a text, and kEmptyText fills the remaining text argument of the host
  // function.
  return yub::capi::BindNotice<int32_t, std::string>(nullptr, cb, user_data, yub::capi::kEmptyText);
}

}  // namespace

extern "C" {

// The unnamed text parameter belongs to the C signature but is not read, so what the host passes
// there has no effect. The same holds for the unnamed parameters of the functions below.
void yub_subscribe_event_reg_push_event_cb(const char*, yub_push_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]subscribe event.reg push event cb");
  Manager()->RegisterPushEventCallback(PushCallback(cb, user_data));
}

void yub_subscribe_event_reg_batch_push_event_cb(const char*, yub_push_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]subscribe event.reg batch push event cb");
  // The batch callback has the same shape as the single one, so a host can register one function
  // for both.
  Manager()->RegisterBatchPushEventCallback(PushCallback(cb, user_data));
}

void yub_publish_event(const char* event_json, const char*, yub_subscribe_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]subscribe event.call publish event");
  // The event JSON is handed on as text. This layer does not parse or check it.
  Manager()->InvokePublishEvent(
      Str(event_json), EventCallback("[api]subscribe event.invoke publish event cb({0})", cb, user_data));
}

void yub_subscribe_event(int event_type, int64_t ttl, int sync_event, const char* accounts, const char*,
                         yub_subscribe_event_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]subscribe event.call subscribe event");
  // The event type, the ttl and the sync flag go on exactly as given, with no range check in this
  // layer.
  Manager()->InvokeSubscribe(event_type, ttl, sync_event, Str(accounts),
                             EventCallback("[api]subscribe event.invoke subscribe event cb({0})", cb, user_data));
}

void yub_unsubscribe_event(int event_type, const char* accounts, const char*, yub_subscribe_event_cb_func cb,
                           const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]subscribe event.call unsubscribe event");
  Manager()->InvokeUnSubscribe(event_type, Str(accounts),
                               EventCallback("[api]subscribe event.invoke unsubscribe event ({0})", cb, user_data));
}

void yub_batch_unsubscribe_event(int event_type, const char*, yub_batch_unsubscribe_event_cb_func cb,
                                 const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]subscribe event.call batch unsubscribe event");
  // The answer carries one text less than the other operations do, and the host function has its
  // own type, so EventCallback does not fit and the binding is written out.
  Manager()->InvokeBatchUnSubscribe(event_type, yub::capi::BindResult<int32_t, int32_t, std::string>(
                                                    "[api]subscribe event.invoke batch unsubscribe event cb({0})",
                                                    cb, user_data));
}

void yub_query_subscribe_event(int event_type, const char* accounts, const char*, yub_subscribe_event_cb_func cb,
                               const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]subscribe event.call query subscribe event");
  Manager()->InvokeQuerySubscribe(
      event_type, Str(accounts),
      EventCallback("[api]subscribe event.invoke query subscribe event cb({0})", cb, user_data));
}

void yub_batch_query_subscribe_event(int event_type, const char*, yub_subscribe_event_cb_func cb,
                                     const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]subscribe event.call batch query subscribe event");
  // No account list is passed, as in the batch unsubscribe, but the answer has the full shape with
  // two texts and can use EventCallback.
  Manager()->InvokeBatchQuerySubscribe(
      event_type, EventCallback("[api]subscribe event.invoke batch query subscribe event cb({0})", cb, user_data));
}

}  // extern "C"

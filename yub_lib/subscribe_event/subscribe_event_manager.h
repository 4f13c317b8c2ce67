// The host's way to events: publishing, subscribing to other accounts'
// events, and the pushed events turned into JSON. Requests run on the
// caller's thread (they only post); replies, pushes and the host callbacks
// run on the core thread (2).
#ifndef YUB_LIB_SUBSCRIBE_EVENT_SUBSCRIBE_EVENT_MANAGER_H_
#define YUB_LIB_SUBSCRIBE_EVENT_SUBSCRIBE_EVENT_MANAGER_H_

#include <cstdint>
#include <functional>
#include <string>

#include "core/core/core_callback_param.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/subscribe_event/subscribe_event_protocol.h"

namespace yub {

class SubscribeEventManager : public nbase::SupportWeakCallback,
                              public nbase::Singleton<SubscribeEventManager, true> {
 public:
  // (result code, event type, result JSON, extension text)
  using EventCallback = service::EventResultCallback;
  // (result code, event type, extension text)
  using BatchUnSubscribeCallback = std::function<void(int32_t, int32_t, const std::string&)>;
  // (result code, event JSON or array of events); the C layer adds the empty extension.
  using PushCallback = std::function<void(int32_t, const std::string&)>;

  SubscribeEventManager() = default;
  ~SubscribeEventManager() override = default;

  // An empty function switches the notification off.
  void RegisterPushEventCallback(PushCallback callback) { push_cb_.Set(std::move(callback)); }
  void RegisterBatchPushEventCallback(PushCallback callback) { batch_push_cb_.Set(std::move(callback)); }

  void InvokePublishEvent(const std::string& event_json, const EventCallback& callback);
  void InvokeSubscribe(int32_t event_type, int64_t ttl, int32_t sync_flag, const std::string& accounts_json,
                       const EventCallback& callback);
  void InvokeUnSubscribe(int32_t event_type, const std::string& accounts_json, const EventCallback& callback);
  void InvokeBatchUnSubscribe(int32_t event_type, const BatchUnSubscribeCallback& callback);
  void InvokeQuerySubscribe(int32_t event_type, const std::string& accounts_json, const EventCallback& callback);
  void InvokeBatchQuerySubscribe(int32_t event_type, const EventCallback& callback);

  // Reply handlers (core thread).
  void CallbackPublishEvent(base::core::IAsynCallbackParam* param);
  void CallbackSubscribe(base::core::IAsynCallbackParam* param);
  void CallbackUnSubscribe(base::core::IAsynCallbackParam* param);
  void CallbackBatchUnSubscribe(base::core::IAsynCallbackParam* param);
  void CallbackQuerySubscribe(base::core::IAsynCallbackParam* param);
  void CallbackBatchQuerySubscribe(base::core::IAsynCallbackParam* param);

  // Pushes (core thread).
  void InvokePushEventCallback(base::core::IAsynCallbackParam* param);
  void InvokeBatchPushEventCallback(base::core::IAsynCallbackParam* param);

 private:
  service::EventReplyCallback Reply(void (SubscribeEventManager::*handler)(base::core::IAsynCallbackParam*));

  CallbackSlot<int32_t, const std::string&> push_cb_;
  CallbackSlot<int32_t, const std::string&> batch_push_cb_;
};

// The forwarders registered on the event-subscription service after login.
void PushEventCallback(base::core::IAsynCallbackParam* param);
void BatchPushEventCallback(base::core::IAsynCallbackParam* param);

}  // namespace yub

#endif  // YUB_LIB_SUBSCRIBE_EVENT_SUBSCRIBE_EVENT_MANAGER_H_

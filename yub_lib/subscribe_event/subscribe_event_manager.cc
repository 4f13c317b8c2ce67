/*
 * Turns the host's event requests into calls on the event service, and the service's replies and
 * pushes into JSON for the host. A request reads its JSON, takes a hold on the service and passes
 * on both a reply handler of this manager and the host's callback. That callback travels with the
 * request and comes back inside the reply's parameter, where the handler finds it, so no list of
 * pending requests is kept here. Pushes belong to no request: they enter through the free
 * functions at the end and go to the callback registered for them, if there is one.
 */
#include "yub_lib/subscribe_event/subscribe_event_manager.h"

#include <json/value.h>

#include <list>

#include "core/core/held_service.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_lib/helper/check_service.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/subscribe_event/event_json.h"
#include "yub_service/service/subscribe_event/subscribe_event_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

// Held: the host's thread uses it while a logout may take it down.
base::core::HeldService<service::ISubscribeEventService> EventService() {
  // Each request takes its own hold, tests it, and keeps it in a local until its call on the
  // service has returned.
  return base::core::HoldServiceOf<service::ISubscribeEventService>(service::IYubCore_Get());
}

// A text that is no array of texts gives an empty list; the request still goes.
std::list<std::string> Accounts(const std::string& accounts_json) {
  std::list<std::string> accounts;
  StrArrayToList(accounts_json, accounts);
  return accounts;
}

Json::Value EventArray(const std::list<base::core::Property>& events) {
  // A default Json::Value is null and becomes an array with its first append, so an empty batch
  // gives null and not [].
  Json::Value array;
  for (const base::core::Property& event : events)
    array.append(PropertyToEventJsonStr(event));
  return array;
}

Json::Value SubscriptionArray(const std::list<base::core::Property>& subscriptions) {
  // As with events, no subscriptions at all give null and not an empty array.
  Json::Value array;
  for (const base::core::Property& subscription : subscriptions)
    array.append(PropertyToEventSubscribeJsonStr(subscription));
  return array;
}

// Hands a reply to its host callback as compact JSON, whatever its code.
template <typename Param>
void Deliver(base::core::IAsynCallbackParam* param, Json::Value (*payload)(const Param&)) {
  // The cast picks out the reply type this handler expects; `payload` then makes the JSON from
  // that type's own fields. A failed reply takes the same path, so the host gets the payload next
  // to the error code.
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* reply = dynamic_cast<Param*>(param);
  // Tested before `payload` runs, so no JSON is built for a reply that nobody waits for.
  if (!reply || !reply->callback)
    return;
  reply->callback(reply->code, reply->event_type, GetNoStyledJsonString(payload(*reply)), std::string());
}

Json::Value PublishedEvent(const service::PublishEventParam& param) { return PropertyToEventJsonStr(param.event); }
// An empty list reaches the host as null.
Json::Value ReplyAccounts(const service::EventAccountsParam& param) {
  return param.accounts.empty() ? Json::Value() : ListToStrArray(param.accounts);
}
Json::Value ReplySubscriptions(const service::EventSubscriptionsParam& param) {
  return SubscriptionArray(param.subscriptions);
}

}  // namespace

namespace {

// What a host hears when the event service is not there (no login, a logout
// or the clean-up under way).
void AnswerAbsent(int32_t event_type, const SubscribeEventManager::EventCallback& callback) {
  // The event type is handed on so that the host can tell which request was refused; the two empty
  // texts stand for the result JSON and the extension.
  tools::AnswerAbsentService(callback, event_type, std::string(), std::string());
}

}  // namespace

// Binds one of the reply handlers to this manager through a weak callback, so a reply that arrives
// after the manager is gone does not reach a dead `this`.
service::EventReplyCallback SubscribeEventManager::Reply(
    void (SubscribeEventManager::*handler)(base::core::IAsynCallbackParam*)) {
  return ToWeakCallback([this, handler](base::core::IAsynCallbackParam* param) { (this->*handler)(param); });
}

void SubscribeEventManager::InvokePublishEvent(const std::string& event_json, const EventCallback& callback) {
  base::core::Property event;
  // Read before the service is asked for, so an unreadable event is a parameter error with or
  // without a login. The host hears it before this call returns, with event type 0 because no type
  // could be taken from the text.
  if (!EventJsonStrToProperty(event_json, event)) {
    YLOG_WAR("[SubscribeEvent] Publish refused: the event does not read");
    if (callback)
      callback(base::core::kResParameterError, 0, std::string(), std::string());
    return;
  }
  auto events = EventService();
  if (!events)
    return AnswerAbsent(event.get_int32(1), callback);  // tag 1: the event type
  // The handler and the host's callback go in as separate arguments: the service runs the handler,
  // and the handler runs the callback it finds in the reply.
  events->Invoke_PublishEvent(event, Reply(&SubscribeEventManager::CallbackPublishEvent), callback);
}

void SubscribeEventManager::InvokeSubscribe(int32_t event_type, int64_t ttl, int32_t sync_flag,
                                            const std::string& accounts_json, const EventCallback& callback) {
  // The accounts are read before the hold is taken, so the service is held for the call alone.
  const std::list<std::string> accounts = Accounts(accounts_json);
  if (auto events = EventService())
    events->Invoke_Subscribe(event_type, ttl, sync_flag, accounts, Reply(&SubscribeEventManager::CallbackSubscribe),
                             callback);
  else
    AnswerAbsent(event_type, callback);
}

void SubscribeEventManager::InvokeUnSubscribe(int32_t event_type, const std::string& accounts_json,
                                              const EventCallback& callback) {
  const std::list<std::string> accounts = Accounts(accounts_json);
  if (auto events = EventService())
    events->Invoke_UnSubscribe(event_type, accounts, Reply(&SubscribeEventManager::CallbackUnSubscribe), callback);
  else
    AnswerAbsent(event_type, callback);
}

void SubscribeEventManager::InvokeBatchUnSubscribe(int32_t event_type, const BatchUnSubscribeCallback& callback) {
  auto events = EventService();
  if (!events) {
    // This callback has no result JSON, so the helper is called directly with the extension as its
    // one text; AnswerAbsent fits only the four-argument form.
    tools::AnswerAbsentService(callback, event_type, std::string());
    return;
  }
  // The service carries four-argument callbacks, so the host's three-argument one is wrapped and
  // the result JSON dropped on the way. An empty callback must stay empty: a wrapper around it
  // would count as set, pass the test in CallbackBatchUnSubscribe and then throw
  // std::bad_function_call when run.
  EventCallback carried;
  if (callback) {
    carried = [callback](int32_t code, int32_t type, const std::string&, const std::string& ext) {
      callback(code, type, ext);
    };
  }
  events->Invoke_BatchUnSubscribe(event_type, Reply(&SubscribeEventManager::CallbackBatchUnSubscribe), carried);
}

void SubscribeEventManager::InvokeQuerySubscribe(int32_t event_type, const std::string& accounts_json,
                                                 const EventCallback& callback) {
  const std::list<std::string> accounts = Accounts(accounts_json);
  if (auto events = EventService())
    events->Invoke_QuerySubscribe(event_type, accounts, Reply(&SubscribeEventManager::CallbackQuerySubscribe),
                                  callback);
  else
    AnswerAbsent(event_type, callback);
}

void SubscribeEventManager::InvokeBatchQuerySubscribe(int32_t event_type, const EventCallback& callback) {
  if (auto events = EventService())
    events->Invoke_BatchQuerySubscribe(event_type, Reply(&SubscribeEventManager::CallbackBatchQuerySubscribe),
                                       callback);
  else
    AnswerAbsent(event_type, callback);
}

// The host gets back the event held by the service's reply, not the text it passed in.
void SubscribeEventManager::CallbackPublishEvent(base::core::IAsynCallbackParam* param) {
  Deliver<service::PublishEventParam>(param, PublishedEvent);
}

void SubscribeEventManager::CallbackSubscribe(base::core::IAsynCallbackParam* param) {
  Deliver<service::EventAccountsParam>(param, ReplyAccounts);
}

// Subscribing and unsubscribing share one parameter type, so both replies give the host an array
// of accounts.
void SubscribeEventManager::CallbackUnSubscribe(base::core::IAsynCallbackParam* param) {
  Deliver<service::EventAccountsParam>(param, ReplyAccounts);
}

// Written out without Deliver because the reply has no payload. The first empty text is the one
// the wrapper from InvokeBatchUnSubscribe drops, and the second reaches the host as the extension.
void SubscribeEventManager::CallbackBatchUnSubscribe(base::core::IAsynCallbackParam* param) {
  auto* reply = dynamic_cast<service::BatchUnSubscribeEventParam*>(param);
  if (reply && reply->callback)
    reply->callback(reply->code, reply->event_type, std::string(), std::string());
}

void SubscribeEventManager::CallbackQuerySubscribe(base::core::IAsynCallbackParam* param) {
  Deliver<service::EventSubscriptionsParam>(param, ReplySubscriptions);
}

// Same parameter type and JSON as the query by accounts, so a host can read both answers with the
// same code.
void SubscribeEventManager::CallbackBatchQuerySubscribe(base::core::IAsynCallbackParam* param) {
  Deliver<service::EventSubscriptionsParam>(param, ReplySubscriptions);
}

void SubscribeEventManager::InvokePushEventCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* push = dynamic_cast<service::PushEventParam*>(param);
  if (!push)
    return;
  // Logged before the slot is tested, so a push leaves a trace even when no host callback is
  // registered.
  YLOG_APP("[api]subscribe event.invoke push event cb, event type:{0}")
      << push->event.get_uint32(service::kSubscribeTagEventType);
  // The event is turned into JSON only when a callback is set.
  if (push_cb_.IsSet())
    push_cb_.Run(push->code, GetNoStyledJsonString(PropertyToEventJsonStr(push->event)));
}

void SubscribeEventManager::InvokeBatchPushEventCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* push = dynamic_cast<service::BatchPushEventParam*>(param);
  if (!push)
    return;
  YLOG_APP("[api]subscribe event.invoke batch push event cb");
  // The whole batch is one call with one code, not a call for each event.
  if (batch_push_cb_.IsSet())
    batch_push_cb_.Run(push->code, GetNoStyledJsonString(EventArray(push->events)));
}

// Plain functions with no object bound to them; the manager is looked up again for each push.
void PushEventCallback(base::core::IAsynCallbackParam* param) {
  SubscribeEventManager::GetInstance()->InvokePushEventCallback(param);
}

void BatchPushEventCallback(base::core::IAsynCallbackParam* param) {
  SubscribeEventManager::GetInstance()->InvokeBatchPushEventCallback(param);
}

}  // namespace yub

#include "yub_service/service/subscribe_event/subscribe_event_service.h"

#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

constexpr int kDefaultTimeout = -1;  // the core's configured waitable time-out

// A request of one event type (and, for the account kind, its accounts).
template <typename Request = EventPropertyRequest>
Request TypeRequest(int32_t event_type, const EventResultCallback& callback) {
  Request request;
  request.property.put_uint32(kSubscribeTagEventType, static_cast<uint32_t>(event_type));
  request.callback = callback;
  return request;
}

EventAccountsRequest AccountsRequest(int32_t event_type, const std::list<std::string>& accounts,
                                     const EventResultCallback& callback) {
  EventAccountsRequest request = TypeRequest<EventAccountsRequest>(event_type, callback);
  request.accounts = accounts;
  return request;
}

// The request a reply belongs to; both request kinds travel as the property
// kind's base, so the context holds one of the two.
EventPropertyRequest RequestOf(const base::core::CoreCallback& callback) {
  if (const auto* accounts = nbase::any_cast_ptr<EventAccountsRequest>(&callback.context))
    return *accounts;
  if (const auto* plain = nbase::any_cast_ptr<EventPropertyRequest>(&callback.context))
    return *plain;
  return EventPropertyRequest();
}

// Fills the common part of a reply record, reads the body into it on 200 and
// hands it to the caller.
template <typename Param, typename ReadBody>
void Answer(const base::core::LinkFrame& frame, const base::core::CoreCallback& callback, ReadBody read_body) {
  const EventPropertyRequest request = RequestOf(callback);
  Param param;
  param.code = frame.res;
  param.event_type = static_cast<int32_t>(request.property.get_uint32(kSubscribeTagEventType));
  param.callback = request.callback;
  if (frame.res == base::core::ResultOk)
    read_body(param);
  if (callback.callback)
    callback.callback(&param);
}

}  // namespace

SubscribeEventService::SubscribeEventService() : ISubscribeEventService(base::core::SVID_YUB_SUBSCRIBE_EVENT) {}
SubscribeEventService::~SubscribeEventService() = default;

void SubscribeEventService::PostRemote(const std::function<void()>& remote) {
  nbase::ThreadManager::PostTask(kThreadCore, ToWeakCallback(remote));
}

void SubscribeEventService::Send(uint8_t cid, const EventPropertyRequest& request, const EventReplyCallback& reply) {
  auto core = IYubCore_Get();
  if (!core)
    return;
  base::core::LinkFrame frame(base::core::SVID_YUB_SUBSCRIBE_EVENT, cid);
  // The context keeps the request's own kind, so its accounts travel too.
  nbase::any context;
  if (const auto* accounts = dynamic_cast<const EventAccountsRequest*>(&request))
    context = nbase::any(*accounts);
  else
    context = nbase::any(request);
  core->SendWaitablePacket(frame, request, base::core::CoreCallback(reply, std::move(context)), kDefaultTimeout);
}

void SubscribeEventService::Invoke_PublishEvent(const base::core::Property& event, const EventReplyCallback& reply,
                                                const EventResultCallback& callback) {
  PostRemote([this, event, reply, callback] { Remote_PublishEvent(event, reply, callback); });
}

void SubscribeEventService::Remote_PublishEvent(const base::core::Property& event, const EventReplyCallback& reply,
                                                const EventResultCallback& callback) {
  PublishEventRequest request;
  request.property = event;
  request.callback = callback;
  Send(kEventCidPublish, request, reply);
}

void SubscribeEventService::Invoke_Subscribe(int32_t event_type, int64_t ttl, int32_t sync_flag,
                                             const std::list<std::string>& accounts, const EventReplyCallback& reply,
                                             const EventResultCallback& callback) {
  PostRemote([this, event_type, ttl, sync_flag, accounts, reply, callback] {
    Remote_Subscribe(event_type, ttl, sync_flag, accounts, reply, callback);
  });
}

void SubscribeEventService::Remote_Subscribe(int32_t event_type, int64_t ttl, int32_t sync_flag,
                                             const std::list<std::string>& accounts, const EventReplyCallback& reply,
                                             const EventResultCallback& callback) {
  SubscribeRequest request = AccountsRequest(event_type, accounts, callback);
  request.property.put_uint64(kSubscribeTagTtl, static_cast<uint64_t>(ttl));
  request.property.put_uint32(kSubscribeTagSyncFlag, static_cast<uint32_t>(sync_flag));
  Send(kEventCidSubscribe, request, reply);
}

void SubscribeEventService::Invoke_UnSubscribe(int32_t event_type, const std::list<std::string>& accounts,
                                               const EventReplyCallback& reply, const EventResultCallback& callback) {
  PostRemote([this, event_type, accounts, reply, callback] { Remote_UnSubscribe(event_type, accounts, reply, callback); });
}

void SubscribeEventService::Remote_UnSubscribe(int32_t event_type, const std::list<std::string>& accounts,
                                               const EventReplyCallback& reply, const EventResultCallback& callback) {
  Send(kEventCidUnSubscribe, AccountsRequest(event_type, accounts, callback), reply);
}

void SubscribeEventService::Invoke_BatchUnSubscribe(int32_t event_type, const EventReplyCallback& reply,
                                                    const EventResultCallback& callback) {
  PostRemote([this, event_type, reply, callback] { Remote_BatchUnSubscribe(event_type, reply, callback); });
}

void SubscribeEventService::Remote_BatchUnSubscribe(int32_t event_type, const EventReplyCallback& reply,
                                                    const EventResultCallback& callback) {
  Send(kEventCidBatchUnSubscribe, TypeRequest(event_type, callback), reply);
}

void SubscribeEventService::Invoke_QuerySubscribe(int32_t event_type, const std::list<std::string>& accounts,
                                                  const EventReplyCallback& reply,
                                                  const EventResultCallback& callback) {
  PostRemote(
      [this, event_type, accounts, reply, callback] { Remote_QuerySubscribe(event_type, accounts, reply, callback); });
}

void SubscribeEventService::Remote_QuerySubscribe(int32_t event_type, const std::list<std::string>& accounts,
                                                  const EventReplyCallback& reply,
                                                  const EventResultCallback& callback) {
  Send(kEventCidQuerySubscribe, AccountsRequest(event_type, accounts, callback), reply);
}

void SubscribeEventService::Invoke_BatchQuerySubscribe(int32_t event_type, const EventReplyCallback& reply,
                                                       const EventResultCallback& callback) {
  PostRemote([this, event_type, reply, callback] { Remote_BatchQuerySubscribe(event_type, reply, callback); });
}

void SubscribeEventService::Remote_BatchQuerySubscribe(int32_t event_type, const EventReplyCallback& reply,
                                                       const EventResultCallback& callback) {
  Send(kEventCidBatchQuerySubscribe, TypeRequest(event_type, callback), reply);
}

bool SubscribeEventService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                             const base::core::CoreCallback& callback) {
  switch (frame.cid) {
    case kEventCidPublish:
      Answer<PublishEventParam>(frame, callback, [&body](PublishEventParam& param) {
        PublishEventResponse response;
        response.unmarshal(body);
        param.event = std::move(response.property);
      });
      return true;
    case kEventCidSubscribe:
    case kEventCidUnSubscribe: {
      auto read = [&body](EventAccountsParam& param) {
        SubscribeResponse response;
        response.unmarshal(body);
        param.accounts = std::move(response.accounts);
      };
      if (frame.cid == kEventCidSubscribe)
        Answer<SubscribeEventParam>(frame, callback, read);
      else
        Answer<UnSubscribeEventParam>(frame, callback, read);
      return true;
    }
    case kEventCidBatchUnSubscribe:
      Answer<BatchUnSubscribeEventParam>(frame, callback, [](BatchUnSubscribeEventParam&) {});
      return true;
    case kEventCidQuerySubscribe:
    case kEventCidBatchQuerySubscribe: {
      auto read = [&body](EventSubscriptionsParam& param) {
        QuerySubscribeResponse response;
        response.unmarshal(body);
        param.subscriptions = std::move(response.properties);
      };
      if (frame.cid == kEventCidQuerySubscribe)
        Answer<QuerySubscribeParam>(frame, callback, read);
      else
        Answer<BatchQuerySubscribeParam>(frame, callback, read);
      return true;
    }
    default:
      return false;
  }
}

int SubscribeEventService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  switch (frame.cid) {
    case kEventCidPushEvent:
      OnPacket_PushEvent(frame, body);
      return frame.res;
    case kEventCidBatchPushEvent:
      OnPacket_BatchPushEvent(frame, body);
      return frame.res;
    default:
      YLOG_APP("SubscribeEventService OnPacket command id {0} is not support: ") << static_cast<int>(frame.cid);
      return base::core::kOnPacketCommandNotSupport;
  }
}

void SubscribeEventService::OnPacket_PushEvent(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  PushEventParam param;
  param.code = frame.res;
  if (frame.res == base::core::ResultOk) {
    PushEventResponse response;
    response.unmarshal(body);
    param.event = std::move(response.property);
  }
  push_cb_.Run(&param);
}

void SubscribeEventService::OnPacket_BatchPushEvent(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  BatchPushEventParam param;
  param.code = frame.res;
  if (frame.res == base::core::ResultOk) {
    BatchPushEventResponse response;
    response.unmarshal(body);
    param.events = std::move(response.properties);
  }
  batch_push_cb_.Run(&param);
}

}  // namespace service
}  // namespace yub

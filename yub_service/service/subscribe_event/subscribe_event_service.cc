/*
 * Sends the event commands and turns their answers and the server's pushes into records for the
 * host. An Invoke_ method builds a request holding the property, any accounts and the host
 * callback, and sends it with the command constant that names its answer handler. The answer comes
 * in through OnWaitablePacket and DeliverAnswer, and OnEventAnswer reads the event type and host
 * callback back from that same request. Pushes belong to no request: they come in through OnPacket
 * and go to the two registered push callbacks.
 */
#include "yub_service/service/subscribe_event/subscribe_event_service.h"

#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// A request of one event type (and, for the account kind, its accounts).
template <typename Request = EventPropertyRequest>
Request TypeRequest(int32_t event_type, const EventResultCallback& callback) {
  // The event type serves twice: it is sent as tag 1, and OnEventAnswer reads it back from the
  // kept request. The callback is a plain field of the request that marshal does not write, so it
  // stays on this side.
  Request request;
  request.property.put_uint32(kSubscribeTagEventType, static_cast<uint32_t>(event_type));
  request.callback = callback;
  return request;
}

EventAccountsRequest AccountsRequest(int32_t event_type, const std::list<std::string>& accounts,
                                     const EventResultCallback& callback) {
  // Built as the account kind from the start, so that the type tag and callback are set in one
  // place for both kinds of request.
  EventAccountsRequest request = TypeRequest<EventAccountsRequest>(event_type, callback);
  request.accounts = accounts;
  return request;
}

// What a reply body adds to the caller's record.
void Fill(EventReplyParam&, NoReply&) {}
// The overload is picked by the reply type and the base class of the record. QuerySubscribeParam
// with an EventPropertyListResponse, for example, takes the one that fills subscriptions, and a
// command with NoReply takes the empty one. The contents are moved, so the reply must not be read
// after Fill.
void Fill(PublishEventParam& param, EventPropertyResponse& reply) { param.event = std::move(reply.property); }
void Fill(EventAccountsParam& param, SubscribeResponse& reply) { param.accounts = std::move(reply.accounts); }
void Fill(EventSubscriptionsParam& param, EventPropertyListResponse& reply) {
  param.subscriptions = std::move(reply.properties);
}

}  // namespace

SubscribeEventService::SubscribeEventService() : ISubscribeEventService(base::core::SVID_YUB_SUBSCRIBE_EVENT) {}
SubscribeEventService::~SubscribeEventService() = default;

// Each constant ties a command id to its request and reply types and to the OnEventAnswer instance
// for its record. The record's base class must suit the reply type, or no Fill overload matches
// and the code does not compile.
const SubscribeEventService::EventCommand<EventPropertyRequest, EventPropertyResponse>
    SubscribeEventService::kPublishEvent{base::core::SVID_YUB_SUBSCRIBE_EVENT, kEventCidPublish,
                                         &SubscribeEventService::OnEventAnswer<PublishEventParam>};
const SubscribeEventService::EventCommand<EventAccountsRequest, SubscribeResponse> SubscribeEventService::kSubscribe{
    base::core::SVID_YUB_SUBSCRIBE_EVENT, kEventCidSubscribe,
    &SubscribeEventService::OnEventAnswer<SubscribeEventParam>};
const SubscribeEventService::EventCommand<EventAccountsRequest, SubscribeResponse>
    SubscribeEventService::kUnSubscribe{base::core::SVID_YUB_SUBSCRIBE_EVENT, kEventCidUnSubscribe,
                                        &SubscribeEventService::OnEventAnswer<UnSubscribeEventParam>};
const SubscribeEventService::EventCommand<EventPropertyRequest> SubscribeEventService::kBatchUnSubscribe{
    base::core::SVID_YUB_SUBSCRIBE_EVENT, kEventCidBatchUnSubscribe,
    &SubscribeEventService::OnEventAnswer<BatchUnSubscribeEventParam>};
const SubscribeEventService::EventCommand<EventAccountsRequest, EventPropertyListResponse>
    SubscribeEventService::kQuerySubscribe{base::core::SVID_YUB_SUBSCRIBE_EVENT, kEventCidQuerySubscribe,
                                           &SubscribeEventService::OnEventAnswer<QuerySubscribeParam>};
const SubscribeEventService::EventCommand<EventPropertyRequest, EventPropertyListResponse>
    SubscribeEventService::kBatchQuerySubscribe{base::core::SVID_YUB_SUBSCRIBE_EVENT, kEventCidBatchQuerySubscribe,
                                                &SubscribeEventService::OnEventAnswer<BatchQuerySubscribeParam>};

// Sends the event as the caller built it and adds no tag. The event type reported with the answer
// is therefore whatever the caller put under tag 1.
void SubscribeEventService::Invoke_PublishEvent(const base::core::Property& event, const EventReplyCallback& reply,
                                                const EventResultCallback& callback) {
  PublishEventRequest request;
  request.property = event;
  request.callback = callback;
  SendCommand(FROM_HERE, this, kPublishEvent, std::move(request), reply);
}

// The signed arguments are cast to the unsigned wire types, so a negative value wraps: a ttl of -1
// is put as 18446744073709551615. The type tag is already in the property when the ttl and sync
// flag are added.
void SubscribeEventService::Invoke_Subscribe(int32_t event_type, int64_t ttl, int32_t sync_flag,
                                             const std::list<std::string>& accounts, const EventReplyCallback& reply,
                                             const EventResultCallback& callback) {
  SubscribeRequest request = AccountsRequest(event_type, accounts, callback);
  request.property.put_uint64(kSubscribeTagTtl, static_cast<uint64_t>(ttl));
  request.property.put_uint32(kSubscribeTagSyncFlag, static_cast<uint32_t>(sync_flag));
  SendCommand(FROM_HERE, this, kSubscribe, std::move(request), reply);
}

void SubscribeEventService::Invoke_UnSubscribe(int32_t event_type, const std::list<std::string>& accounts,
                                               const EventReplyCallback& reply, const EventResultCallback& callback) {
  SendCommand(FROM_HERE, this, kUnSubscribe, AccountsRequest(event_type, accounts, callback), reply);
}

void SubscribeEventService::Invoke_BatchUnSubscribe(int32_t event_type, const EventReplyCallback& reply,
                                                    const EventResultCallback& callback) {
  SendCommand(FROM_HERE, this, kBatchUnSubscribe, TypeRequest(event_type, callback), reply);
}

void SubscribeEventService::Invoke_QuerySubscribe(int32_t event_type, const std::list<std::string>& accounts,
                                                  const EventReplyCallback& reply,
                                                  const EventResultCallback& callback) {
  SendCommand(FROM_HERE, this, kQuerySubscribe, AccountsRequest(event_type, accounts, callback), reply);
}

void SubscribeEventService::Invoke_BatchQuerySubscribe(int32_t event_type, const EventReplyCallback& reply,
                                                       const EventResultCallback& callback) {
  SendCommand(FROM_HERE, this, kBatchQuerySubscribe, TypeRequest(event_type, callback), reply);
}

// Answers to the commands above take this path, while OnPacket knows the two push ids and no
// others.
bool SubscribeEventService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                             const base::core::CoreCallback& callback) {
  return DeliverAnswer(frame, body, callback);
}

template <typename Param, typename Request, typename Reply>
void SubscribeEventService::OnEventAnswer(CommandAnswer<Request, Reply>& answer) {
  // The record lives on this stack frame, so the reply callback must copy what it wants to keep.
  Param param;
  param.code = answer.code;
  param.event_type = static_cast<int32_t>(answer.request.property.get_uint32(kSubscribeTagEventType));
  param.callback = answer.request.callback;
  // With any other code the body's fields stay empty, but the callback below still runs and the
  // caller learns the code, the event type and its own callback.
  if (answer.code == base::core::ResultOk)
    Fill(param, answer.reply);
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

// For a push the return value is the result code in the frame, also when the event was dropped and
// no callback ran. An unknown id is logged and answered with kOnPacketCommandNotSupport.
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

// A push with a failure code still reaches the callback, with an empty event, and its body is not
// read. A good push whose event names an account the host cannot name ends here, and the callback
// does not run.
void SubscribeEventService::OnPacket_PushEvent(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  PushEventParam param;
  param.code = frame.res;
  if (frame.res == base::core::ResultOk) {
    PushEventResponse response;
    response.unmarshal(body);
    if (!EventHostCanName(response.property, "a pushed event"))
      return;
    param.event = std::move(response.property);
  }
  push_cb_.Run(&param);
}

void SubscribeEventService::OnPacket_BatchPushEvent(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  BatchPushEventParam param;
  param.code = frame.res;
  if (frame.res == base::core::ResultOk) {
    BatchPushEventResponse response;
    // The list's unmarshal has already left out events the host cannot name, so there is no check
    // here. The callback runs even when no event is left.
    response.unmarshal(body);
    param.events = std::move(response.properties);
  }
  batch_push_cb_.Run(&param);
}

}  // namespace service
}  // namespace yub

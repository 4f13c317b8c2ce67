#ifndef YUB_SERVICE_SERVICE_SUBSCRIBE_EVENT_SUBSCRIBE_EVENT_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_SUBSCRIBE_EVENT_SUBSCRIBE_EVENT_PROTOCOL_H_

// Commands, wire bodies and result objects of the event-subscription service (14).

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/memory/packet.h"

namespace yub {
namespace service {

enum SubscribeEventCommand : uint8_t {
  kEventCidPublish = 1,
  kEventCidPushEvent = 2,  // push
  kEventCidSubscribe = 3,
  kEventCidUnSubscribe = 4,
  kEventCidBatchUnSubscribe = 5,
  kEventCidQuerySubscribe = 6,
  kEventCidBatchQuerySubscribe = 7,
  kEventCidBatchPushEvent = 9,  // push
};

// Tags of the request property of commands 3 to 7.
enum SubscribeRequestTag : uint32_t {
  kSubscribeTagEventType = 1,
  kSubscribeTagTtl = 2,
  kSubscribeTagSyncFlag = 3,
};

// Tags of an event (the publisher) and of a subscription (its publisher
// and subscriber) that name accounts.
enum EventAccountTag : uint32_t {
  kEventTagSubscriptionPublisher = 102,
  kEventTagPublisher = 103,
  kEventTagSubscriber = 104,
};

// True when the host can name every account an event or a subscription
// names; else logs it as a record of `road` dropped.
[[nodiscard]] bool EventHostCanName(const base::core::Property& record, const char* road);

// The host's per-call function, carried through the service untouched:
// (result code, event type, result JSON, extension text).
using EventResultCallback = std::function<void(int32_t, int32_t, const std::string&, const std::string&)>;
using EventReplyCallback = std::function<void(base::core::IAsynCallbackParam*)>;

// ---- requests: marshalled only ----

// The property alone (commands 1, 5, 7).
struct EventPropertyRequest : public nbase::Marshallable {
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}
  base::core::Property property;
  EventResultCallback callback;
};
using PublishEventRequest = EventPropertyRequest;
using BatchUnSubscribeRequest = EventPropertyRequest;
using BatchQuerySubscribeRequest = EventPropertyRequest;

// The property, then a varint count and one string per account (commands 3,
// 4, 6); an empty account is written as an empty string and counted.
struct EventAccountsRequest : public EventPropertyRequest {
  void marshal(nbase::Pack& pack) const override;
  std::list<std::string> accounts;
};
using SubscribeRequest = EventAccountsRequest;
using UnSubscribeRequest = EventAccountsRequest;
using QuerySubscribeRequest = EventAccountsRequest;

// ---- replies and pushes: unmarshalled only ----

struct EventPropertyResponse : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
  void unmarshal(const nbase::Unpack& unpack) override { property.unmarshal(unpack); }
  base::core::Property property;
};
using PublishEventResponse = EventPropertyResponse;
using PushEventResponse = EventPropertyResponse;

struct SubscribeResponse : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
  void unmarshal(const nbase::Unpack& unpack) override;
  std::list<std::string> accounts;
};

struct EventPropertyListResponse : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
  void unmarshal(const nbase::Unpack& unpack) override;
  std::list<base::core::Property> properties;
};
using QuerySubscribeResponse = EventPropertyListResponse;
using BatchPushEventResponse = EventPropertyListResponse;

// ---- result objects: built on the handler's stack, valid during the call ----

class EventReplyParam : public base::core::IAsynCallbackParam {
 public:
  int32_t code = 0;
  int32_t event_type = 0;  // tag 1 of the request
  EventResultCallback callback;
};

class PublishEventParam : public EventReplyParam {
 public:
  base::core::Property event;  // as the server stored it
};

class EventAccountsParam : public EventReplyParam {
 public:
  std::list<std::string> accounts;
};
class SubscribeEventParam : public EventAccountsParam {};
class UnSubscribeEventParam : public EventAccountsParam {};

class BatchUnSubscribeEventParam : public EventReplyParam {};

class EventSubscriptionsParam : public EventReplyParam {
 public:
  std::list<base::core::Property> subscriptions;
};
class QuerySubscribeParam : public EventSubscriptionsParam {};
class BatchQuerySubscribeParam : public EventSubscriptionsParam {};

class PushEventParam : public base::core::IAsynCallbackParam {
 public:
  int32_t code = 0;
  base::core::Property event;
};

class BatchPushEventParam : public base::core::IAsynCallbackParam {
 public:
  int32_t code = 0;
  std::list<base::core::Property> events;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SUBSCRIBE_EVENT_SUBSCRIBE_EVENT_PROTOCOL_H_

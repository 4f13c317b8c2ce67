#ifndef DEVSERVER_DEV_EVENT_SERVICE_H_
#define DEVSERVER_DEV_EVENT_SERVICE_H_

// Service 14 of the development server: accounts publish events and
// subscribe to the events of other accounts of the fixture. A published event
// is completed by the server (time, server id, publisher, client type,
// connection) and pushed to the online clients of its subscribers; a
// subscription with the sync flag set gets the publishers' latest events of
// that type at once, as one batch push. Subscribe and unsubscribe answer the
// accounts they could not take (unknown ones). Runs on the connection
// threads; its tables have their own lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "devserver/dev_service.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

class DevEventService : public DevService {
 public:
  static constexpr uint8_t kSid = 14;
  static constexpr uint8_t kPublish = 1;
  static constexpr uint8_t kEventPush = 2;
  static constexpr uint8_t kSubscribe = 3;
  static constexpr uint8_t kUnSubscribe = 4;
  static constexpr uint8_t kBatchUnSubscribe = 5;
  static constexpr uint8_t kQuery = 6;
  static constexpr uint8_t kBatchQuery = 7;
  static constexpr uint8_t kBatchEventPush = 9;

  uint8_t sid() const override { return kSid; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;

 private:
  struct Subscription {
    uint64_t ttl = 0;
    uint32_t sync = 0;
    uint64_t time = 0;
  };
  // subscriber, publisher, event type
  using SubscriptionKey = std::tuple<std::string, std::string, uint32_t>;

  LoopbackAction Publish(DevServerContext& server, const DevClient& from, WireReader& body);
  LoopbackAction Subscribe(DevServerContext& server, const DevClient& from, WireReader& body, bool add);
  LoopbackAction BatchUnSubscribe(const DevClient& from, WireReader& body);
  LoopbackAction Query(const DevClient& from, WireReader& body, bool all);

  std::mutex lock_;
  uint64_t next_server_id_ = 1;
  std::map<std::pair<std::string, uint32_t>, WireBag> latest_;  // publisher, type
  std::map<SubscriptionKey, Subscription> subscriptions_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_EVENT_SERVICE_H_

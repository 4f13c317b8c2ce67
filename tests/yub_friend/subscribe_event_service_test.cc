/*
 * Checks SubscribeEventService without a core, and the conversions between event JSON and
 * Property. The fixture owns the service and plays the core's part: replies are handed over on the
 * core thread together with their request, and pushes go straight to OnPacket on the test's
 * thread. In both cases the callback is expected to have run by the time the call returns, so
 * nothing is flushed. The conversion tests call plain functions and need no fixture.
 */
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/core/service_id.h"
#include "extension/memory/packet.h"
#include "devserver/link/loopback_wire.h"
#include "yub_lib/helper/json_helper.h"
#include "tests/yub_user/store_thread.h"
#include "yub_lib/subscribe_event/event_json.h"
#include "yub_service/service/subscribe_event/subscribe_event_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using base::core::Property;
using testing_support::PutVarint;
using testing_support::PutVarStr;
using testing_support::WriteBag;
using yub::service::SubscribeEventService;

// Copied by length, so zero bytes in the marshalled body survive.
std::string Bytes(const nbase::Marshallable& body) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  body.marshal(pack);
  return std::string(pack.data(), pack.size());
}

// The service on its own: frames are handed to it as the core would.
class SubscribeEventServiceTest : public ::testing::Test {
 protected:
  SubscribeEventServiceTest() : service_(new SubscribeEventService) {}
  // No core takes the service over here, so the fixture gives up its own reference. This body runs
  // before the members are destroyed, so the core thread still exists at that point.
  ~SubscribeEventServiceTest() override { service_->Release(); }

  // Hands a reply of `cid` for `request` to the service; the record it produced.
  template <typename Param, typename Request, typename Answer>
  Param Reply(const yub::service::Command<SubscribeEventService, Request, Answer>& command, const Request& request,
              const std::string& body, uint16_t res = 200) {
    base::core::LinkFrame frame(base::core::SVID_YUB_SUBSCRIBE_EVENT, command.cid);
    frame.res = res;
    nbase::Unpack unpack(body.data(), body.size());
    // Param appears in no argument, so callers have to name it, while Request and Answer are
    // deduced from the command.
    Param seen;
    bool called = false;
    core_thread_.Run([&] {
      EXPECT_TRUE(service_->OnWaitablePacket(
          frame, unpack,
          yub::service::AnswerCallback(service_, command, std::make_shared<const Request>(request),
                                       [&](base::core::IAsynCallbackParam* p) {
                                         auto* param = dynamic_cast<Param*>(p);
                                         // A failure here leaves just the lambda. `called` then
                                         // stays false and the check after Run fails as well.
                                         ASSERT_NE(param, nullptr);
                                         // Copied whole, as the result is returned after the
                                         // callback has ended.
                                         seen = *param;
                                         called = true;
                                       })));
    });
    EXPECT_TRUE(called);
    return seen;
  }
  // Plays a server push and returns OnPacket's own result, which for a failed frame is the frame's
  // code.
  int Push(uint8_t cid, const std::string& body, uint16_t res = 200) {
    base::core::LinkFrame frame(base::core::SVID_YUB_SUBSCRIBE_EVENT, cid);
    frame.res = res;
    nbase::Unpack unpack(body.data(), body.size());
    return service_->OnPacket(frame, unpack);
  }

  SubscribeEventService* service_;
  // Answers are handed over on the core thread, as the core does.
  yub_user_test::StoreThread core_thread_{yub::service::kThreadCore, "core"};
};

// Builds a request with the event type in tag 1 and the accounts in the order given.
yub::service::EventAccountsRequest Accounts(uint32_t type, std::list<std::string> accounts) {
  yub::service::EventAccountsRequest request;
  request.property.put_uint32(1, type);
  request.accounts = std::move(accounts);
  return request;
}

TEST_F(SubscribeEventServiceTest, RequestBodies) {
  yub::service::SubscribeRequest subscribe = Accounts(1, {"bob", "", "carol"});
  // 5000000000 is above the 32-bit limit of 4294967295, so a narrowed value would show in the
  // bytes.
  subscribe.property.put_uint64(2, 5000000000ull);
  subscribe.property.put_uint32(3, 1);
  // Numbers travel as decimal text in the bag. After it come the account count and the accounts,
  // each with its length in front. The empty account is neither skipped nor left out of the count
  // of 3.
  std::string expected = WriteBag({{1, "1"}, {2, "5000000000"}, {3, "1"}});
  PutVarint(&expected, 3);
  PutVarStr(&expected, "bob");
  PutVarStr(&expected, "");
  PutVarStr(&expected, "carol");
  EXPECT_EQ(Bytes(subscribe), expected);

  yub::service::BatchQuerySubscribeRequest batch;
  batch.property.put_uint32(1, 7);
  // The batch query is the bag alone, with no account count behind it.
  EXPECT_EQ(Bytes(batch), WriteBag({{1, "7"}}));
}

TEST_F(SubscribeEventServiceTest, RepliesCarryTheRequestsTypeAndCallback) {
  int calls = 0;
  yub::service::EventPropertyRequest batch_unsubscribe;
  batch_unsubscribe.property.put_uint32(1, 4);
  batch_unsubscribe.callback = [&](int32_t, int32_t, const std::string&, const std::string&) { ++calls; };
  // The reply body is empty and the result is a failure, so type 4 and the callback can only come
  // from the request.
  auto unsubscribed = Reply<yub::service::BatchUnSubscribeEventParam>(SubscribeEventService::kBatchUnSubscribe, batch_unsubscribe, "", 416);
  EXPECT_EQ(unsubscribed.code, 416);
  EXPECT_EQ(unsubscribed.event_type, 4);
  ASSERT_TRUE(unsubscribed.callback);
  // Calling the returned callback proves that it is the request's own, as it raises `calls` to 1.
  unsubscribed.callback(0, 0, "", "");
  EXPECT_EQ(calls, 1);

  std::string none;
  // A count of 0 is a complete body and gives an empty list with code 200.
  PutVarint(&none, 0);
  auto queried = Reply<yub::service::QuerySubscribeParam>(SubscribeEventService::kQuerySubscribe, Accounts(2, {"bob"}), none);
  EXPECT_EQ(queried.code, 200);
  EXPECT_EQ(queried.event_type, 2);
  EXPECT_TRUE(queried.subscriptions.empty());

  std::string refused;
  PutVarint(&refused, 1);
  PutVarStr(&refused, "nobody");
  auto subscribed = Reply<yub::service::SubscribeEventParam>(SubscribeEventService::kSubscribe, Accounts(3, {"nobody"}), refused);
  EXPECT_EQ(subscribed.accounts, std::list<std::string>{"nobody"});
  // A failed reply's body is not read.
  auto failed = Reply<yub::service::SubscribeEventParam>(SubscribeEventService::kSubscribe, Accounts(3, {"x"}), refused, 500);
  // Neither "nobody" from the body nor "x" from the request appears, so the request's accounts do
  // not stand in for the missing list.
  EXPECT_TRUE(failed.accounts.empty());

  base::core::LinkFrame other(base::core::SVID_YUB_SUBSCRIBE_EVENT, 8);
  nbase::Unpack empty(nullptr, 0);
  // Command 8 matches no request of this service, so the frame is turned down with false.
  EXPECT_FALSE(service_->OnWaitablePacket(other, empty, base::core::CoreCallback()));
}

TEST_F(SubscribeEventServiceTest, Pushes) {
  std::vector<Property> single;
  std::vector<std::list<Property>> batches;
  // The slots borrow locals of this test while the service lives until the fixture ends, so no
  // push may follow the test body.
  service_->RegisterPushEventCallback([&](base::core::IAsynCallbackParam* p) {
    single.push_back(dynamic_cast<yub::service::PushEventParam*>(p)->event);
  });
  service_->RegisterBatchPushEventCallback([&](base::core::IAsynCallbackParam* p) {
    batches.push_back(dynamic_cast<yub::service::BatchPushEventParam*>(p)->events);
  });
  EXPECT_EQ(Push(2, WriteBag({{1, "1"}, {2, "3"}})), 200);
  EXPECT_EQ(Push(2, WriteBag({{1, "1"}}), 500), 500);  // still delivered, empty
  std::string three;
  PutVarint(&three, 3);
  for (int i = 0; i < 3; ++i)
    three += WriteBag({{1, "1"}, {2, std::to_string(i)}});
  // A batch of three events arrives as one call with three entries, not as three calls.
  EXPECT_EQ(Push(9, three), 200);
  // An unknown push is answered with a code and reaches neither slot, which the sizes below
  // confirm.
  EXPECT_EQ(Push(8, ""), base::core::kOnPacketCommandNotSupport);

  ASSERT_EQ(single.size(), 2u);
  EXPECT_EQ(single[0].get_string(2), "3");
  EXPECT_TRUE(single[1].empty());
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].size(), 3u);
}

TEST(EventJson, Conversions) {
  Property event;
  ASSERT_TRUE(yub::EventJsonStrToProperty(R"({"event_type": 1, "event_value": 2, "ttl": 60, "other": "x"})", event));
  // The known names become tags 1, 2 and 5 with their numbers as text. The unknown "other" is
  // dropped without failing the conversion.
  EXPECT_EQ(event.props, (Property::PropertyMap{{1, "1"}, {2, "2"}, {5, "60"}}));
  // A text key takes a number by its text, and null reads as 0 or the empty text.
  Property loose;
  ASSERT_TRUE(yub::EventJsonStrToProperty(R"({"config": 5, "ttl": null, "consid": null})", loose));
  EXPECT_EQ(loose.props, (Property::PropertyMap{{4, "5"}, {5, "0"}, {106, ""}}));

  // An array, text that is no JSON, a negative ttl, text where a number is needed, and an object
  // where text is needed.
  const char* refused[] = {"[1]", "not json", R"({"ttl": -1})", R"({"event_type": "x"})", R"({"config": {}})"};
  for (const char* text : refused) {
    Property untouched;
    // Set beforehand to show that a refused text leaves the caller's Property as it was.
    untouched.put_string(9, "kept");
    EXPECT_FALSE(yub::EventJsonStrToProperty(text, untouched)) << text;
    EXPECT_EQ(untouched.get_string(9), "kept");
  }

  Property full;
  full.put_uint64(5, 5000000000ull);
  full.put_string(103, "bob");
  // The members come out sorted by name, not by tag, so publisher_accid (103) stands before ttl
  // (5).
  EXPECT_EQ(yub::GetNoStyledJsonString(yub::PropertyToEventJsonStr(full)),
            R"({"publisher_accid":"bob","ttl":5000000000})");
  // An empty Property gives a JSON null, not an empty object.
  EXPECT_TRUE(yub::PropertyToEventJsonStr(Property()).isNull());

  Property subscription;
  subscription.put_uint32(1, 1);
  // The publisher's account is tag 102 in a subscription but 103 in an event, so the two
  // conversions cannot be swapped.
  subscription.put_string(102, "bob");
  subscription.put_uint64(105, 7);
  EXPECT_EQ(yub::GetNoStyledJsonString(yub::PropertyToEventSubscribeJsonStr(subscription)),
            R"({"publisher_accid":"bob","subscribe_time":7,"type":1})");
}

}  // namespace

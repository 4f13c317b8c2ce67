// Event publishing and subscriptions through the C interface against the
// development server; the publisher is a second client in its own process.
#include <gtest/gtest.h>

#include <string>

#include "friend_e2e_fixture.h"
#include "devserver/dev_event_service.h"
#include "yub_sdk/yub_subscribe_event.h"

namespace friend_test {
namespace {

using testing_support::DevEventService;
using testing_support::WireBag;
using testing_support::WireReader;

// Subscribing, querying, unsubscribing and publishing all answer through OnEventResult, so their
// notices share the kind "result". The number given to Result therefore counts every such call of
// a test, starting at 1.
class EventSubscribeE2E : public FriendE2E {
 protected:
  Notice Result(size_t n) {
    Notice notice;
    EXPECT_TRUE(seen_.WaitCount("result", n, &notice)) << n;
    return notice;
  }
  // Reads only the bag at the head of the request; an account list after it is left alone. The
  // index starts at 0, and a request that never came gives an empty bag, so the comparison fails
  // instead of reading out of range.
  WireBag RequestBag(uint8_t cid, size_t index = 0) {
    const auto requests = Requests(DevEventService::kSid, cid);
    if (requests.size() <= index)
      return WireBag();
    WireReader reader(requests[index].body);
    return testing_support::ReadBag(reader);
  }
};

TEST_F(EventSubscribeE2E, SubscribePublishAndPush) {
  ASSERT_TRUE(LoginAlice());
  auto bob = StartPeer("bob");

  // 5000000000 is above 4294967295, the largest 32-bit value, so it arrives intact only if the
  // time to live is 64 bits wide all the way.
  yub_subscribe_event(1, 5000000000LL, 0, R"(["bob", "nobody"])", nullptr, OnEventResult, &seen_);
  const Notice subscribed = Result(1);
  EXPECT_EQ(subscribed.code, 200);
  EXPECT_EQ(subscribed.event_type, 1);
  EXPECT_EQ(subscribed.text, R"(["nobody"])");  // the account the server could not take
  // Tags 1, 2 and 3 hold the event type, the time to live and the sync flag, each as decimal text.
  EXPECT_EQ(RequestBag(DevEventService::kSubscribe), (WireBag{{1, "1"}, {2, "5000000000"}, {3, "0"}}));

  // Bob publishes only after the subscription was answered, so the server already knows that alice
  // is to get the event.
  bob->Send(R"(publish {"event_type": 1, "event_value": 2, "ttl": 60})");
  std::string line;
  ASSERT_TRUE(bob->WaitForLine("published 200 ", &line));
  const Json::Value completed = ParseJson(line);
  EXPECT_EQ(completed["publisher_accid"].asString(), "bob");
  // The server gives the event its id. The same id in alice's push below shows that both sides
  // speak of one event.
  EXPECT_FALSE(completed["msgid_server"].asString().empty());
  // Only the fields given in the JSON are sent: type, value and time to live.
  EXPECT_EQ(RequestBag(DevEventService::kPublish), (WireBag{{1, "1"}, {2, "2"}, {5, "60"}}));

  Notice pushed;
  ASSERT_TRUE(seen_.WaitCount("event", 1, &pushed));
  EXPECT_EQ(pushed.code, 200);
  EXPECT_EQ(pushed.json["event_type"].asUInt(), 1u);
  EXPECT_EQ(pushed.json["event_value"].asUInt(), 2u);
  EXPECT_EQ(pushed.json["ttl"].asUInt64(), 60u);
  EXPECT_EQ(pushed.json["publisher_accid"].asString(), "bob");
  EXPECT_EQ(pushed.json["msgid_server"], completed["msgid_server"]);
  EXPECT_EQ(pushed.text.find('\n'), std::string::npos);  // one line
  EXPECT_TRUE(seen_.of("batch").empty());
}

TEST_F(EventSubscribeE2E, SyncingSubscriptionGetsOneBatch) {
  ASSERT_TRUE(LoginAlice());
  auto bob = StartPeer("bob");
  // Published and confirmed before alice subscribes, so only the sync can bring her this event.
  bob->Send(R"(publish {"event_type": 7, "event_value": 1})");
  ASSERT_TRUE(bob->WaitForLine("published 200 ", nullptr));

  yub_subscribe_event(7, 60, 1, R"(["bob"])", nullptr, OnEventResult, &seen_);
  // When the server took every account, the text is "null" and not an empty array.
  EXPECT_EQ(Result(1).text, "null");
  Notice batch;
  ASSERT_TRUE(seen_.WaitCount("batch", 1, &batch));
  EXPECT_EQ(batch.code, 200);
  ASSERT_TRUE(batch.json.isArray());
  ASSERT_EQ(batch.json.size(), 1u);
  EXPECT_EQ(batch.json[0]["publisher_accid"].asString(), "bob");
  EXPECT_EQ(batch.json[0]["event_type"].asUInt(), 7u);
  // The synced event comes through the batch callback alone and is not delivered a second time as
  // a single push.
  EXPECT_TRUE(seen_.of("event").empty());
}

TEST_F(EventSubscribeE2E, QueriesAndUnsubscribing) {
  ASSERT_TRUE(LoginAlice());
  yub_subscribe_event(1, 3600, 1, R"(["bob", "carol"])", nullptr, OnEventResult, &seen_);
  EXPECT_EQ(Result(1).code, 200);

  // Asks about bob only, so carol's subscription must not show up in the answer.
  yub_query_subscribe_event(1, R"(["bob"])", nullptr, OnEventResult, &seen_);
  const Json::Value one = Result(2).json;
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]["publisher_accid"].asString(), "bob");
  EXPECT_EQ(one[0]["subscribe_accid"].asString(), "alice");
  EXPECT_EQ(one[0]["type"].asUInt(), 1u);
  EXPECT_EQ(one[0]["ttl"].asUInt64(), 3600u);
  EXPECT_EQ(one[0]["syncevent"].asUInt(), 1u);
  EXPECT_TRUE(one[0].isMember("subscribe_time"));

  yub_batch_query_subscribe_event(1, nullptr, OnEventResult, &seen_);
  // This query takes no account list and returns both subscriptions, bob's and carol's.
  EXPECT_EQ(Result(3).json.size(), 2u);

  // Carol's subscription is left over, which gives the batch call below something to remove.
  yub_unsubscribe_event(1, R"(["bob"])", nullptr, OnEventResult, &seen_);
  const Notice unsubscribed = Result(4);
  EXPECT_EQ(unsubscribed.code, 200);
  EXPECT_EQ(unsubscribed.text, "null");

  yub_batch_unsubscribe_event(1, nullptr, OnBatchUnsubscribe, &seen_);
  Notice batch;
  ASSERT_TRUE(seen_.WaitCount("batch unsubscribed", 1, &batch));
  EXPECT_EQ(batch.code, 200);
  EXPECT_EQ(batch.event_type, 1);
  EXPECT_EQ(batch.accid, "");  // the extension text
  // Having no subscriptions is not an error: the code is 200 and the text "null".
  yub_batch_query_subscribe_event(1, nullptr, OnEventResult, &seen_);
  const Notice none = Result(5);
  EXPECT_EQ(none.code, 200);
  EXPECT_EQ(none.text, "null");
}

TEST_F(EventSubscribeE2E, FailuresAndInputThatDoesNotRead) {
  ASSERT_TRUE(LoginAlice());
  // The last argument limits the refusal to one request, so the second subscribe below gets
  // through.
  server_.Refuse(DevEventService::kSid, DevEventService::kSubscribe, 500, 1);
  yub_subscribe_event(9, 60, 0, R"(["bob"])", nullptr, OnEventResult, &seen_);
  const Notice refused = Result(1);
  EXPECT_EQ(refused.code, 500);
  // The event type comes back with a failure too, so a host can tell which call failed.
  EXPECT_EQ(refused.event_type, 9);
  EXPECT_EQ(refused.text, "null");

  // Not an array: the request goes with no accounts.
  yub_subscribe_event(9, 60, 0, "{}", nullptr, OnEventResult, &seen_);
  EXPECT_EQ(Result(2).code, 200);
  const auto subscribes = Requests(DevEventService::kSid, DevEventService::kSubscribe);
  ASSERT_EQ(subscribes.size(), 2u);
  WireReader reader(subscribes[1].body);
  (void)testing_support::ReadBag(reader);
  // The account count follows the bag. Zero with nothing after it is an empty list, and the bag
  // has to be read first to get there.
  EXPECT_EQ(reader.Varint(), 0u);
  EXPECT_TRUE(reader.AtEnd());

  // Not an object: nothing is sent, and each call is answered 414 at once.
  yub_publish_event("[1]", nullptr, OnEventResult, &seen_);
  yub_publish_event("not json", nullptr, OnEventResult, &seen_);
  // This query does go to the server. Its answer comes after both refusals, so a publish request
  // sent by mistake had a round trip's time to show up.
  yub_batch_query_subscribe_event(9, nullptr, OnEventResult, &seen_);
  EXPECT_EQ(Result(3).code, 414);
  EXPECT_EQ(Result(4).code, 414);
  EXPECT_EQ(Result(5).code, 200);
  EXPECT_TRUE(Requests(DevEventService::kSid, DevEventService::kPublish).empty());
  // Two subscribes, two refused publishes and one query make five, so no call was answered twice.
  EXPECT_EQ(seen_.of("result").size(), 5u);
}

}  // namespace
}  // namespace friend_test

// Friend changes through the C interface against the development server,
// with a second client in its own process making the other side's changes.
#include <gtest/gtest.h>

#include <string>

#include "friend_e2e_fixture.h"
#include "devserver/dev_friend_service.h"
#include "devserver/dev_service.h"
#include "yub_sdk/yub_friend.h"

namespace friend_test {
namespace {

using testing_support::DevFriendService;
using testing_support::WireBag;
using testing_support::WireReader;

class FriendFlowsE2E : public FriendE2E {
 protected:
  // The n-th change notice (1-based), waited for.
  Notice Change(size_t n) {
    Notice notice;
    EXPECT_TRUE(seen_.WaitCount("change", n, &notice)) << n;
    return notice;
  }
  Notice Opt(size_t n) {
    Notice notice;
    EXPECT_TRUE(seen_.WaitCount("opt", n, &notice)) << n;
    return notice;
  }
  Json::Value Profile(const std::string& accid) {
    const size_t n = seen_.of("profile").size() + 1;
    yub_friend_get_profile(accid.c_str(), nullptr, OnProfile, &seen_);
    Notice notice;
    EXPECT_TRUE(seen_.WaitCount("profile", n, &notice));
    EXPECT_EQ(notice.accid, accid);
    return notice.json;
  }
  Notice List() {
    const size_t n = seen_.of("list").size() + 1;
    yub_friend_get_list(nullptr, OnList, &seen_);
    Notice notice;
    EXPECT_TRUE(seen_.WaitCount("list", n, &notice));
    return notice;
  }
  // Adds `accid` as a friend on both sides and waits for the change notice.
  void AddDirect(const std::string& accid, size_t change_number) {
    yub_friend_request(accid.c_str(), 1, "", nullptr, OnOpt, &seen_);
    EXPECT_EQ(Change(change_number).json["accid"].asString(), accid);
  }
};

TEST_F(FriendFlowsE2E, AskAgreeDirectAndRefusedRequests) {
  ASSERT_TRUE(LoginAlice());
  auto bob = StartPeer("bob");

  yub_friend_request("bob", 2, "hi", nullptr, OnOpt, &seen_);
  EXPECT_EQ(Opt(1).code, 200);
  Json::Value change = Change(1).json;
  EXPECT_EQ(change["accid"].asString(), "bob");
  EXPECT_EQ(change["type"].asInt(), 2);
  EXPECT_FALSE(change.isMember("msg"));
  std::string line;
  ASSERT_TRUE(bob->WaitForLine("change 1 ", &line));
  Json::Value asked = ParseJson(line);
  EXPECT_EQ(asked["accid"].asString(), "alice");
  EXPECT_EQ(asked["msg"].asString(), "hi");
  EXPECT_EQ(asked["type"].asInt(), 2);
  EXPECT_EQ(Profile("bob")["flag"].asInt(), 0);  // asked, not yet a friend
  EXPECT_FALSE(yub_friend_query_friendship_block("bob"));

  const auto requests = Requests(DevFriendService::kSid, DevFriendService::kAdd);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, std::string("\x03" "bob" "\x02" "\x02" "hi", 8));

  // Bob agrees: the push makes both sides friends here.
  bob->Send("add alice 3 welcome");
  Json::Value agreed = Change(2).json;
  EXPECT_EQ(agreed["accid"].asString(), "bob");
  EXPECT_EQ(agreed["msg"].asString(), "welcome");
  EXPECT_EQ(agreed["type"].asInt(), 3);
  Json::Value profile = Profile("bob");
  EXPECT_EQ(profile["flag"].asInt(), 1);
  EXPECT_EQ(profile["beflag"].asInt(), 1);
  EXPECT_TRUE(yub_friend_query_friendship_block("bob"));

  // A direct add: the notice after one's own request has no message.
  yub_friend_request("carol", 1, "", nullptr, OnOpt, &seen_);
  EXPECT_EQ(Opt(2).code, 200);
  const Notice direct = Change(3);
  EXPECT_EQ(direct.code, 1);
  EXPECT_EQ(direct.json, ParseJson(R"({"accid": "carol", "type": 1})"));
  EXPECT_NE(direct.text.find('\n'), std::string::npos);  // indented
  // The store write is queued on the friend thread before the notice; a
  // query queued there after it sees it.
  EXPECT_EQ(Profile("carol")["beflag"].asInt(), 1);
  EXPECT_TRUE(yub_friend_query_friendship_block("carol"));

  // Refused by the server: the code, and no change notice.
  yub_friend_request("nobody", 1, "", nullptr, OnOpt, &seen_);
  EXPECT_EQ(Opt(3).code, 404);
  EXPECT_EQ(seen_.of("change").size(), 3u);
  EXPECT_TRUE(seen_.of("change with extension").empty());
  EXPECT_TRUE(seen_.of("opt with extension").empty());
}

TEST_F(FriendFlowsE2E, DeletionsOwnAndPushed) {
  ASSERT_TRUE(LoginAlice());
  auto bob = StartPeer("bob");
  AddDirect("bob", 1);
  AddDirect("carol", 2);

  bob->Send("delete alice");
  const Notice pushed = Change(3);
  EXPECT_EQ(pushed.code, 2);
  EXPECT_EQ(pushed.json, ParseJson(R"({"accid": "bob"})"));
  EXPECT_EQ(Profile("bob"), Json::Value());
  EXPECT_FALSE(yub_friend_query_friendship_block("bob"));

  yub_friend_delete("carol", R"({"delete_alias": true})", OnOpt, &seen_);
  EXPECT_EQ(Opt(3).code, 200);
  EXPECT_EQ(Change(4).json, ParseJson(R"({"accid": "carol"})"));
  yub_friend_delete("carol", nullptr, OnOpt, &seen_);
  EXPECT_EQ(Opt(4).code, 200);

  // Bob's deletion came first.
  const auto requests = Requests(DevFriendService::kSid, DevFriendService::kDelete);
  ASSERT_EQ(requests.size(), 3u);
  const std::string with_option = std::string("\x05" "carol", 6) + testing_support::WriteBag({{1, "1"}});
  EXPECT_EQ(requests[1].body, with_option);
  EXPECT_EQ(requests[2].body, std::string("\x05" "carol" "\x00", 7));
  EXPECT_EQ(Profile("carol"), Json::Value());
}

TEST_F(FriendFlowsE2E, UpdatesOwnAndFromAnotherClient) {
  ASSERT_TRUE(LoginAlice());
  AddDirect("bob", 1);

  yub_friend_update(R"({"accid": "bob", "alias": "Bobby", "ex": "e", "bits": 5})", nullptr, OnOpt, &seen_);
  EXPECT_EQ(Opt(2).code, 200);
  const Notice own = Change(2);
  EXPECT_EQ(own.code, 3);
  EXPECT_EQ(own.json["info"]["accid"].asString(), "bob");
  EXPECT_EQ(own.json["info"]["alias"].asString(), "Bobby");
  EXPECT_EQ(own.json["info"]["ex"].asString(), "e");
  EXPECT_EQ(own.json["info"]["bits"].asUInt64(), 5u);
  EXPECT_EQ(own.json["info"]["flag"].asInt(), 1);

  const auto updates = Requests(DevFriendService::kSid, DevFriendService::kUpdate);
  ASSERT_EQ(updates.size(), 1u);
  WireReader reader(updates[0].body);
  const WireBag sent = testing_support::ReadBag(reader);
  EXPECT_EQ(sent, (WireBag{{2, "alice"}, {4, "bob"}, {8, "Bobby"}, {9, "5"}, {10, "e"}}));

  yub_friend_query_by_keyword("bob", nullptr, OnList, &seen_);
  Notice found;
  ASSERT_TRUE(seen_.WaitCount("list", 1, &found));
  ASSERT_EQ(found.json["list"].size(), 1u);
  EXPECT_EQ(found.json["list"][0]["alias"].asString(), "Bobby");

  // The account's other client renames bob; this client follows.
  auto other = StartPeer("alice");
  other->Send(R"(update {"accid": "bob", "alias": "Robert"})");
  const Notice pushed = Change(3);
  EXPECT_EQ(pushed.code, 3);
  EXPECT_EQ(pushed.json["info"]["alias"].asString(), "Robert");
  EXPECT_EQ(Profile("bob")["alias"].asString(), "Robert");

  // Not an object: nothing is sent, and the host hears 414 once, after the
  // call on a thread of the library (a list query's round trip shows that
  // nothing went out meanwhile).
  yub_friend_update("[1]", nullptr, OnOpt, &seen_);
  Notice refused;
  ASSERT_TRUE(seen_.WaitCount("opt", 3, &refused));
  EXPECT_EQ(refused.code, 414);
  List();
  EXPECT_EQ(seen_.of("opt").size(), 3u);
  EXPECT_EQ(Requests(DevFriendService::kSid, DevFriendService::kUpdate).size(), 2u);
}

TEST_F(FriendFlowsE2E, ListFetchAndListPush) {
  ASSERT_TRUE(LoginAlice());
  // Nothing stored yet; the query also fetches what changed since 0.
  const Notice first = List();
  EXPECT_EQ(first.code, 200);
  EXPECT_EQ(first.text, "null\n");
  const Notice fetched = Change(1);
  EXPECT_EQ(fetched.code, 5);
  ASSERT_EQ(fetched.json["list"].size(), 1u);
  EXPECT_EQ(fetched.json["list"][0]["accid"].asString(), "dave");
  EXPECT_EQ(fetched.json["list"][0]["alias"].asString(), "Dee");
  EXPECT_EQ(List().json["list"][0]["accid"].asString(), "dave");
  EXPECT_EQ(Change(2).code, 5);  // that query's own fetch

  // A list push: records by flag, the server's extension, the timetag.
  std::string body;
  testing_support::PutVarint(&body, 2);
  body += testing_support::WriteBag({{4, "erin"}, {5, "1"}, {6, "1"}, {13, "a\"b"}});
  body += testing_support::WriteBag({{4, "dave"}, {5, "0"}});
  testing_support::PutU64(&body, 777);
  ASSERT_EQ(server_.PushToAccount("alice", testing_support::DevPushFrame(12, 5, body)), 1);
  const Notice pushed = Change(3);
  EXPECT_EQ(pushed.code, 5);
  ASSERT_EQ(pushed.json["list"].size(), 2u);
  EXPECT_EQ(pushed.json["list"][0]["server_ex"].asString(), "a\"b");
  const Json::Value listed = List().json["list"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["accid"].asString(), "erin");
  EXPECT_EQ(listed[0]["server_ex"].asString(), "a\"b");

  // Every list query fetches from the stored timetag.
  EXPECT_EQ(Change(4).code, 5);
  const auto fetches = Requests(DevFriendService::kSid, DevFriendService::kGetList);
  ASSERT_GE(fetches.size(), 3u);
  WireReader reader(fetches.back().body);
  EXPECT_EQ(reader.U64(), 777u);
}

}  // namespace
}  // namespace friend_test

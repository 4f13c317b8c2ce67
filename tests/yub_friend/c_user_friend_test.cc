// Samples of the friend and event-subscription C functions end to end: the
// shapes of what they deliver, and what they do before a login.
#include <gtest/gtest.h>

#include <string>

#include "friend_e2e_fixture.h"
#include "devserver/dev_friend_service.h"
#include "devserver/dev_service.h"
#include "yub_sdk/yub_friend.h"
#include "yub_sdk/yub_subscribe_event.h"

namespace friend_test {
namespace {

using testing_support::DevFriendService;

class CUserFriend : public FriendE2E {};

TEST_F(CUserFriend, BeforeLoginNothingIsSent) {
  ASSERT_TRUE(InitWithServer());
  yub_friend_request("bob", 1, "", nullptr, OnOpt, &seen_);
  yub_friend_update(R"({"accid": "bob"})", nullptr, OnOpt, &seen_);
  yub_subscribe_event(1, 1, 0, R"(["bob"])", nullptr, OnEventResult, &seen_);
  EXPECT_FALSE(yub_friend_query_friendship_block("bob"));
  // The entry lines are written before the managers find no service.
  const std::string log = ReadMainLog();
  EXPECT_GE(CountOccurrences(log, "[api]friend.call request"), 1);
  EXPECT_GE(CountOccurrences(log, "[api]friend.call query friendship block"), 1);
  EXPECT_GE(CountOccurrences(log, "[api]subscribe event.call subscribe event"), 1);
  EXPECT_TRUE(server_.requests(DevFriendService::kSid, DevFriendService::kAdd).empty());
}

TEST_F(CUserFriend, QueryShapes) {
  ASSERT_TRUE(LoginAlice());
  yub_friend_get_profile("nobody", nullptr, OnProfile, &seen_);
  Notice profile;
  ASSERT_TRUE(seen_.WaitCount("profile", 1, &profile));
  EXPECT_EQ(profile.accid, "nobody");
  EXPECT_EQ(profile.text, "null\n");

  yub_friend_get_list(nullptr, OnList, &seen_);
  Notice list;
  ASSERT_TRUE(seen_.WaitCount("list", 1, &list));
  EXPECT_EQ(list.code, 200);
  EXPECT_EQ(list.text, "null\n");

  // An empty keyword is refused with a warning, and answered 414 at once.
  yub_friend_query_by_keyword("", nullptr, OnList, &seen_);
  EXPECT_EQ(CountOccurrences(ReadMainLog(), "Failed to query friend list by keyword, keyword is empty"), 1);
  ASSERT_TRUE(seen_.WaitCount("list", 2, &list));
  EXPECT_EQ(list.code, 414);

  // Flag 1 with beflag 0 is no friendship; flag 0 is no friend at all.
  std::string body;
  testing_support::PutVarint(&body, 2);
  body += testing_support::WriteBag({{4, "zed"}, {5, "1"}, {6, "0"}, {8, "Zz"}});
  body += testing_support::WriteBag({{4, "yan"}, {5, "0"}, {6, "1"}});
  testing_support::PutU64(&body, 10);
  ASSERT_EQ(server_.PushToAccount("alice", testing_support::DevPushFrame(DevFriendService::kSid, 5, body)), 1);
  Notice pushed;
  // The list query's own fetch comes first, then the push.
  ASSERT_TRUE(seen_.WaitCount("change", 2, &pushed));
  yub_friend_get_profile("zed", nullptr, OnProfile, &seen_);
  ASSERT_TRUE(seen_.WaitCount("profile", 2, &profile));
  EXPECT_EQ(profile.json["flag"].asInt(), 1);
  EXPECT_EQ(profile.json["beflag"].asInt(), 0);
  EXPECT_FALSE(yub_friend_query_friendship_block("zed"));
  yub_friend_get_profile("yan", nullptr, OnProfile, &seen_);
  ASSERT_TRUE(seen_.WaitCount("profile", 3, &profile));
  EXPECT_EQ(profile.text, "null\n");

  // Keyword searches read aliases only.
  yub_friend_query_by_keyword("zz", nullptr, OnList, &seen_);
  ASSERT_TRUE(seen_.WaitCount("list", 3, &list));
  ASSERT_EQ(list.json["list"].size(), 1u);
  EXPECT_EQ(list.json["list"][0]["accid"].asString(), "zed");
  yub_friend_query_by_keyword("ze", nullptr, OnList, &seen_);
  ASSERT_TRUE(seen_.WaitCount("list", 4, &list));
  EXPECT_EQ(list.text, "null\n");
}

TEST_F(CUserFriend, NotificationsWithoutACallbackOnlyLog) {
  ASSERT_TRUE(LoginAlice());
  yub_friend_reg_changed_cb(nullptr, nullptr, nullptr);
  yub_friend_request("carol", 1, "", nullptr, OnOpt, &seen_);
  ASSERT_TRUE(seen_.WaitCount("opt", 1));
  // Replies are handled one after the other on the core thread: once a later
  // request is answered, the add's handler has written its change line.
  yub_friend_request("nobody", 1, "", nullptr, OnOpt, &seen_);
  ASSERT_TRUE(seen_.WaitCount("opt", 2));
  EXPECT_EQ(CountOccurrences(ReadMainLog(), "[api]friend.invoke data change cb, type:1"), 1);
  EXPECT_EQ(CountOccurrences(ReadMainLog(), "[api]friend.invoke opt friend cb(200)"), 1);
  EXPECT_TRUE(seen_.of("change").empty());
}

}  // namespace
}  // namespace friend_test

// The development server's off-line store on its own: messages held for an
// account (from the fixture or kept while nobody was online) go out as one
// list push at each of its syncs until the account marks them read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devserver/dev_notify_service.h"
#include "devserver/dev_server.h"
#include "devserver/dev_talk_service.h"
#include "devserver/link/loopback_wire.h"

namespace receive_test {
namespace {

using testing_support::DevNotifyService;
using testing_support::DevServer;
using testing_support::DevSyncRequest;
using testing_support::DevTalkService;
using testing_support::LoopbackFrame;
using testing_support::WireBag;

std::vector<LoopbackFrame> Sync(DevServer& server, const std::string& account) {
  DevSyncRequest request;
  request.account = account;
  std::vector<LoopbackFrame> pushes;
  server.service<DevTalkService>()->OnSync(server, request, &pushes);
  return pushes;
}

std::vector<WireBag> Messages(const LoopbackFrame& push) {
  testing_support::WireReader reader(push.body);
  std::vector<WireBag> msgs(reader.Varint());
  for (WireBag& msg : msgs)
    msg = testing_support::ReadBag(reader);
  return msgs;
}

TEST(DevOfflineStore, FixtureMessagesUntilMarkedRead) {
  DevServer server;
  std::string error;
  ASSERT_TRUE(server.LoadAccounts(R"({"accounts": [{"account": "bob", "token": "t"}],
      "offline_messages": {"bob": [{"from_id": "tutor", "msg_body": "welcome"},
                                   {"from_id": "tutor", "msg_body": "lesson at 9", "push_need_badge": 0},
                                   {"msg_body": "no sender: left out"}]}})",
                                  &error))
      << error;
  EXPECT_TRUE(Sync(server, "alice").empty());
  std::vector<LoopbackFrame> pushes = Sync(server, "bob");
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].sid, DevNotifyService::kSid);
  EXPECT_EQ(pushes[0].cid, DevTalkService::kOfflineListPush);
  std::vector<WireBag> msgs = Messages(pushes[0]);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0][0], "0");
  EXPECT_EQ(msgs[0][1], "bob");
  EXPECT_EQ(msgs[0][2], "tutor");
  EXPECT_EQ(msgs[0][9], "welcome");
  EXPECT_EQ(msgs[0][109], "1");
  EXPECT_EQ(msgs[1][109], "0");
  EXPECT_LT(std::stoull(msgs[0][7]), std::stoull(msgs[1][7]));
  EXPECT_NE(msgs[0][11], msgs[1][11]);
  EXPECT_NE(msgs[0][12], msgs[1][12]);

  // Not marked yet: the next sync brings the same two, seeded only once.
  ASSERT_EQ(Messages(Sync(server, "bob")[0]).size(), 2u);

  // The first is marked read (7, 2): only the second is held on.
  LoopbackFrame mark;
  mark.sid = DevNotifyService::kSid;
  mark.cid = DevNotifyService::kBatchMarkRead;
  mark.body.push_back(7);
  mark.body.push_back(2);
  testing_support::PutVarint(&mark.body, 1);
  testing_support::PutU64(&mark.body, std::stoull(msgs[0][12]));
  server.service<DevNotifyService>()->OnRequest(server, mark);
  pushes = Sync(server, "bob");
  ASSERT_EQ(pushes.size(), 1u);
  ASSERT_EQ(Messages(pushes[0]).size(), 1u);
  EXPECT_EQ(Messages(pushes[0])[0][11], msgs[1][11]);
}

}  // namespace
}  // namespace receive_test

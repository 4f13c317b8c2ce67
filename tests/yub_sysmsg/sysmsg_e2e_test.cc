// System messages, custom notifications and broadcasts through the C
// interface against the development messaging server: which types are stored
// and counted, the count each host call carries, friend changes reaching the
// friend callback, mark-read of every notice, the off-line batch at sync, and
// broadcasts one at a time and caught up at sync.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devserver/dev_notify_service.h"
#include "devserver/dev_server.h"
#include "devserver/dev_sync_service.h"
#include "devserver/dev_sysmsg_service.h"
#include "devserver/link/loopback_wire.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_friend.h"
#include "yub_sdk/yub_sysmsg.h"
#include "yub_sdk/yub_talk.h"

namespace sysmsg_test {
namespace {

using testing_support::DevNotifyService;
using testing_support::DevSyncService;
using testing_support::DevSysMsgService;
using testing_support::LoginHost;
using testing_support::WireBag;

LoginHost* Host(const void* user_data) { return static_cast<LoginHost*>(const_cast<void*>(user_data)); }

void RecordSysMsg(const char* json, const char* ext, const void* user_data) {
  EXPECT_EQ(ext, nullptr);
  Host(user_data)->Add("sysmsg", json);
}
void RecordBroadcast(const char* json, const char*, const void* user_data) { Host(user_data)->Add("broadcast", json); }
void RecordBroadcasts(const char* json, const char*, const void* user_data) {
  Host(user_data)->Add("broadcasts", json);
}
// Additions and removals only: every sync also reports the friend list.
void RecordFriend(int type, const char* result, const char*, const void* user_data) {
  if (type != 1 && type != 2)
    return;
  Json::Value change;
  change["type"] = type;
  change["result"] = result ? result : "";
  Host(user_data)->Add("friend", change.toStyledString().c_str());
}
void RecordCount(int code, int unread, const char*, const void* user_data) {
  Json::Value answer;
  answer["code"] = code;
  answer["unread"] = unread;
  Host(user_data)->Add("count", answer.toStyledString().c_str());
}
void RecordQuery(int count, const char* result, const char*, const void* user_data) {
  Json::Value answer;
  answer["count"] = count;
  answer["result"] = result ? result : "";
  Host(user_data)->Add("query", answer.toStyledString().c_str());
}
int filter_calls = 0;
bool DropEverything(const char*, const char*, const void*) {
  ++filter_calls;
  return true;
}

using testing_support::NowMs;

// The stored history row of a message once every write posted before has run.
yub::service::MsgLog StoredRow(const std::string& id) {
  auto found = std::make_shared<std::promise<yub::service::MsgLog>>();
  yub::MsglogManager::GetInstance()->InnerQueryLogByMsgIDAsync(
      id, [found](int32_t, const yub::service::MsgLog& row) { found->set_value(row); });
  return found->get_future().get();
}

WireBag SysMsg(int type, const std::string& from, const std::string& attach = "") {
  WireBag msg;
  msg[1] = std::to_string(type);
  msg[3] = from;
  msg[4] = "type " + std::to_string(type);
  msg[5] = attach;
  return msg;
}

class ReceiveE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown);
    yub::Timing().sync_delay = base::TimeDelta::FromMilliseconds(20);
    sysmsgs_ = server_.find_service<DevSysMsgService>();
    notify_ = server_.service<DevNotifyService>();
    sync_ = server_.service<DevSyncService>();
    ASSERT_TRUE(sysmsgs_ && notify_ && sync_);
  }

  bool StartAs(const std::string& account) {
    if (!InitWithServer())
      return false;
    yub_sysmsg_reg_sysmsg_cb(nullptr, RecordSysMsg, &host_);
    yub_talk_reg_receive_broadcast_cb(nullptr, RecordBroadcast, &host_);
    yub_talk_reg_receive_broadcast_msgs_cb(nullptr, RecordBroadcasts, &host_);
    yub_friend_reg_changed_cb(nullptr, RecordFriend, &host_);
    yub_talk_reg_notification_filter_cb(nullptr, DropEverything, nullptr);
    yub_talk_reg_message_filter_cb(nullptr, DropEverything, nullptr);
    if (!host_.LoginAndWait(account))
      return false;
    // Once the server saw the sync, the login's own count query is queued on
    // the history thread; the next one answers after it.
    return server_.WaitFor([this] { return !sync_->syncs().empty(); }) && UnreadCount() == 0;
  }

  int UnreadCount() {
    const size_t before = host_.of("count").size();
    yub_sysmsg_query_unread_count(nullptr, RecordCount, &host_);
    EXPECT_TRUE(host_.WaitForCount("count", before + 1));
    const Json::Value answer = host_.of("count")[before].json;
    EXPECT_EQ(answer["code"].asInt(), 200);
    return answer["unread"].asInt();
  }

  Json::Value StoredSysMsgs() {
    const size_t before = host_.of("query").size();
    yub_sysmsg_query_msg_async(100, 0, nullptr, RecordQuery, &host_);
    EXPECT_TRUE(host_.WaitForCount("query", before + 1));
    Json::Value result;
    Json::Reader().parse(host_.of("query")[before].json["result"].asString(), result);
    return result;
  }

  // Drops the link and logs in again: the relogin's sync catches up. The
  // relogin waits for the library to have seen the drop: until then it still
  // reads as logged in and refuses a relogin without a word.
  void Resync(const std::function<void()>& while_offline) {
    const size_t syncs = sync_->syncs().size();
    const size_t relogins = host_.of("relogin").size();
    const size_t disconnects = host_.of("disconnect").size();
    server_.DropAll();
    ASSERT_TRUE(server_.WaitFor([this] { return server_.sessions().All().empty(); }));
    ASSERT_TRUE(host_.WaitForCount("disconnect", disconnects + 1));
    while_offline();
    yub_client_relogin(nullptr);
    ASSERT_TRUE(host_.WaitForCount("relogin", relogins + 1));
    ASSERT_TRUE(host_.WaitFor("relogin", LoginHost::Step(3, 200)));
    ASSERT_TRUE(server_.WaitFor([&] { return sync_->syncs().size() > syncs; }));
  }

  bool Marked(uint64_t key, int times = 1) {
    return server_.WaitFor([&] { return notify_->MarkCount(key) == times; });
  }

  LoginHost host_;
  DevSysMsgService* sysmsgs_ = nullptr;
  DevNotifyService* notify_ = nullptr;
  DevSyncService* sync_ = nullptr;
};

TEST_F(ReceiveE2E, SysMsgAndBroadcast) {
  ASSERT_TRUE(StartAs("alice"));

  // ---- online system messages and a custom notification, in push order ----
  const uint64_t added = sysmsgs_->PushSysMsg(server_, "alice", SysMsg(5, "bob", R"({"vt":1})"));
  const uint64_t custom_key = 424242;
  WireBag custom = SysMsg(100, "bob", "ping");
  custom[2] = "alice";
  ASSERT_EQ(notify_->PushKeyed(server_, "alice", custom_key, testing_support::DevPushFrame(7, 5,
                                                                              testing_support::WriteBag(custom))),
            1);
  const uint64_t custom_type = sysmsgs_->PushSysMsg(server_, "alice", SysMsg(101, "bob"));
  const uint64_t member_record = sysmsgs_->PushSysMsg(server_, "alice", SysMsg(4, "bob", R"({"tlist":{}})"));
  const uint64_t unknown = sysmsgs_->PushSysMsg(server_, "alice", SysMsg(1000, "bob"));
  const uint64_t stored = sysmsgs_->PushSysMsg(server_, "alice", SysMsg(102, "bob"));
  const uint64_t removed = sysmsgs_->PushSysMsg(server_, "alice", SysMsg(6, "bob"));
  ASSERT_TRUE(host_.WaitForCount("sysmsg", 6));

  struct Seen {
    uint64_t id;
    int type;
    int feature;
    int unread;
  } expected[] = {
      {added, 5, 0, 1},      {custom_key, 100, 4, 1}, {custom_type, 101, 4, 1},
      {unknown, 1000, 0, 1}, {stored, 102, 0, 2},     {removed, 6, 0, 3},
  };
  const auto seen = host_.of("sysmsg");
  ASSERT_EQ(seen.size(), 6u);  // the member record (type 4) reaches nobody
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    const Json::Value& json = seen[i].json;
    EXPECT_EQ(json["rescode"].asInt(), 200);
    EXPECT_EQ(json["feature"].asInt(), expected[i].feature);
    EXPECT_EQ(json["unread_count"].asInt(), expected[i].unread);
    if (expected[i].type != 100) {  // a custom notification has no id of its own
      EXPECT_EQ(json["content"]["msg_id"].asUInt64(), expected[i].id);
    }
    EXPECT_EQ(json["content"]["msg_type"].asInt(), expected[i].type);
    EXPECT_EQ(json["content"]["from_account"].asString(), "bob");
    EXPECT_EQ(json["content"]["log_status"].asInt(), 0);
  }
  EXPECT_EQ(seen[1].json["content"]["attach"].asString(), "ping");

  // Every notice was acknowledged once, the member record included.
  for (uint64_t key : {added, custom_key, custom_type, member_record, unknown, stored, removed})
    EXPECT_TRUE(Marked(key)) << key;

  // Friend system messages changed the friend list.
  ASSERT_TRUE(host_.WaitForCount("friend", 2));
  const auto friends = host_.of("friend");
  EXPECT_EQ(friends[0].json["type"].asInt(), 1);
  EXPECT_NE(friends[0].json["result"].asString().find("bob"), std::string::npos);
  EXPECT_EQ(friends[1].json["type"].asInt(), 2);
  EXPECT_NE(friends[1].json["result"].asString().find("bob"), std::string::npos);

  // Only the stored types are in the history and the count.
  EXPECT_EQ(UnreadCount(), 3);
  Json::Value rows = StoredSysMsgs();
  std::multiset<int> types;
  for (const Json::Value& row : rows["content"])
    types.insert(row["msg_type"].asInt());
  EXPECT_EQ(types, (std::multiset<int>{5, 102, 6}));

  // ---- a broadcast to everybody online ----
  const uint64_t cast = sysmsgs_->Broadcast(server_, "admin", "to everybody");
  ASSERT_TRUE(host_.WaitForCount("broadcast", 1));
  const LoginHost::Notice single = host_.of("broadcast")[0];
  EXPECT_NE(single.text.find('\n'), std::string::npos);  // styled
  EXPECT_EQ(single.json["id"].asUInt64(), cast);
  EXPECT_EQ(single.json["from_accid"].asString(), "admin");
  EXPECT_EQ(single.json["body"].asString(), "to everybody");
  EXPECT_TRUE(Marked(cast));

  // ---- off-line: system messages kept for the next sync, broadcasts caught up ----
  const uint64_t base = NowMs() + 60000;  // newer than the broadcast above
  uint64_t late_add = 0, late_custom = 0, late_stored = 0, third = 0, first = 0, second = 0;
  Resync([&] {
    late_add = sysmsgs_->PushSysMsg(server_, "alice", SysMsg(5, "carol", R"({"vt":1})"));
    late_custom = sysmsgs_->PushSysMsg(server_, "alice", SysMsg(100, "carol"));
    late_stored = sysmsgs_->PushSysMsg(server_, "alice", SysMsg(102, "carol"));
    third = sysmsgs_->Broadcast(server_, "admin", "third", base + 3, true);
    first = sysmsgs_->Broadcast(server_, "admin", "first", base + 1, true);
    second = sysmsgs_->Broadcast(server_, "admin", "second", base + 2, true);
    EXPECT_EQ(sysmsgs_->offline_sysmsgs("alice"), 3u);
  });
  ASSERT_TRUE(host_.WaitForCount("sysmsg", 9));
  const auto late = host_.of("sysmsg");
  const Seen late_expected[] = {{late_add, 5, 1, 4}, {late_custom, 100, 1, 4}, {late_stored, 102, 1, 5}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(late[6 + i].json["content"]["msg_id"].asUInt64(), late_expected[i].id);
    EXPECT_EQ(late[6 + i].json["feature"].asInt(), late_expected[i].feature);
    EXPECT_EQ(late[6 + i].json["unread_count"].asInt(), late_expected[i].unread);
  }
  for (uint64_t key : {late_add, late_custom, late_stored})
    EXPECT_TRUE(Marked(key)) << key;
  EXPECT_EQ(host_.of("friend").size(), 2u);  // a batched friend notice changes no list

  ASSERT_TRUE(host_.WaitForCount("broadcasts", 1));
  const Json::Value batch = host_.of("broadcasts")[0].json;
  ASSERT_EQ(batch.size(), 4u);
  EXPECT_EQ(batch[0]["id"].asUInt64(), cast);
  EXPECT_EQ(batch[1]["id"].asUInt64(), first);
  EXPECT_EQ(batch[2]["id"].asUInt64(), second);
  EXPECT_EQ(batch[3]["id"].asUInt64(), third);
  for (uint64_t key : {first, second, third})
    EXPECT_TRUE(Marked(key)) << key;

  // The next sync names the newest broadcast and gets no batch again; the
  // marked system messages are not sent again either.
  Resync([] {});
  EXPECT_EQ(sync_->syncs().back().tags[20], std::to_string(third));
  EXPECT_EQ(sysmsgs_->offline_sysmsgs("alice"), 0u);
  EXPECT_EQ(UnreadCount(), 5);
  EXPECT_EQ(host_.of("sysmsg").size(), 9u);
  EXPECT_EQ(host_.of("broadcasts").size(), 1u);
  EXPECT_EQ(host_.of("broadcast").size(), 1u);
  // Neither filter is asked about a system message or a broadcast.
  EXPECT_EQ(filter_calls, 0);
}

void RecordMsgs(const char* json, const char*, const void* user_data) { Host(user_data)->Add("msgs", json); }

WireBag CallNotice(const std::string& id, uint64_t time, uint64_t channel, const std::string& ids, int kind = 101) {
  WireBag msg;
  msg[0] = "0";
  msg[1] = "alice";
  msg[2] = "bob";
  msg[7] = std::to_string(time);
  msg[8] = "5";
  msg[10] = R"({"id":)" + std::to_string(kind) + R"(,"data":{"channel":)" + std::to_string(channel) +
            R"(,"ids":)" + ids + "}}";
  msg[11] = id;
  return msg;
}

TEST_F(ReceiveE2E, OfflineNetCalls) {
  ASSERT_TRUE(StartAs("alice"));
  yub_talk_reg_receive_msgs_cb(nullptr, RecordMsgs, &host_);
  std::vector<uint64_t> ids;
  Resync([&] {
    const uint64_t now = NowMs();
    ids.push_back(sysmsgs_->AddOfflineNetCall("alice", CallNotice("c3", now + 3, 555, R"(["alice","bob"])", 3103)));
    ids.push_back(sysmsgs_->AddOfflineNetCall("alice", CallNotice("c1", now + 1, 555, R"(["alice","bob"])", 101)));
    ids.push_back(sysmsgs_->AddOfflineNetCall("alice", CallNotice("c9", now + 2, 556, R"(["alice","bob","carol"])")));
    ids.push_back(sysmsgs_->AddOfflineNetCall("alice", CallNotice("c2", now + 2, 555, R"(["alice","bob"])", 102)));
  });
  ASSERT_TRUE(host_.WaitForCount("msgs", 1));
  const Json::Value batch = host_.of("msgs")[0].json;
  ASSERT_EQ(batch.size(), 3u);  // the call of three was not kept
  for (const Json::Value& one : batch) {
    EXPECT_EQ(one["feature"].asInt(), 1);
    EXPECT_EQ(one["content"]["client_msg_id"].asString(), "555");
    EXPECT_EQ(one["content"]["to_accid"].asString(), "alice");
  }
  // All four arrived, so all four are acknowledged in one batch.
  for (uint64_t id : ids)
    EXPECT_TRUE(Marked(id)) << id;
  EXPECT_EQ(StoredRow("555").msg_content_type, 5);
  EXPECT_EQ(StoredRow("556").uuid, "");  // never stored
  EXPECT_EQ(filter_calls, 0);
}

}  // namespace
}  // namespace sysmsg_test

// Message pushes of the talk service on a registered core 0 that is never
// started: frames are handed to OnPacket as the core's or the notify
// service's dispatch would, and a notify service that records what it is
// asked to mark read stands in for service 4.
#include <gtest/gtest.h>

#include <json/json.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "core/core/global_config.h"
#include "core/core/link_frame.h"
#include "core/core/service_id.h"
#include "core/core/yub_core.h"
#include "support/yub/talk_push_fixture.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_service/service/talk/talk_msg_order.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/service/talk/talk_tags.h"

namespace yub {
namespace service {
namespace {

using testing_support::MarkedRead;

base::core::Property Message(const std::string& to_type, const std::string& from, const std::string& to,
                             const std::string& id, uint64_t time, uint64_t server_id) {
  base::core::Property msg;
  msg.put_string(0, to_type);
  msg.put_string(1, to);
  msg.put_string(2, from);
  msg.put_uint64(7, time);
  msg.put_string(8, "0");
  msg.put_string(11, id);
  msg.put_uint64(12, server_id);
  return msg;
}

class TalkReceivePushTest : public testing_support::TalkPushFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TalkPushFixture::SetUp());
    Listen();
  }
  // Registers the recording callbacks on talk_.
  void Listen() {
    talk_->RegisterCallback(kTalkCbReceiveMsg, [this](base::core::IAsynCallbackParam* param) {
      singles_.push_back(*static_cast<ReceiveMsgParam*>(param));
    });
    talk_->RegisterCallback(kTalkCbReceiveMsgs, [this](base::core::IAsynCallbackParam* param) {
      batches_.push_back(*static_cast<ReceiveMsgsParam*>(param));
    });
  }
  void TearDown() override {
    base::core::GlobalConfig::GetInstance()->team_notification_unread_count_ = false;
    base::core::GlobalConfig::GetInstance()->enable_markread_after_save_db_ = false;
  }

  std::vector<ReceiveMsgParam> singles_;
  std::vector<ReceiveMsgsParam> batches_;
};

TEST(TalkMsgOrder, StableByTheirTimeTags) {
  std::list<base::core::Property> msgs;
  for (const char* time : {"3", "1", "2", "1"}) {
    base::core::Property msg;
    msg.put_string(7, time);
    msg.put_string(0, time);
    msg.put_string(4, time);
    msg.put_string(11, std::to_string(msgs.size()));
    msgs.push_back(msg);
  }
  for (auto compare : {MsgsCompare, SysMsgsCompare, BroadcastMsgsCompare}) {
    std::list<base::core::Property> sorted = msgs;
    sorted.sort(compare);
    std::vector<std::string> order;
    for (const auto& msg : sorted)
      order.push_back(msg.get_string(11));
    EXPECT_EQ(order, (std::vector<std::string>{"1", "3", "2", "0"}));
  }
}

TEST_F(TalkReceivePushTest, LocalStatusOfSingleMessages) {
  struct Case {
    const char* name;
    uint8_t cid;
    const char* from;
    const char* badge;  // tag 109; nullptr: absent
    const char* msg_type;
    bool team_notification_unread;
    int32_t status;
  } cases[] = {
      {"no badge", 2, "bob", nullptr, "0", false, 2},
      {"badge", 2, "bob", "1", "0", false, 1},
      {"team notification", 2, "bob", "1", "5", false, 2},
      {"team notification counted", 2, "bob", "1", "5", true, 1},
      {"own copy", 101, "me", "1", "0", false, 6},
      {"other device copy", 101, "bob", "1", "0", false, 2},
  };
  uint64_t server_id = 100;
  for (const Case& c : cases) {
    base::core::GlobalConfig::GetInstance()->team_notification_unread_count_ = c.team_notification_unread;
    base::core::Property msg = Message("0", c.from, "me", c.name, 1, ++server_id);
    msg.put_string(8, c.msg_type);
    if (c.badge)
      msg.put_string(109, c.badge);
    ASSERT_EQ(Push(c.cid, msg, server_id), 200) << c.name;
    ASSERT_FALSE(singles_.empty());
    EXPECT_EQ(singles_.back().msg.get_int32(1000), c.status) << c.name;
    EXPECT_EQ(singles_.back().is_sync, c.cid == 101) << c.name;
  }
  // Own-device copies are never marked read; the others under (7, 2).
  ASSERT_EQ(marks_.size(), 4u);
  for (const MarkedRead& mark : marks_) {
    EXPECT_FALSE(mark.batch);
    EXPECT_EQ(mark.sid, 7);
    EXPECT_EQ(mark.cid, 2);
  }
}

TEST_F(TalkReceivePushTest, SingleMessageRules) {
  // Other session types are dropped without a trace.
  EXPECT_EQ(Push(2, Message("2", "bob", "me", "x", 1, 9), 9), 200);
  EXPECT_TRUE(singles_.empty());
  EXPECT_TRUE(marks_.empty());
  // A refused push delivers nothing and answers its code.
  EXPECT_EQ(Push(2, Message("0", "bob", "me", "y", 1, 10), 10, 408), 408);
  EXPECT_TRUE(singles_.empty());

  // A forced push to the whole team names nobody once received.
  base::core::Property forced = Message("1", "bob", "team7", "t1", 1, 11);
  forced.put_string(20, "1");
  forced.put_string(18, "#%@all@%#");
  Push(2, forced, 11);
  base::core::Property kept = Message("1", "bob", "team7", "t2", 1, 12);
  kept.put_string(20, "0");
  kept.put_string(18, "#%@all@%#");
  Push(2, kept, 12);
  ASSERT_EQ(singles_.size(), 2u);
  EXPECT_EQ(singles_[0].msg.get_string(18), "");
  EXPECT_EQ(singles_[1].msg.get_string(18), "#%@all@%#");
  EXPECT_EQ(marks_.back().sid, base::core::SVID_YUB_TEAM);
  EXPECT_EQ(marks_.back().cid, 3);

  // The same message again (its mark-read was lost): settled, not handed on.
  Push(2, forced, 11);
  EXPECT_EQ(singles_.size(), 2u);
  EXPECT_EQ(marks_.size(), 3u);
}

TEST_F(TalkReceivePushTest, MessageWithoutListenerStaysUnmarked) {
  talk_->RegisterCallback(kTalkCbReceiveMsg, nullptr);
  Push(2, Message("0", "bob", "me", "a", 1, 20), 20);
  EXPECT_TRUE(marks_.empty());
  talk_->RegisterCallback(kTalkCbReceiveMsg, [this](base::core::IAsynCallbackParam* param) {
    singles_.push_back(*static_cast<ReceiveMsgParam*>(param));
  });
  // Delivered again (the next sync), it is taken and marked now.
  Push(2, Message("0", "bob", "me", "a", 1, 20), 20);
  EXPECT_EQ(singles_.size(), 1u);
  EXPECT_EQ(marks_.size(), 1u);
}

TEST_F(TalkReceivePushTest, OfflineBatchGroupsBySessionInTimeOrder) {
  base::core::GlobalConfig::GetInstance()->enable_markread_after_save_db_ = false;
  List list;
  list.msgs = {Message("0", "bob", "me", "b3", 30, 3), Message("0", "carol", "me", "c2", 25, 5),
               Message("0", "bob", "me", "b1", 10, 1), Message("0", "carol", "me", "c1", 5, 4),
               Message("0", "bob", "me", "b2", 20, 2), Message("2", "dan", "me", "d1", 1, 6)};
  for (auto& msg : list.msgs)
    msg.put_string(109, "1");
  EXPECT_EQ(Push(200, list), 200);
  ASSERT_EQ(batches_.size(), 2u);
  const std::vector<std::vector<std::string>> expected = {{"b1", "b2", "b3"}, {"c1", "c2"}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(batches_[i].is_offline);
    std::vector<std::string> ids;
    for (const auto& msg : batches_[i].msgs) {
      ids.push_back(msg.get_string(11));
      EXPECT_EQ(msg.get_int32(1002), 1);
      EXPECT_EQ(msg.get_int32(1000), 1);
    }
    EXPECT_EQ(ids, expected[i]);
  }
  ASSERT_EQ(marks_.size(), 1u);
  EXPECT_TRUE(marks_[0].batch);
  EXPECT_EQ(marks_[0].sid, 7);
  EXPECT_EQ(marks_[0].cid, 2);
  EXPECT_EQ(marks_[0].keys, (std::list<uint64_t>{4, 1, 2, 5, 3}));

  // Delivered again with one new message: only that one is handed on, and
  // every id is settled again.
  list.msgs.push_back(Message("0", "carol", "me", "c3", 40, 7));
  Push(200, list);
  ASSERT_EQ(batches_.size(), 3u);
  ASSERT_EQ(batches_[2].msgs.size(), 1u);
  EXPECT_EQ(batches_[2].msgs.front().get_string(11), "c3");
  ASSERT_EQ(marks_.size(), 2u);
  EXPECT_EQ(marks_[1].keys.size(), 6u);
}

// A logout takes the talk service down and the next login makes a new one;
// what the old one handed on (its mark-read refused while the logout was
// under way) comes again, alone and in an off-line batch, and is settled
// again without reaching the callbacks. A new message still does.
TEST_F(TalkReceivePushTest, WhatWasHandedOnBeforeALogoutIsNotHandedOnAfterTheNextLogin) {
  base::core::GlobalConfig::GetInstance()->enable_markread_after_save_db_ = false;
  List list;
  list.msgs = {Message("0", "bob", "me", "b1", 10, 41), Message("0", "bob", "me", "b2", 20, 42)};
  Push(2, Message("0", "bob", "me", "s1", 5, 40), 40);
  Push(200, list);
  ASSERT_EQ(singles_.size(), 1u);
  ASSERT_EQ(batches_.size(), 1u);
  ASSERT_EQ(marks_.size(), 2u);

  core_thread_.Run([&] {
    core_.core()->UnRegisterService(talk_);
    talk_->Release();
  });
  talk_ = new TalkService;
  ASSERT_TRUE(core_.core()->RegisterService(talk_));
  Listen();

  Push(2, Message("0", "bob", "me", "s1", 5, 40), 40);
  list.msgs.push_back(Message("0", "bob", "me", "b3", 30, 43));
  Push(200, list);
  EXPECT_EQ(singles_.size(), 1u);
  ASSERT_EQ(batches_.size(), 2u);
  ASSERT_EQ(batches_[1].msgs.size(), 1u);
  EXPECT_EQ(batches_[1].msgs.front().get_string(11), "b3");
  ASSERT_EQ(marks_.size(), 4u);
  EXPECT_EQ(marks_[2].keys, (std::list<uint64_t>{40}));
  EXPECT_EQ(marks_[3].keys, (std::list<uint64_t>{41, 42, 43}));
}

// From the host's logout call on, a mark-read may follow the logout's request:
// a message the server waits to see marked, alone or in an off-line batch, is
// left with it (it comes again after the next login) instead of being handed
// on now and again then. One pushed without a key waits for no mark and is
// handed on.
TEST_F(TalkReceivePushTest, WhileALogoutIsUnderWayMessagesAreLeftWithTheServer) {
  base::core::GlobalConfig::GetInstance()->enable_markread_after_save_db_ = false;
  const base::core::Property keyed = Message("0", "bob", "me", "s1", 5, 50);
  List list;
  list.msgs = {Message("0", "bob", "me", "b1", 10, 51)};
  core_.core()->SetLoginStatus(base::core::kLoginStatusLogouting);
  EXPECT_EQ(Push(2, keyed, 50), 200);
  EXPECT_EQ(Push(200, list), 200);
  EXPECT_TRUE(singles_.empty());
  EXPECT_TRUE(batches_.empty());
  EXPECT_TRUE(marks_.empty());
  Push(2, Message("0", "bob", "me", "d1", 6, 52));
  ASSERT_EQ(singles_.size(), 1u);
  EXPECT_EQ(singles_[0].msg.get_string(11), "d1");

  // Logged in again, the server sends both again: each is handed on once.
  core_.core()->SetLoginStatus(base::core::kLoginStatusLogined);
  Push(2, keyed, 50);
  Push(200, list);
  ASSERT_EQ(singles_.size(), 2u);
  EXPECT_EQ(singles_[1].msg.get_string(11), "s1");
  ASSERT_EQ(batches_.size(), 1u);
  EXPECT_EQ(batches_[0].msgs.size(), 1u);
  EXPECT_EQ(marks_.size(), 2u);
}

// Left before it is read: the frames the link read before a logout are
// dispatched ahead of its steps, so each costs no more than the check. One
// whose body could not even be read is left the same way: nothing thrown,
// nothing handed on or marked.
TEST_F(TalkReceivePushTest, WhileALogoutIsUnderWayAKeyedMessageIsLeftUnread) {
  core_.core()->SetLoginStatus(base::core::kLoginStatusLogouting);
  base::core::LinkFrame frame(static_cast<uint8_t>(base::core::SVID_YUB_TALK), 2);
  frame.notify_key = 60;
  const char unreadable[] = {'\xff', '\xff', '\xff', '\xff', '\xff'};
  nbase::Unpack body(unreadable, sizeof(unreadable));
  bool threw = false;
  int answer = 0;
  core_thread_.Run([&] {
    try {
      answer = talk_->OnPacket(frame, body);
    } catch (...) {
      threw = true;
    }
  });
  EXPECT_FALSE(threw) << "the message was read";
  EXPECT_EQ(answer, 200);
  EXPECT_TRUE(singles_.empty());
  EXPECT_TRUE(marks_.empty());
}

TEST_F(TalkReceivePushTest, MarkReadWaitsForTheWriteWhenAsked) {
  base::core::GlobalConfig::GetInstance()->enable_markread_after_save_db_ = true;
  List list;
  list.msgs = {Message("0", "bob", "me", "b1", 10, 1)};
  Push(200, list);
  EXPECT_EQ(batches_.size(), 1u);
  EXPECT_TRUE(marks_.empty());
}

TEST_F(TalkReceivePushTest, RoamingBatchIsNeverMarked) {
  List list;
  list.msgs = {Message("0", "me", "bob", "r1", 10, 1), Message("0", "bob", "me", "r2", 20, 2)};
  EXPECT_EQ(Push(203, list), 0);
  EXPECT_EQ(Push(207, list, 0, 500), 1);
  ASSERT_EQ(batches_.size(), 1u);
  EXPECT_FALSE(batches_[0].is_offline);
  ASSERT_EQ(batches_[0].msgs.size(), 2u);
  EXPECT_EQ(batches_[0].msgs.front().get_int32(1002), 2);
  EXPECT_EQ(batches_[0].msgs.front().get_int32(1000), 6);
  EXPECT_EQ(batches_[0].msgs.back().get_int32(1000), 2);
  EXPECT_TRUE(marks_.empty());
}

// A receiver that stores the rows of what it is handed holds their
// mark-read: nothing is marked read until it frees the hold (the rows
// committed), then every key goes; freed to drop (nothing stored), none does.
TEST_F(TalkReceivePushTest, ReceiversHoldTheMarkReadUntilTheirRowsAreStored) {
  std::vector<MarkReadRelease> releases;
  auto hold = [&releases](const HoldMarkRead& hold_mark_read) {
    if (hold_mark_read)
      releases.push_back(hold_mark_read());
  };
  for (TalkCallbackKind kind : {kTalkCbReceiveMsg, kTalkCbReceiveSysMsg})
    talk_->RegisterCallback(kind, [hold](base::core::IAsynCallbackParam* param) {
      hold(static_cast<ReceiveMsgParam*>(param)->hold_mark_read);
    });
  for (TalkCallbackKind kind : {kTalkCbReceiveMsgs, kTalkCbReceiveSysMsgs})
    talk_->RegisterCallback(kind, [hold](base::core::IAsynCallbackParam* param) {
      hold(static_cast<ReceiveMsgsParam*>(param)->hold_mark_read);
    });
  auto sysmsg = [](uint64_t id) {
    base::core::Property msg;
    msg.put_string(kSysMsgTagType, "0");
    msg.put_string(kSysMsgTagToAccount, "me");
    msg.put_string(kSysMsgTagFromAccount, "bob");
    msg.put_uint64(kSysMsgTagMsgId, id);
    return msg;
  };
  struct Case {
    const char* name;
    uint8_t cid;
    std::list<base::core::Property> msgs;  // one: a single push under `key`
    uint64_t key;
    bool stored;
    MarkedRead marked;  // when stored
  } cases[] = {
      {"online text", 2, {Message("0", "bob", "me", "h1", 10, 11)}, 11, true, {false, 7, 2, {11}}},
      {"online text not stored", 2, {Message("0", "bob", "me", "h2", 11, 12)}, 12, false, {}},
      {"off-line batch",
       200,
       {Message("0", "bob", "me", "h3", 12, 21), Message("0", "bob", "me", "h4", 13, 22)},
       0,
       true,
       {true, 7, 2, {21, 22}}},
      {"system message", 3, {sysmsg(31)}, 31, true, {false, 7, 3, {31}}},
      {"off-line system messages", 201, {sysmsg(41), sysmsg(42)}, 0, true, {true, 7, 3, {41, 42}}},
  };
  for (const Case& c : cases) {
    releases.clear();
    marks_.clear();
    if (c.key != 0)
      ASSERT_EQ(Push(c.cid, c.msgs.front(), c.key), 200) << c.name;
    else {
      List list;
      list.msgs = c.msgs;
      Push(c.cid, list);
    }
    ASSERT_EQ(releases.size(), 1u) << c.name;
    EXPECT_TRUE(marks_.empty()) << c.name << ": marked before its rows were stored";
    releases.front()(c.stored);
    releases.front()(true);  // only the first release counts
    if (c.stored)
      EXPECT_EQ(marks_, (std::vector<MarkedRead>{c.marked})) << c.name;
    else
      EXPECT_TRUE(marks_.empty()) << c.name;
  }
}

TEST_F(TalkReceivePushTest, KeyedNoticesTheServiceMarksItself) {
  base::core::NotifyFrame notify;
  for (uint8_t cid : {2, 3, 14, 15, 17, 101, 200, 201, 202, 203, 206, 207}) {
    notify.frame.cid = cid;
    EXPECT_FALSE(talk_->IsNotifyMessageNeedMarkRead(&notify)) << int(cid);
  }
  for (uint8_t cid : {5, 12, 116, 204, 205, 208, 209, 210}) {
    notify.frame.cid = cid;
    EXPECT_TRUE(talk_->IsNotifyMessageNeedMarkRead(&notify)) << int(cid);
  }
}

// The completion of a batch's history write: what is acknowledged and what
// reaches the host, by result, feature and the write-completion setting. An
// off-line batch's mark-read is held until its rows are stored, also when it
// was delivered as it arrived; a roaming batch has none.
TEST_F(TalkReceivePushTest, BatchWriteCompletion) {
  struct Case {
    const char* name;
    bool mark_after_save;
    int32_t res;
    int32_t feature;
    bool written_back;       // the store gave the list back (else empty)
    size_t reported;         // messages the host hears of
    size_t marked;           // ids acknowledged
  } cases[] = {
      {"delivered at arrival", false, 200, 1, true, 0, 2},
      {"held until stored", true, 200, 1, true, 1, 2},
      {"roaming", false, 200, 2, true, 1, 0},
      // A failed write still reports a batch the host has not had, and
      // acknowledges nothing, so the server sends it again.
      {"held, write failed", true, 0, 1, true, 1, 0},
      {"roaming, write failed", false, 0, 2, false, 2, 0},
      {"delivered, write failed", false, 0, 1, true, 0, 0},
  };
  std::vector<std::string> reported;
  TalkManager::GetInstance()->receive_msgs_cb.Set([&](std::string json) { reported.push_back(json); });
  testing_support::NumberedThread history_thread(service::kThreadMsglogIO, "history");
  testing_support::RecordingNotifyService recorder(&marks_);
  for (const Case& c : cases) {
    reported.clear();
    marks_.clear();
    std::list<base::core::Property> arrived = {Message("0", "bob", "me", "w1", 10, 1),
                                               Message("0", "bob", "me", "w2", 20, 2)};
    std::list<base::core::Property> written = arrived;
    written.front().put_int32(1100, 1);  // already in the history
    if (!c.written_back)
      written.clear();
    // The hold the service gives an off-line batch's receiver, over the ids
    // of the batch as it arrived.
    MarkReadRelease release;
    if (c.feature == 1)
      release = recorder.Invoke_HoldMarkRead(7, 2, {1, 2});
    history_thread.Run(
        [&] { CallbackSaveMsglogs(c.mark_after_save, arrived, release, c.res, c.feature, written); });
    size_t messages = 0;
    for (const std::string& json : reported) {
      Json::Value batch;
      ASSERT_TRUE(Json::Reader().parse(json, batch)) << json;
      messages += batch.size();
    }
    EXPECT_EQ(messages, c.reported) << c.name;
    size_t keys = 0;
    for (const MarkedRead& mark : marks_)
      keys += mark.keys.size();
    EXPECT_EQ(keys, c.marked) << c.name;
  }
  TalkManager::GetInstance()->receive_msgs_cb.Clear();
}

}  // namespace
}  // namespace service
}  // namespace yub

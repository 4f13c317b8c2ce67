// The talk service's system-message, custom-notification, net-call and
// broadcast pushes on a registered core 0 that is never started: frames are
// handed to OnPacket as the core (or the notify service) would, and a
// recording notify service shows what is marked read.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "core/core/link_frame.h"
#include "support/yub/talk_push_fixture.h"
#include "yub_service/service/talk/talk_msg_order.h"
#include "yub_service/service/talk/talk_receive_list.h"
#include "yub_service/service/talk/talk_receive_param.h"
#include "yub_service/service/talk/talk_service.h"

namespace yub {
namespace service {
namespace {

using base::core::Property;

using testing_support::MarkedRead;

// Pushes hand-made frames into the talk service and compare two results: what the registered
// callbacks received and which ids were marked read. The fixture's Push takes a command number, a
// body, and optionally a key and a result code, and returns the service's answer. SetUp registers
// callbacks that copy their params into vectors, while marks_ collects the read marks. Both keep
// growing across pushes, so tests clear them between steps. The last test leaves the service out
// and checks list unpacking and the sort order directly.
Property Bag(std::initializer_list<std::pair<const uint32_t, std::string>> tags) {
  return Property(nbase::PropertyBag::PropertyMap(tags));
}

class TalkServiceSysMsgTest : public testing_support::TalkPushFixture {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp ends this one too, before talk_ is used.
    ASSERT_NO_FATAL_FAILURE(TalkPushFixture::SetUp());
    talk_->RegisterCallback(kTalkCbReceiveSysMsg, [this](base::core::IAsynCallbackParam* p) {
      sysmsgs_.push_back(*static_cast<ReceiveMsgParam*>(p));
    });
    talk_->RegisterCallback(kTalkCbReceiveSysMsgs, [this](base::core::IAsynCallbackParam* p) {
      batches_.push_back(static_cast<ReceiveMsgsParam*>(p)->msgs);
    });
    // Net calls arrive in the same param type as system message batches, so only the callback kind
    // tells them apart; hence a vector of their own.
    talk_->RegisterCallback(kTalkCbReceiveNetCallMsgs, [this](base::core::IAsynCallbackParam* p) {
      netcalls_.push_back(static_cast<ReceiveMsgsParam*>(p)->msgs);
    });
    talk_->RegisterCallback(kTalkCbReceiveBroadcastMsg, [this](base::core::IAsynCallbackParam* p) {
      casts_.push_back(static_cast<ReceiveBroadcastMsgParam*>(p)->msg);
    });
    talk_->RegisterCallback(kTalkCbReceiveBroadcastMsgs, [this](base::core::IAsynCallbackParam* p) {
      auto* param = static_cast<ReceiveBroadcastMsgsParam*>(p);
      // The flags are checked here because only the messages are kept for the tests.
      EXPECT_TRUE(param->is_sync);
      EXPECT_FALSE(param->is_offline);
      cast_batches_.push_back(param->msgs);
    });
  }

  // A message without the tag adds an empty string, so the column keeps one entry per message and
  // a missing tag shows up in the comparison.
  static std::vector<std::string> Column(const std::list<Property>& msgs, uint32_t tag) {
    std::vector<std::string> out;
    for (const Property& msg : msgs)
      out.push_back(msg.get_string(tag));
    return out;
  }

  std::vector<ReceiveMsgParam> sysmsgs_;
  std::vector<std::list<Property>> batches_;
  std::vector<std::list<Property>> netcalls_;
  std::vector<Property> casts_;
  std::vector<std::list<Property>> cast_batches_;
};

TEST_F(TalkServiceSysMsgTest, OneSystemMessageIdKeyAndType) {
  struct Case {
    const char* type;
    const char* id;
    // The key travels beside the body. When it is not 0 it replaces tag 6 in the delivered
    // message: id "5" with key 9 is delivered and marked as 9.
    uint64_t key;
    bool delivered;
    const char* delivered_id;
    bool marked;
    bool custom;
  } cases[] = {
      {"5", "7", 7, true, "7", true, false},       // key = id: marked under it
      {"5", "5", 9, true, "9", true, false},       // the key is the id that counts
      {"102", "5", 0, true, "5", false, false},    // no key: nothing to mark, id kept
      {"100", "0", 3, true, "3", true, true},      // customized types
      {"101", "0", 0, true, "0", false, true},
      {"103", "0", 0, true, "0", false, true},
      {"4", "8", 8, false, "", true, false},       // team member record: marked, never delivered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.id);
    sysmsgs_.clear();
    marks_.clear();
    Property msg = Bag({{1, c.type}, {3, "someone"}, {6, c.id}, {5, "{}"}});
    // The answer is 200 for the undelivered type 4 as well, so the return value does not tell
    // whether a callback ran.
    EXPECT_EQ(Push(3, msg, c.key), 200);
    ASSERT_EQ(sysmsgs_.size(), c.delivered ? 1u : 0u);
    if (c.delivered) {
      EXPECT_EQ(sysmsgs_[0].msg.get_string(6), c.delivered_id);
      EXPECT_EQ(sysmsgs_[0].msg.get_string(1000), "0");
      EXPECT_EQ(sysmsgs_[0].is_custom, c.custom);
      EXPECT_FALSE(sysmsgs_[0].is_leave || sysmsgs_[0].is_sync || sysmsgs_[0].is_roam || sysmsgs_[0].is_last);
    }
    if (c.marked) {
      // The first field is false for a single mark and true for a batch; the third equals the
      // pushed command number 3.
      EXPECT_EQ(marks_, (std::vector<MarkedRead>{{false, 7, 3, {c.key}}}));
    } else {
      EXPECT_TRUE(marks_.empty());
    }
  }
}

TEST_F(TalkServiceSysMsgTest, CustomNotificationIsMarkedByTheNotifyService) {
  // Key 44 would be enough to get a command 3 message marked, but for command 5 the service leaves
  // marks_ empty.
  EXPECT_EQ(Push(5, Bag({{1, "100"}, {2, "me"}, {5, "x"}}), 44), 200);
  ASSERT_EQ(sysmsgs_.size(), 1u);
  EXPECT_TRUE(sysmsgs_[0].is_custom);
  EXPECT_EQ(sysmsgs_[0].msg.get_string(1002), "4");
  EXPECT_TRUE(marks_.empty());

  base::core::NotifyFrame notify;
  struct Row {
    uint8_t cid;
    bool notify_marks;
  } rows[] = {{5, true}, {12, true}, {3, false}, {17, false}, {201, false}, {202, false}, {206, false}};
  // Commands 3, 17, 201, 202 and 206 are marked by the talk service itself in the other tests, so
  // they must answer false here. Only 5 and 12 are left to the notify service.
  for (const Row& row : rows) {
    notify.frame.cid = row.cid;
    EXPECT_EQ(talk_->IsNotifyMessageNeedMarkRead(&notify), row.notify_marks) << int(row.cid);
  }
}

TEST_F(TalkServiceSysMsgTest, FailedPushesDeliverNothing) {
  const List one({Bag({{6, "1"}})});
  // The key is 1, so the missing mark comes from the failed result code and not from a missing id.
  EXPECT_EQ(Push(3, Bag({{1, "5"}}), 1, 408), 408);
  EXPECT_EQ(Push(5, Bag({{1, "100"}}), 0, 408), 408);
  EXPECT_EQ(Push(17, Bag({{1, "3"}}), 0, 500), 500);
  EXPECT_EQ(Push(206, one, 0, 500), 500);
  // These three commands answer 0 on success and 1 on failure, whereas the four above hand the
  // failure code back unchanged.
  for (uint8_t cid : {201, 202, 209})
    EXPECT_EQ(Push(cid, one, 0, 408), 1) << int(cid);
  EXPECT_TRUE(sysmsgs_.empty() && batches_.empty() && netcalls_.empty() && casts_.empty() && cast_batches_.empty());
  EXPECT_TRUE(marks_.empty());
}

TEST_F(TalkServiceSysMsgTest, OfflineSystemMessagesInTimeOrderMarkedInOneBatch) {
  // Sorting by tag 0 gives 10, 20, 20, 30, so the ids come out as 101, 102, 104, 103. Id 101 has
  // type 4, which is held back when pushed singly but is delivered inside a batch.
  const List list(
      {Bag({{0, "30"}, {1, "5"}, {6, "103"}}), Bag({{0, "10"}, {1, "4"}, {6, "101"}}),
            Bag({{0, "20"}, {1, "100"}, {6, "102"}}), Bag({{0, "20"}, {1, "102"}, {6, "104"}})});
  EXPECT_EQ(Push(201, list), 0);
  ASSERT_EQ(batches_.size(), 1u);
  EXPECT_EQ(Column(batches_[0], 6), (std::vector<std::string>{"101", "102", "104", "103"}));  // equal times keep order
  EXPECT_EQ(Column(batches_[0], 1000), std::vector<std::string>(4, "0"));
  // The "1" in tag 1002 is what SysMsgJson later reports as feature 1.
  EXPECT_EQ(Column(batches_[0], 1002), std::vector<std::string>(4, "1"));
  EXPECT_EQ(marks_, (std::vector<MarkedRead>{{true, 7, 3, {101, 102, 104, 103}}}));

  marks_.clear();
  // Command 209 shares the batch callback with 201 but is marked under another pair of numbers, 21
  // and 19.
  EXPECT_EQ(Push(209, List({Bag({{0, "1"}, {6, "9"}})})), 0);
  EXPECT_EQ(marks_, (std::vector<MarkedRead>{{true, 21, 19, {9}}}));

  marks_.clear();
  EXPECT_EQ(Push(201, List({})), 0);
  EXPECT_EQ(batches_.size(), 2u);  // the 209 batch; an empty one calls nobody
  EXPECT_TRUE(marks_.empty());
}

TEST_F(TalkServiceSysMsgTest, OfflineNetCallsMarkedUnderTheirServerIds) {
  // The marks use tag 12, not the tag 6 of system messages. Tags 7 and 12 both run downwards in
  // the input and must come out ascending.
  EXPECT_EQ(Push(202, List({Bag({{7, "9"}, {12, "2"}}), Bag({{7, "3"}, {12, "1"}})})), 0);
  ASSERT_EQ(netcalls_.size(), 1u);
  EXPECT_EQ(Column(netcalls_[0], 12), (std::vector<std::string>{"1", "2"}));
  // Tag 1000 is "1" for net calls, while system message batches get "0".
  EXPECT_EQ(Column(netcalls_[0], 1000), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(Column(netcalls_[0], 1002), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(marks_, (std::vector<MarkedRead>{{true, 9, 11, {1, 2}}}));

  // An empty batch still tells the server it arrived.
  marks_.clear();
  EXPECT_EQ(Push(202, List({})), 0);
  // No second callback for the empty batch; only the mark goes out, unlike the empty 201 batch,
  // which does neither.
  EXPECT_EQ(netcalls_.size(), 1u);
  EXPECT_EQ(marks_, (std::vector<MarkedRead>{{true, 9, 11, {}}}));
}

TEST_F(TalkServiceSysMsgTest, Broadcasts) {
  EXPECT_EQ(Push(17, Bag({{1, "77"}, {2, "admin"}, {4, "5"}, {5, "hi"}})), 200);
  EXPECT_EQ(Push(17, Bag({{2, "admin"}, {5, "no id"}})), 200);
  ASSERT_EQ(casts_.size(), 2u);
  EXPECT_EQ(casts_[0].get_string(5), "hi");
  EXPECT_TRUE(casts_[1].empty());  // delivered, but without an id it carries nothing
  // Broadcast ids come from tag 1 of the body, as no key is passed here. The push without an id
  // adds no mark.
  EXPECT_EQ(marks_, (std::vector<MarkedRead>{{false, 7, 17, {77}}}));

  marks_.clear();
  // Command 206 answers 200, not the 0 of the other batches. Times 3, 1, 2 are sorted to 1, 2, 3,
  // which puts the ids in the order 11, 12, 13.
  EXPECT_EQ(Push(206, List({Bag({{1, "13"}, {4, "3"}}), Bag({{1, "11"}, {4, "1"}}), Bag({{1, "12"}, {4, "2"}})})),
            200);
  ASSERT_EQ(cast_batches_.size(), 1u);
  EXPECT_EQ(Column(cast_batches_[0], 4), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(marks_, (std::vector<MarkedRead>{{true, 7, 17, {11, 12, 13}}}));
}

// Marking must not depend on a listener: with null callbacks the answers and marks stay the same
// and nothing is recorded as delivered.
TEST_F(TalkServiceSysMsgTest, MissingCallbacksStillMark) {
  for (TalkCallbackKind kind : {kTalkCbReceiveSysMsg, kTalkCbReceiveSysMsgs, kTalkCbReceiveBroadcastMsg})
    talk_->RegisterCallback(kind, nullptr);
  EXPECT_EQ(Push(3, Bag({{1, "5"}, {6, "2"}}), 2), 200);
  EXPECT_EQ(Push(201, List({Bag({{6, "3"}})})), 0);
  EXPECT_EQ(Push(17, Bag({{1, "4"}})), 200);
  EXPECT_EQ(marks_, (std::vector<MarkedRead>{{false, 7, 3, {2}}, {true, 7, 3, {3}}, {false, 7, 17, {4}}}));
  EXPECT_TRUE(sysmsgs_.empty() && batches_.empty() && casts_.empty());
}

TEST(TalkReceiveList, ShortBodyThrowsAndOrdersAreStable) {
  ReceiveMessageListResponse list;
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  // The announced count has no entries behind it, so unmarshal must throw instead of returning a
  // shorter list.
  pack.push_varint(3);  // three announced, none there
  nbase::Unpack unpack(pack.data(), pack.size());
  EXPECT_THROW(list.unmarshal(unpack), nbase::NException);

  // The message without tag 0 sorts first. The two with "2" are equal for the comparison, so
  // std::list::sort, which is stable, keeps a before b.
  std::list<Property> msgs{Bag({{0, "2"}, {9, "a"}}), Bag({{0, "1"}}), Bag({{0, "2"}, {9, "b"}}), Bag({})};
  msgs.sort(SysMsgsCompare);
  std::vector<std::string> order;
  for (const Property& msg : msgs)
    order.push_back(msg.get_string(0) + msg.get_string(9));
  EXPECT_EQ(order, (std::vector<std::string>{"", "1", "2a", "2b"}));
}

}  // namespace
}  // namespace service
}  // namespace yub

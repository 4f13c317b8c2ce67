// The signalling service on a core that is never started: answers and pushes
// are handed to it on the core thread as the core would, and the marks it
// asks for are recorded by a stand-in notify service.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/core/service_id.h"
#include "devserver/link/loopback_wire.h"
#include "extension/memory/packet.h"
#include "support/numbered_thread.h"
#include "support/scoped_core_zero.h"
#include "support/yub/recording_notify_service.h"
#include "yub_service/service/avsignal/avsignal_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using testing_support::MarkedRead;
using testing_support::PutVarint;
using testing_support::WireBag;
using testing_support::WriteBag;
using yub::service::AVSignalService;

// Builds the body of a list push: the number of bags as a varint, followed by the bags one after
// another.
std::string List(const std::vector<WireBag>& bags) {
  std::string body;
  PutVarint(&body, static_cast<uint32_t>(bags.size()));
  for (const WireBag& bag : bags)
    body += WriteBag(bag);
  return body;
}

// Builds one notification as a bag of strings. The kind sits inside a JSON text under 19, the
// message id is under 22 and the timestamp, by which offline batches are ordered, under 24.
WireBag Notice(int kind, uint64_t timestamp, uint64_t msg_id) {
  return {{3, "cid"}, {19, "{\"type\":" + std::to_string(kind) + "}"}, {22, std::to_string(msg_id)},
          {24, std::to_string(timestamp)}};
}

class AVSignalServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(core_.core()->RegisterService(new testing_support::RecordingNotifyService(&marks_)));
    service_ = new AVSignalService;
    ASSERT_TRUE(core_.core()->RegisterService(service_));
  }

  // Hands an answer of `command` to the service; what its callback got.
  template <typename Result, typename Reply>
  Result Answer(const AVSignalService::SignalCommand<Reply>& command, const std::string& body, uint16_t res = 200) {
    base::core::LinkFrame frame(base::core::SVID_YUB_AVSIGNAL, command.cid);
    frame.res = res;
    nbase::Unpack unpack(body.data(), body.size());
    Result seen;
    int calls = 0;
    core_thread_.Run([&] {
      EXPECT_TRUE(service_->OnWaitablePacket(
          frame, unpack,
          yub::service::AnswerCallback(service_, command, std::make_shared<const yub::service::AVSignalRequest>(),
                                       [&](base::core::IAsynCallbackParam* p) {
                                         auto* result = dynamic_cast<Result*>(p);
                                         ASSERT_NE(result, nullptr);
                                         // Copies the result, so that it can be examined after the
                                         // callback has returned.
                                         seen = *result;
                                         ++calls;
                                       })));
    });
    // Checked right after Run(), so the callback has to be called exactly once and before the
    // packet handler returns, not at some later time.
    EXPECT_EQ(calls, 1);
    return seen;
  }

  // Hands over a packet that no request is waiting for and returns what the service's handler
  // returned.
  int Push(uint8_t cid, const std::string& body, uint16_t res = 200) {
    base::core::LinkFrame frame(base::core::SVID_YUB_AVSIGNAL, cid);
    frame.res = res;
    nbase::Unpack unpack(body.data(), body.size());
    int result = -1;
    core_thread_.Run([&] { result = service_->OnPacket(frame, unpack); });
    return result;
  }

  testing_support::ScopedCoreZero core_{"me"};
  std::vector<MarkedRead> marks_;
  AVSignalService* service_ = nullptr;
  // Declared last and so destroyed first, while the core, the service pointer and the recorded
  // marks still exist.
  testing_support::NumberedThread core_thread_{yub::service::kThreadCore, "core"};
};

// Separates two kinds of empty result. A 200 with an empty bag is read, giving channel type 0 and
// a valid room; with another code the body is not read and the result keeps its initial values,
// type 1 and invalid.
TEST_F(AVSignalServiceTest, AnswersCarryTheCodeAndWhatA200Body) {
  auto created = Answer<yub::service::AVSignalCreateRoomRes>(AVSignalService::kCreateRoom, WriteBag({}));
  EXPECT_EQ(created.res_code, 200);
  EXPECT_EQ(created.room_info.channel_type, 0);
  EXPECT_FALSE(created.room_info.invalid);

  created = Answer<yub::service::AVSignalCreateRoomRes>(AVSignalService::kCreateRoom, "", 408);
  EXPECT_EQ(created.res_code, 408);
  EXPECT_EQ(created.room_info.channel_type, 1);
  EXPECT_TRUE(created.room_info.invalid);

  // The members are a JSON array inside field 18, where key "2" holds the uid. The first member
  // has none, so the uid is checked on the last.
  const std::string channel = WriteBag({{3, "c1"}, {18, R"([{"1":"alice"},{"1":"bob","2":9}])"}});
  for (const auto* command : {&AVSignalService::kJoinRoom, &AVSignalService::kGetRoomInfo}) {
    auto joined = Answer<yub::service::AVSignalJoinRoomRes>(*command, channel);
    EXPECT_EQ(joined.room_info.channel_id, "c1");
    ASSERT_EQ(joined.members.size(), 2u);
    EXPECT_EQ(joined.members.back().uid, 9);
  }
  // A channel without field 18 is valid and gives an empty member list.
  auto delayed = Answer<yub::service::AVSignalDelayRoomRes>(AVSignalService::kDelayRoom, WriteBag({{3, "c1"}}));
  EXPECT_TRUE(delayed.members.empty());
  // Sends a complete channel with a 404, to show that the code decides and the body is ignored.
  delayed = Answer<yub::service::AVSignalDelayRoomRes>(AVSignalService::kDelayRoom, channel, 404);
  EXPECT_EQ(delayed.res_code, 404);
  EXPECT_TRUE(delayed.room_info.channel_id.empty());

  // A close's body is never read, whatever it holds.
  EXPECT_EQ(Answer<yub::service::AVSignalCloseRoomRes>(AVSignalService::kCloseRoom, "\xff\xff").res_code, 200);
  // A 200 body that cannot be read counts as no answer.
  EXPECT_EQ(Answer<yub::service::AVSignalJoinRoomRes>(AVSignalService::kJoinRoom, "\x05\x01").res_code, 408);
}

// Sends the push commands through the handler: 11 reaches the online callback and 12 the client
// sync callback, while 16 is unknown and returns 2.
TEST_F(AVSignalServiceTest, PushDispatch) {
  std::vector<const yub::service::ASNotifyInfo*> online;
  int client_sync = 0;
  // Unregistered kinds are not read, so a malformed body is no exception.
  EXPECT_EQ(Push(11, "\xff"), 0);
  EXPECT_EQ(Push(14, "\xff"), 0);
  service_->RegisterOnlineNotifyCallback([&](base::core::IAsynCallbackParam* p) {
    // Keeps just the pointer, which is compared with null later but not followed, as the object
    // may be gone after the callback.
    online.push_back(dynamic_cast<yub::service::ASNotifyInfoRes*>(p)->info);
  });
  service_->RegisterClientSyncNotifyCallback([&](base::core::IAsynCallbackParam*) { ++client_sync; });
  // Kind 9 is unknown. The callback is still called, but with a null info, so receivers have to
  // check the pointer.
  EXPECT_EQ(Push(11, WriteBag(Notice(9, 1, 1))), 0);
  ASSERT_EQ(online.size(), 1u);
  EXPECT_EQ(online[0], nullptr);
  // A code other than 200 is returned as it came, and the callback is not called.
  EXPECT_EQ(Push(11, WriteBag(Notice(1, 1, 1)), 500), 500);
  EXPECT_EQ(online.size(), 1u);
  EXPECT_EQ(Push(16, ""), 2);
  EXPECT_EQ(Push(12, WriteBag(Notice(7, 1, 1))), 0);
  EXPECT_EQ(client_sync, 1);
  // None of these pushes leads to a read mark, although they carry a message id.
  EXPECT_TRUE(marks_.empty());
}

// An offline batch goes to the callback sorted by time, while the ids to mark as read go out
// together in one request.
TEST_F(AVSignalServiceTest, OfflineBatchIsOrderedAndMarkedReadOnce) {
  std::vector<std::vector<uint64_t>> batches;
  service_->RegisterOfflineNotifyCallback([&](base::core::IAsynCallbackParam* p) {
    auto* list = dynamic_cast<yub::service::ASNotifyInfoListRes*>(p);
    std::vector<uint64_t> ids;
    for (const auto& entry : list->infos)
      ids.push_back(entry.second->msg_id);
    batches.push_back(ids);
  });
  // Each entry is kind, timestamp, id. Kind 9 is dropped; the rest sort to the times 1, 10, 10, 20
  // and 30, which gives the ids 0, 2, 4, 3, 1. Ids 2 and 4 share the time 10 and keep their
  // arrival order.
  EXPECT_EQ(Push(13, List({Notice(3, 30, 1), Notice(4, 10, 2), Notice(9, 5, 7), Notice(5, 20, 3),
                           Notice(6, 10, 4), Notice(1, 1, 0)})),
            0);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0], (std::vector<uint64_t>{0, 2, 4, 3, 1}));
  // The ids in arrival order, without the unknown kind's and the 0.
  ASSERT_EQ(marks_.size(), 1u);
  // Under the online command (11) the offline ones stand for.
  EXPECT_EQ(marks_[0], (MarkedRead{true, 15, 11, {1, 2, 3, 4}}));

  // An empty batch still reaches the callback, which receives an empty list.
  EXPECT_EQ(Push(13, List({})), 0);
  // A notification with id 0 is delivered, but with no other id in the batch there is nothing to
  // mark, so no request is made.
  EXPECT_EQ(Push(13, List({Notice(1, 1, 0)})), 0);
  EXPECT_EQ(batches.size(), 3u);
  EXPECT_TRUE(batches[1].empty());
  EXPECT_EQ(marks_.size(), 1u);
}

TEST_F(AVSignalServiceTest, ChannelsSync) {
  std::vector<yub::service::ASRoomDetailedinfo> rooms;
  int calls = 0;
  service_->RegisterChannelsSyncNotifyCallback([&](base::core::IAsynCallbackParam* p) {
    ++calls;
    const auto& list = dynamic_cast<yub::service::ASNotifyRoomListRes*>(p)->rooms;
    // Replaces the earlier content instead of adding to it, so the empty push below leaves the
    // vector empty.
    rooms.assign(list.begin(), list.end());
  });
  // The second channel has no member field and must still be listed, next to one that has a
  // member.
  EXPECT_EQ(Push(14, List({{{3, "a"}, {18, R"([{"1":"me"}])"}}, {{3, "b"}}})), 0);
  ASSERT_EQ(rooms.size(), 2u);
  EXPECT_EQ(rooms[0].members.size(), 1u);
  EXPECT_EQ(rooms[1].room_info.channel_id, "b");
  EXPECT_EQ(Push(14, List({})), 0);
  // The empty list was delivered too: a receiver can learn that no channels are left.
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(rooms.empty());
}

}  // namespace

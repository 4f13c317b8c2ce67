// Sends and operations of a room that is left or cleaned up while they
// travel: a host thread keeps sending while the main thread ends the room,
// round after round, against the development server's chatroom link. Each
// call is answered exactly once, and nothing touches a room's service after
// it is gone (the sanitizers watch).
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "room_host.h"
#include "room_pair_fixture.h"
#include "support/poll_until.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"

namespace chatroom_lifetime_e2e {
namespace {

using testing_support::RoomHost;

constexpr int64_t kFirstRoom = 9400;
constexpr auto kGuard = std::chrono::seconds(30);

// Every answer this process hears, by the id of what it answered.
class Answers {
 public:
  Answers() {
    yub_chatroom_reg_send_msg_ack_cb(nullptr, &Answers::OnAck, this);
  }
  ~Answers() { yub_chatroom_reg_send_msg_ack_cb(nullptr, nullptr, nullptr); }
  void Register() { yub_chatroom_reg_send_msg_ack_cb(nullptr, &Answers::OnAck, this); }

  // An operation's answer: its id is the user data's address.
  static void OnQueue(int64_t, int code, const char*, const void* user_data) {
    auto* ticket = static_cast<const Ticket*>(user_data);
    ticket->answers->Add(ticket->id, code);
  }
  struct Ticket {
    Answers* answers;
    std::string id;
  };

  void Add(const std::string& id, int code) {
    std::lock_guard<std::mutex> hold(lock_);
    ++heard_[id];
    ++codes_[code];
    changed_.notify_all();
  }
  // Waits until every one of `ids` was answered.
  bool WaitForAll(const std::vector<std::string>& ids) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, kGuard, [&] {
      for (const std::string& id : ids) {
        if (heard_.count(id) == 0)
          return false;
      }
      return true;
    });
  }
  bool WaitForCount(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, kGuard, [&] { return heard_.size() >= count; });
  }
  std::map<int, int> codes() {
    std::lock_guard<std::mutex> hold(lock_);
    return codes_;
  }
  std::map<std::string, int> heard() {
    std::lock_guard<std::mutex> hold(lock_);
    return heard_;
  }

 private:
  static void OnAck(int64_t, int code, const char* msg, const char*, const void* user_data) {
    Json::Value value;
    (void)base::extension::ParseJson(msg ? msg : "", value);
    const std::string id = value.isObject() ? value["client_msg_id"].asString() : std::string();
    static_cast<Answers*>(const_cast<void*>(user_data))->Add(id, code);
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::string, int> heard_;
  std::map<int, int> codes_;  // how often each code came
};

std::string MessageJson(const std::string& client_id) {
  Json::Value msg;
  msg["client_msg_id"] = client_id;
  msg["msg_type"] = 0;
  msg["body"] = "x";
  return base::extension::WriteCompactJson(msg);
}

// Sends every 2 ms from a thread of its own until stopped; each send goes
// with a queue offer, whose answer is told by its ticket.
class Sender {
 public:
  Sender(int64_t room, const std::string& prefix, Answers* answers) {
    thread_ = std::thread([this, room, prefix, answers] {
      for (int i = 0; !stop_; ++i) {
        const std::string id = prefix + std::to_string(i);
        {
          std::lock_guard<std::mutex> hold(lock_);
          ids_.push_back(id);
          tickets_.push_back(std::make_unique<Answers::Ticket>(Answers::Ticket{answers, "op-" + id}));
          ids_.push_back(tickets_.back()->id);
        }
        yub_chatroom_send_msg(room, MessageJson(id).c_str());
        yub_chatroom_queue_offer_async(room, "k", "v", nullptr, &Answers::OnQueue, tickets_.back().get());
        ++sends_;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  // Messages (each with its offer) handed to the library so far.
  int sends() const { return sends_; }
  // Stops and answers every id sent.
  std::vector<std::string> Stop() {
    stop_ = true;
    thread_.join();
    return ids_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> sends_{0};
  std::mutex lock_;
  std::vector<std::string> ids_;
  std::vector<std::unique_ptr<Answers::Ticket>> tickets_;
  std::thread thread_;
};

class ChatroomLifetimeE2E : public testing_support::RoomPairFixture {
 protected:
  ChatroomLifetimeE2E() : RoomPairFixture(kFirstRoom) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RoomPairFixture::SetUp());
    answers_ = std::make_unique<Answers>();
  }
  void TearDown() override {
    RoomPairFixture::TearDown();
    answers_.reset();
  }

  void Enter(int64_t room) {
    ASSERT_TRUE(yub_chatroom_enter_with_anoymity(room, Anonymity().c_str(), R"({"nick":"Host","random_id":1})"));
    ASSERT_TRUE(room_host_->WaitForEnter(room, kYUBChatRoomEnterStepRoomAuthOver, 200));
  }

  std::unique_ptr<Answers> answers_;
};

// The room ends while a host thread sends a message and a queue offer every
// 2 ms, some of the messages' acknowledgements withheld by the server: by the
// host's exit, or by the library's clean-up.
TEST_F(ChatroomLifetimeE2E, EverySendAndOperationIsAnsweredOnceWhenTheRoomEndsUnderIt) {
  enum class End { kExit, kCleanup };
  const struct {
    const char* name;
    End end;
    int rounds;
  } ends[] = {{"exit", End::kExit, 12}, {"clean-up", End::kCleanup, 12}};
  int64_t room = kFirstRoom;
  for (const auto& end : ends) {
    for (int round = 0; round < end.rounds; ++round, ++room) {
      SCOPED_TRACE(std::string(end.name) + " round " + std::to_string(round));
      ASSERT_NO_FATAL_FAILURE(Enter(room));
      server_.chatroom_link().messages().WithholdAcks(3);
      const size_t before = answers_->heard().size();
      Sender sender(room, std::to_string(room) + "-", answers_.get());
      // Some have been answered: the room is busy when it ends.
      ASSERT_TRUE(answers_->WaitForCount(before + 6));
      if (end.end == End::kExit) {
        yub_chatroom_exit(room);
        ASSERT_TRUE(room_host_->WaitForExit(room));
      } else {
        yub_chatroom_cleanup();
      }
      // A few sends go to the ended room before the sender stops.
      const int at_end = sender.sends();
      ASSERT_TRUE(testing_support::PollUntil([&] { return sender.sends() >= at_end + 3; }));
      const std::vector<std::string> ids = sender.Stop();
      if (end.end == End::kCleanup) {
        yub_chatroom_init(nullptr);
        room_host_->Register();
        answers_->Register();
      }
      ASSERT_TRUE(answers_->WaitForAll(ids));
      // Whatever the answer (the server's, 403 once the member is out, or
      // the library's for a room that ended), there is one.
      const std::map<std::string, int> heard = answers_->heard();
      for (const std::string& id : ids)
        EXPECT_EQ(heard.at(id), 1) << id << " answered more than once";
    }
  }
  // Answers that come late would be counted twice above; none is pending.
  const std::map<std::string, int> heard = answers_->heard();
  for (const auto& entry : heard)
    EXPECT_EQ(entry.second, 1) << entry.first;
  // The ends did cut sends short: some were answered for the ended room.
  EXPECT_GT(answers_->codes()[20000], 0);
}

}  // namespace
}  // namespace chatroom_lifetime_e2e

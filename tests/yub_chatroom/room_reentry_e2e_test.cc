// A room entered again at once after it ended, against the development
// server's chatroom link: the host hears the room's exit (its own exit, or a
// kick-out) and enters the same room straight away, from inside the exit
// callback or from a thread of its own that the callback wakes. Every entry
// that returns true ends in exactly one final enter callback, and it is the
// room's login: the entry never lands on the core that is being closed.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "devserver/dev_chatroom_link.h"
#include "extension/json/json_writer.h"
#include "support/poll_until.h"
#include "support/yub/login_host.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "room_entry_fixture.h"
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"
#include "yub_sdk/yub_plugin.h"

namespace chatroom_reentry_e2e {
namespace {

constexpr auto kGuard = std::chrono::seconds(20);

// How the room ends and who enters it again.
enum class End { kExit, kKick };
enum class From { kExitCallback, kOtherThread };
enum class Kind { kEnterData, kAnonymous };

struct Final {
  int step = 0;
  int code = 0;
};

// The host: enters one room, and once armed enters it again each time it
// hears the room's exit. It counts the entries the library took (true) and
// the enter callbacks that end one: the login result (step 5), or any step
// with a failure code.
class Reenterer {
 public:
  Reenterer(int64_t room, Kind kind, std::string text, From from)
      : room_(room), kind_(kind), text_(std::move(text)), from_(from) {
    yub_chatroom_reg_enter_cb(nullptr, &Reenterer::OnEnter, this);
    yub_chatroom_reg_exit_cb(nullptr, &Reenterer::OnExit, this);
    if (from_ == From::kOtherThread)
      thread_ = std::thread([this] { EnterOnWake(); });
  }
  ~Reenterer() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable())
      thread_.join();
    yub_chatroom_reg_enter_cb(nullptr, nullptr, nullptr);
    yub_chatroom_reg_exit_cb(nullptr, nullptr, nullptr);
  }

  // The room's own entry; afterwards an exit leads to a new entry while
  // armed.
  void Enter() {
    const bool taken = kind_ == Kind::kEnterData
                           ? yub_chatroom_enter(room_, text_.c_str(), R"({"nick":"Again"})")
                           : yub_chatroom_enter_with_anoymity(room_, text_.c_str(), R"({"nick":"Again"})");
    std::lock_guard<std::mutex> hold(lock_);
    ++(taken ? taken_ : refused_);
    changed_.notify_all();
  }
  void Arm(bool armed) {
    std::lock_guard<std::mutex> hold(lock_);
    armed_ = armed;
  }

  // Waits until the room was left `exits` times and `entries` entries were
  // taken and each ended.
  bool WaitFor(int exits, int entries) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, kGuard, [&] {
      return exits_ >= exits && taken_ + refused_ >= entries && static_cast<int>(finals_.size()) >= taken_;
    });
  }
  int taken() {
    std::lock_guard<std::mutex> hold(lock_);
    return taken_;
  }
  int refused() {
    std::lock_guard<std::mutex> hold(lock_);
    return refused_;
  }
  int exits() {
    std::lock_guard<std::mutex> hold(lock_);
    return exits_;
  }
  std::vector<Final> finals() {
    std::lock_guard<std::mutex> hold(lock_);
    return finals_;
  }
  // Enter callbacks of other rooms, which this host never entered.
  int strays() {
    std::lock_guard<std::mutex> hold(lock_);
    return strays_;
  }

 private:
  static Reenterer* Of(const void* user_data) { return static_cast<Reenterer*>(const_cast<void*>(user_data)); }

  static void OnEnter(int64_t room, int step, int code, const char*, const char*, const void* user_data) {
    Reenterer* self = Of(user_data);
    std::lock_guard<std::mutex> hold(self->lock_);
    if (room != self->room_)
      ++self->strays_;
    else if (step == kYUBChatRoomEnterStepRoomAuthOver || code != 200)
      self->finals_.push_back(Final{step, code});
    self->changed_.notify_all();
  }

  static void OnExit(int64_t room, int, int, const char*, const void* user_data) {
    Reenterer* self = Of(user_data);
    bool enter_here = false;
    {
      std::lock_guard<std::mutex> hold(self->lock_);
      if (room != self->room_)
        return;
      ++self->exits_;
      if (self->armed_) {
        enter_here = self->from_ == From::kExitCallback;
        self->wakes_ += enter_here ? 0 : 1;
      }
      self->changed_.notify_all();
    }
    if (enter_here)
      self->Enter();
  }

  // The other thread: enters as soon as an exit woke it.
  void EnterOnWake() {
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return stop_ || wakes_ > 0; });
        if (stop_)
          return;
        --wakes_;
      }
      Enter();
    }
  }

  const int64_t room_;
  const Kind kind_;
  const std::string text_;
  const From from_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool stop_ = false;
  int wakes_ = 0;
  int taken_ = 0;
  int refused_ = 0;
  int exits_ = 0;
  int strays_ = 0;
  std::vector<Final> finals_;
  std::thread thread_;
};

class ChatroomReentryE2E : public testing_support::RoomEntryFixture {
 protected:
  void ReleaseHosts() override { hosts_.clear(); }

  // The account the room's one member entered as.
  std::string MemberAccount(int64_t room) {
    const std::vector<testing_support::DevRoomMember> members = server_.chatroom_link().rooms().MembersOf(room);
    return members.size() == 1 ? members[0].account : std::string();
  }

  // Every row's host lives until the clean-up: a callback the library
  // copied before the next row registered its own may still be running.
  std::vector<std::unique_ptr<Reenterer>> hosts_;
};

// How one row ends the room and enters it again, and how often.
struct Row {
  const char* name;
  End end;
  From from;
  Kind kind;
  int rounds;
  int64_t room;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// 30 exits and 30 kick-outs in all, each followed at once by an entry of the
// same room; the next round ends the room that entry logged in.
const Row kRows[] = {
    {"ExitThenEnterInTheExitCallback", End::kExit, From::kExitCallback, Kind::kEnterData, 15, 9601},
    {"ExitThenEnterOnAnotherThread", End::kExit, From::kOtherThread, Kind::kAnonymous, 15, 9602},
    {"KickThenEnterInTheExitCallback", End::kKick, From::kExitCallback, Kind::kAnonymous, 15, 9603},
    {"KickThenEnterOnAnotherThread", End::kKick, From::kOtherThread, Kind::kEnterData, 15, 9604},
};

class ChatroomReentryRowE2E : public ChatroomReentryE2E, public testing::WithParamInterface<Row> {};

TEST_P(ChatroomReentryRowE2E, AnEntryRightAfterTheRoomsExitLogsIn) {
  const Row& row = GetParam();
  const int64_t room = row.room;
  const std::string text = row.kind == Kind::kEnterData ? EnterData(room) : Anonymity();
  ASSERT_FALSE(text.empty());
  hosts_.push_back(std::make_unique<Reenterer>(room, row.kind, text, row.from));
  Reenterer* host = hosts_.back().get();
  host->Enter();
  ASSERT_TRUE(host->WaitFor(0, 1));
  host->Arm(true);
  for (int round = 1; round <= row.rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(yub_chatroom_get_login_state(room), kYUBChatRoomLoginStateLogined);
    if (row.end == End::kExit) {
      yub_chatroom_exit(room);
    } else {
      const std::string account = MemberAccount(room);
      ASSERT_FALSE(account.empty());
      ASSERT_EQ(server_.chatroom_link().Kick(room, account, kYUBChatRoomExitReasonKickByManager, "{}"), 1);
    }
    // The exit, and the entry it set off, ended.
    ASSERT_TRUE(host->WaitFor(round, round + 1))
        << host->exits() << " exits, " << host->taken() << " entries, " << host->finals().size() << " ended";
    ASSERT_EQ(host->refused(), 0);
    const Final last = host->finals().back();
    ASSERT_EQ(last.step, kYUBChatRoomEnterStepRoomAuthOver);
    ASSERT_EQ(last.code, 200);
    ASSERT_TRUE(testing_support::PollUntil([&] { return server_.chatroom_link().rooms().online(room) == 1; }));
  }
  // The last entry leaves for good; what it reports comes after every enter
  // callback of the room's earlier cores.
  host->Arm(false);
  yub_chatroom_exit(room);
  ASSERT_TRUE(host->WaitFor(row.rounds + 1, row.rounds + 1));
  EXPECT_EQ(host->exits(), row.rounds + 1);
  EXPECT_EQ(host->taken(), row.rounds + 1);
  const std::vector<Final> finals = host->finals();
  EXPECT_EQ(finals.size(), static_cast<size_t>(row.rounds + 1));
  for (const Final& final : finals) {
    EXPECT_EQ(final.step, kYUBChatRoomEnterStepRoomAuthOver);
    EXPECT_EQ(final.code, 200);
  }
  EXPECT_EQ(host->strays(), 0);
  EXPECT_TRUE(testing_support::PollUntil([&] { return server_.chatroom_link().rooms().online(room) == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Rows, ChatroomReentryRowE2E, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chatroom_reentry_e2e

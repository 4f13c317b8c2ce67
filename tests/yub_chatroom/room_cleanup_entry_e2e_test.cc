// Rooms still logging in when the chatroom library is cleaned up, against
// the development server's chatroom link: the host enters a few rooms (with
// the IM library's enter data and anonymously) and cleans up at once, right
// after its calls or once the first steps of the logins came, then starts the
// library again. Every entry the library took ends in exactly one final enter
// callback, heard before the clean-up returns: the login's result, or step 1
// with 20000 when the clean-up came first, on a library thread. Nothing comes
// later.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "extension/json/json_writer.h"
#include "support/yub/login_host.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "room_entry_fixture.h"
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"
#include "yub_sdk/yub_plugin.h"

namespace chatroom_cleanup_entry_e2e {
namespace {

constexpr auto kGuard = std::chrono::seconds(20);

// A final enter callback ends an entry: the login result (step 5), or any
// step with a failure code.
bool IsFinal(int step, int code) { return step == kYUBChatRoomEnterStepRoomAuthOver || code != 200; }

// Per room: the entries the library took, the final enter callbacks, and
// how many callbacks of each step came.
class EntryCounts {
 public:
  EntryCounts() { Register(); }
  ~EntryCounts() { yub_chatroom_reg_enter_cb(nullptr, nullptr, nullptr); }
  void Register() { yub_chatroom_reg_enter_cb(nullptr, &EntryCounts::OnEnter, this); }

  void Taken(int64_t room) {
    std::lock_guard<std::mutex> hold(lock_);
    ++taken_[room];
  }
  // Waits until `room` heard a callback of `step` (any code) `times` times in
  // all; false after the guard.
  bool WaitForStep(int64_t room, int step, int times) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, kGuard, [&] { return steps_[{room, step}] >= times; });
  }
  int steps(int64_t room, int step) {
    std::lock_guard<std::mutex> hold(lock_);
    return steps_[{room, step}];
  }
  std::map<int64_t, int> taken() {
    std::lock_guard<std::mutex> hold(lock_);
    return taken_;
  }
  std::map<int64_t, int> finals() {
    std::lock_guard<std::mutex> hold(lock_);
    return finals_;
  }
  // Finals with 20000 at step 1: the clean-up came first.
  int cut_short() {
    std::lock_guard<std::mutex> hold(lock_);
    return cut_short_;
  }
  // Enter callbacks run on the thread of the host's own calls.
  int on_host_thread() {
    std::lock_guard<std::mutex> hold(lock_);
    return on_host_thread_;
  }

 private:
  static void OnEnter(int64_t room, int step, int code, const char*, const char*, const void* user_data) {
    auto* self = static_cast<EntryCounts*>(const_cast<void*>(user_data));
    std::lock_guard<std::mutex> hold(self->lock_);
    ++self->steps_[{room, step}];
    if (IsFinal(step, code))
      ++self->finals_[room];
    if (step == kYUBChatRoomEnterStepInit && code == 20000)
      ++self->cut_short_;
    if (std::this_thread::get_id() == self->host_thread_)
      ++self->on_host_thread_;
    self->changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::map<int64_t, int> taken_;
  std::map<int64_t, int> finals_;
  std::map<std::pair<int64_t, int>, int> steps_;
  int cut_short_ = 0;
  int on_host_thread_ = 0;
  const std::thread::id host_thread_ = std::this_thread::get_id();
};

// When the clean-up comes, as the host hears its rooms' logins go.
enum class Moment {
  kRightAfterTheCalls,
  kAfterConnecting,   // the last room's step 2
  kAfterLinkUp,       // the last room's step 3: its login request goes out
  kAfterFirstLogin,   // the first room's step 5: the others are on their way
};

struct Row {
  const char* name;
  Moment moment;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row kRows[] = {
    {"RightAfterTheCalls", Moment::kRightAfterTheCalls},
    {"AfterConnecting", Moment::kAfterConnecting},
    {"AfterLinkUp", Moment::kAfterLinkUp},
    {"AfterFirstLogin", Moment::kAfterFirstLogin},
};

constexpr int kRounds = 8;
// The room entered with enter data, then two anonymous ones.
constexpr int64_t kDataRoom = 9701;
constexpr int64_t kGuestRooms[] = {9702, 9703};

class ChatroomCleanupEntryE2E : public testing_support::RoomEntryFixture, public testing::WithParamInterface<Row> {
 protected:
  void ReleaseHosts() override { counts_.reset(); }

  // Every final so far matches an entry taken, room by room.
  void ExpectOneFinalPerEntry(const char* when) {
    const std::map<int64_t, int> taken = counts_->taken();
    const std::map<int64_t, int> finals = counts_->finals();
    EXPECT_EQ(finals.size(), taken.size()) << when;
    for (const auto& room : taken) {
      const auto final = finals.find(room.first);
      EXPECT_EQ(final == finals.end() ? 0 : final->second, room.second) << when << ", room " << room.first;
    }
  }

  std::unique_ptr<EntryCounts> counts_ = std::make_unique<EntryCounts>();
};

TEST_P(ChatroomCleanupEntryE2E, EveryEntryEndsInOneFinalEnterCallbackWhenTheCleanupComesFirst) {
  const Moment moment = GetParam().moment;
  const std::string data = EnterData(kDataRoom);
  ASSERT_FALSE(data.empty());
  const std::string anonymity = Anonymity();
  const int64_t last_room = kGuestRooms[1];
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int connecting = counts_->steps(last_room, kYUBChatRoomEnterStepServerConnecting);
    const int link_up = counts_->steps(last_room, kYUBChatRoomEnterStepServerConnectOver);
    const int logins = counts_->steps(kDataRoom, kYUBChatRoomEnterStepRoomAuthOver);
    ASSERT_TRUE(yub_chatroom_enter(kDataRoom, data.c_str(), R"({"nick":"Data"})"));
    counts_->Taken(kDataRoom);
    for (const int64_t room : kGuestRooms) {
      ASSERT_TRUE(yub_chatroom_enter_with_anoymity(room, anonymity.c_str(), R"({"nick":"Guest","random_id":1})"));
      counts_->Taken(room);
    }
    switch (moment) {
      case Moment::kRightAfterTheCalls:
        break;
      case Moment::kAfterConnecting:
        ASSERT_TRUE(counts_->WaitForStep(last_room, kYUBChatRoomEnterStepServerConnecting, connecting + 1));
        break;
      case Moment::kAfterLinkUp:
        ASSERT_TRUE(counts_->WaitForStep(last_room, kYUBChatRoomEnterStepServerConnectOver, link_up + 1));
        break;
      case Moment::kAfterFirstLogin:
        ASSERT_TRUE(counts_->WaitForStep(kDataRoom, kYUBChatRoomEnterStepRoomAuthOver, logins + 1));
        break;
    }
    yub_chatroom_cleanup();
    // The clean-up has answered what it cut short before it returned.
    ExpectOneFinalPerEntry("right after the clean-up");
    yub_chatroom_init(nullptr);
    counts_->Register();
  }
  // A last round that logs every room in: whatever an earlier library's
  // rooms still had to say would have come by the time these logins did.
  const int logins = counts_->steps(last_room, kYUBChatRoomEnterStepRoomAuthOver);
  ASSERT_TRUE(yub_chatroom_enter(kDataRoom, data.c_str(), R"({"nick":"Data"})"));
  counts_->Taken(kDataRoom);
  for (const int64_t room : kGuestRooms) {
    ASSERT_TRUE(yub_chatroom_enter_with_anoymity(room, anonymity.c_str(), R"({"nick":"Guest","random_id":1})"));
    counts_->Taken(room);
  }
  ASSERT_TRUE(counts_->WaitForStep(last_room, kYUBChatRoomEnterStepRoomAuthOver, logins + 1));
  yub_chatroom_cleanup();
  ExpectOneFinalPerEntry("at the end");
  yub_chatroom_init(nullptr);
  counts_->Register();
  // Each came on a library thread, the clean-up's answers too.
  EXPECT_EQ(counts_->on_host_thread(), 0);
  // Cleaned up before any link was up, the rounds did end logins under way
  // (later, a login may win the race against the clean-up).
  if (moment == Moment::kRightAfterTheCalls || moment == Moment::kAfterConnecting) {
    EXPECT_GT(counts_->cut_short(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ChatroomCleanupEntryE2E, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chatroom_cleanup_entry_e2e

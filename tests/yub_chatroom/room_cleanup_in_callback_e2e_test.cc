// A chatroom clean-up a host calls from inside one of the chatroom library's
// callbacks, against the development server's chatroom link: from each kind
// of callback the library runs on its threads (the enter steps, the link
// condition, a send's ack, a received message, a notification, an
// operation's result, the exit, a task the host posted) and from the
// refusals it gives inside the host's own call (a send to no room, an entry
// whose arguments do not read). The call is refused at once: it returns,
// the process lives, the room is still in, and the host's own clean-up from
// its thread and a new entry afterwards work.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "devserver/dev_chatroom_link.h"
#include "devserver/dev_room_notices.h"
#include "devserver/link/loopback_wire.h"
#include "extension/json/json_writer.h"
#include "room_entry_fixture.h"
#include "support/poll_until.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"

namespace chatroom_cleanup_in_callback_e2e {
namespace {

constexpr auto kGuard = std::chrono::seconds(20);
constexpr int64_t kRoom = 9801;
// A room the host never entered, and one it tries to enter as a guest with
// arguments that do not read.
constexpr int64_t kNoRoom = 9802;
constexpr int64_t kRefusedRoom = 9803;

// The callback the host cleans up from (none: a host that does not).
enum class Hook {
  kNone,
  kEnterConnecting,
  kLinkUp,
  kEnterResult,
  kSendAck,
  kReceive,
  kNotification,
  kResult,
  kExit,
  kHostTask,
  kSendRefusedInCall,
  kEnterRefusedInCall,
};

struct Row {
  const char* name;
  Hook hook;
};

constexpr Row kRows[] = {
    {"enter step 2", Hook::kEnterConnecting},
    {"link condition", Hook::kLinkUp},
    {"enter step 5", Hook::kEnterResult},
    {"send ack", Hook::kSendAck},
    {"received message", Hook::kReceive},
    {"notification", Hook::kNotification},
    {"room information result", Hook::kResult},
    {"exit", Hook::kExit},
    {"host task", Hook::kHostTask},
    {"send refused inside the call (20000)", Hook::kSendRefusedInCall},
    {"entry refused inside the call (414)", Hook::kEnterRefusedInCall},
};

// One row's host: its callbacks, the clean-up the chosen one calls (once),
// and what the room's login and exit came to.
class Probe {
 public:
  void CleanUpFrom(Hook hook) { hook_ = hook; }

  // Registers this probe's callbacks, or, with no probe, none.
  static void Register(Probe* probe) {
    const bool on = probe != nullptr;
    yub_chatroom_reg_enter_cb(nullptr, on ? OnEnter : nullptr, probe);
    yub_chatroom_reg_exit_cb(nullptr, on ? OnExit : nullptr, probe);
    yub_chatroom_reg_link_condition_cb(nullptr, on ? OnLink : nullptr, probe);
    yub_chatroom_reg_send_msg_ack_cb(nullptr, on ? OnAck : nullptr, probe);
    yub_chatroom_reg_receive_msg_cb(nullptr, on ? OnReceive : nullptr, probe);
    yub_chatroom_reg_receive_notification_cb(nullptr, on ? OnNotification : nullptr, probe);
  }

  bool WaitForLogin() { return Wait([this] { return logins_ > 0; }); }
  bool WaitForCleanupReturned() { return Wait([this] { return returned_; }); }
  bool WaitForExit() { return Wait([this] { return exits_ > 0; }); }
  int login_code() {
    std::lock_guard<std::mutex> hold(lock_);
    return login_code_;
  }

  static void OnResult(int64_t, int, const char*, const char*, const void* user_data) {
    Of(user_data)->Hooked(Hook::kResult);
  }
  static void OnTask(const void* user_data) { Of(user_data)->Hooked(Hook::kHostTask); }

 private:
  static Probe* Of(const void* user_data) { return static_cast<Probe*>(const_cast<void*>(user_data)); }

  static void OnEnter(int64_t room, int step, int code, const char*, const char*, const void* user_data) {
    Probe* self = Of(user_data);
    if (room == kRefusedRoom && code == 414) {
      self->Hooked(Hook::kEnterRefusedInCall);
      return;
    }
    if (room != kRoom)
      return;
    if (step == kYUBChatRoomEnterStepServerConnecting)
      self->Hooked(Hook::kEnterConnecting);
    if (step == kYUBChatRoomEnterStepRoomAuthOver) {
      self->Hooked(Hook::kEnterResult);
      std::lock_guard<std::mutex> hold(self->lock_);
      self->login_code_ = code;
      ++self->logins_;
      self->changed_.notify_all();
    }
  }
  static void OnExit(int64_t room, int, int, const char*, const void* user_data) {
    Probe* self = Of(user_data);
    if (room != kRoom)
      return;
    self->Hooked(Hook::kExit);
    std::lock_guard<std::mutex> hold(self->lock_);
    ++self->exits_;
    self->changed_.notify_all();
  }
  static void OnLink(int64_t room, int condition, const char*, const void* user_data) {
    if (room == kRoom && condition == kYUBChatRoomLinkConditionAlive)
      Of(user_data)->Hooked(Hook::kLinkUp);
  }
  static void OnAck(int64_t room, int code, const char*, const char*, const void* user_data) {
    if (room == kRoom && code == 200)
      Of(user_data)->Hooked(Hook::kSendAck);
    if (room == kNoRoom && code == 20000)
      Of(user_data)->Hooked(Hook::kSendRefusedInCall);
  }
  static void OnReceive(int64_t room, const char*, const char*, const void* user_data) {
    if (room == kRoom)
      Of(user_data)->Hooked(Hook::kReceive);
  }
  static void OnNotification(int64_t room, const char*, const char*, const void* user_data) {
    if (room == kRoom)
      Of(user_data)->Hooked(Hook::kNotification);
  }

  // The chosen callback cleans up, the first time it runs.
  void Hooked(Hook hook) {
    if (hook != hook_.load() || called_.exchange(true))
      return;
    yub_chatroom_cleanup();
    std::lock_guard<std::mutex> hold(lock_);
    returned_ = true;
    changed_.notify_all();
  }

  template <typename Done>
  bool Wait(Done done) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, kGuard, done);
  }

  std::atomic<Hook> hook_{Hook::kNone};
  std::atomic<bool> called_{false};
  std::mutex lock_;
  std::condition_variable changed_;
  bool returned_ = false;
  int logins_ = 0;
  int login_code_ = 0;
  int exits_ = 0;
};

std::string TextMessage(const std::string& client_id) {
  Json::Value msg;
  msg["client_msg_id"] = client_id;
  msg["msg_type"] = 0;
  msg["body"] = "x";
  return base::extension::WriteCompactJson(msg);
}

class ChatroomCleanupInCallbackE2E : public testing_support::RoomEntryFixture {
 protected:
  void ReleaseHosts() override { Probe::Register(nullptr); }

  // A host whose callbacks clean up from `hook`, in the room with alice's
  // enter data (the login's result, 200, is heard after the steps).
  Probe& EnterRoom(Hook hook) {
    Probe& probe = NewSink<Probe>();
    probe.CleanUpFrom(hook);
    Probe::Register(&probe);
    EXPECT_TRUE(yub_chatroom_enter(kRoom, enter_data_.c_str(), R"({"nick":"Alice"})"));
    EXPECT_TRUE(probe.WaitForLogin());
    EXPECT_EQ(probe.login_code(), 200);
    return probe;
  }

  // Has the library run `hook`'s callback on a room that is in.
  void Trigger(Hook hook, Probe& probe) {
    switch (hook) {
      case Hook::kNone:
      case Hook::kEnterConnecting:
      case Hook::kLinkUp:
      case Hook::kEnterResult:
        return;  // the entry's own steps
      case Hook::kSendAck:
        yub_chatroom_send_msg(kRoom, TextMessage("in-ack").c_str());
        return;
      case Hook::kReceive: {
        testing_support::WireBag msg;
        msg[1] = "pushed-1";
        msg[2] = "0";
        msg[20] = "1700000000000";
        msg[21] = "bob";
        msg[22] = std::to_string(kRoom);
        testing_support::LoopbackFrame push;
        push.sid = testing_support::DevChatRoomLink::kSid;
        push.cid = 7;
        push.body = testing_support::WriteBag(msg);
        EXPECT_EQ(server_.chatroom_link().PushToRoom(kRoom, push), 1);
        return;
      }
      case Hook::kNotification: {
        testing_support::DevRoomNotice notice;
        notice.type = "room_update";
        notice.operator_account = "bob";
        EXPECT_EQ(testing_support::PushRoomNotice(server_.chatroom_link(), kRoom, notice), 1);
        return;
      }
      case Hook::kResult:
        yub_chatroom_get_info_async(kRoom, nullptr, Probe::OnResult, &probe);
        return;
      case Hook::kExit:
        yub_chatroom_exit(kRoom);
        return;
      case Hook::kHostTask:
        EXPECT_TRUE(yub_sdk_docallback_async(Probe::OnTask, &probe));
        return;
      case Hook::kSendRefusedInCall:
        yub_chatroom_send_msg(kNoRoom, TextMessage("to-no-room").c_str());
        return;
      case Hook::kEnterRefusedInCall:
        EXPECT_FALSE(yub_chatroom_enter_with_anoymity(kRefusedRoom, Anonymity().c_str(), R"({"random_id":1.5})"));
        return;
    }
  }

  std::string enter_data_;
};

// Refused at once, nothing torn down: the room is still in (out only where
// the host left it), the host's own clean-up from its thread works, and so
// does a new entry once the library is started again.
TEST_F(ChatroomCleanupInCallbackE2E, RefusedAtOnceThenTheHostsOwnCleanupAndANewEntryWork) {
  enter_data_ = EnterData(kRoom);
  ASSERT_FALSE(enter_data_.empty());
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Probe& probe = EnterRoom(row.hook);
    ASSERT_FALSE(HasFailure());
    ASSERT_NO_FATAL_FAILURE(Trigger(row.hook, probe));
    ASSERT_TRUE(probe.WaitForCleanupReturned());
    if (row.hook == Hook::kExit) {
      EXPECT_TRUE(probe.WaitForExit());
      EXPECT_EQ(yub_chatroom_get_login_state(kRoom), kYUBChatRoomLoginStateUnLogined);
    } else {
      EXPECT_EQ(yub_chatroom_get_login_state(kRoom), kYUBChatRoomLoginStateLogined);
    }
    // The host's own clean-up, then a new library and a new entry.
    yub_chatroom_cleanup();
    EXPECT_EQ(yub_chatroom_get_login_state(kRoom), kYUBChatRoomLoginStateUnLogined);
    yub_chatroom_init(nullptr);
    EnterRoom(Hook::kNone);
    EXPECT_EQ(yub_chatroom_get_login_state(kRoom), kYUBChatRoomLoginStateLogined);
    yub_chatroom_cleanup();
    yub_chatroom_init(nullptr);
    if (HasFailure())
      return;
  }
}

}  // namespace
}  // namespace chatroom_cleanup_in_callback_e2e

// A host calls operations that send a command from a thread of its own while
// its account ends (a logout, cleanup2, a clean-up): every call is answered
// exactly once, whether its answer is the server's, a time-out, or the code
// of what ended it, through the C interface against the development
// messaging server.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/core/service_id.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_friend.h"
#include "yub_sdk/yub_global.h"
#include "yub_sdk/yub_robot.h"
#include "yub_sdk/yub_session.h"
#include "yub_sdk/yub_subscribe_event.h"
#include "yub_sdk/yub_super_team.h"
#include "yub_sdk/yub_team.h"
#include "yub_sdk/yub_user.h"

namespace {

using testing_support::LoginHost;
using testing_support::PollUntil;

constexpr uint8_t kTeamCidGetInfo = 9;
constexpr uint8_t kUserCidGetUInfo = 7;

// One slot per call; the callback counts in the slot it was given.
struct Calls {
  static constexpr int kMax = 20000;
  std::vector<std::atomic<int>> answers = std::vector<std::atomic<int>>(kMax);
  std::atomic<int> made{0};
  std::atomic<int> answered{0};

  void* Slot(int index) { return &answers[static_cast<size_t>(index)]; }
  static void Count(const void* user_data) {
    auto* slot = static_cast<std::atomic<int>*>(const_cast<void*>(user_data));
    slot->fetch_add(1);
    Current()->answered.fetch_add(1);
  }
  static Calls*& Current() {
    static Calls* calls = nullptr;
    return calls;
  }
};

// The operations a host loop calls, in turn: each sends a command through
// the request mechanism and answers at its door when there is no account,
// or reads what the account stores on the host's thread and answers by
// returning (counted then), its service gone or not.
struct Operation {
  const char* name;
  void (*call)(void* user_data);
};

// A blocking query's answer: its text (freed) once it returned.
void ReturnedText(char* text, void* user_data) {
  yub_global_free_buf(text);
  Calls::Count(user_data);
}

const Operation kOperations[] = {
    {"team info online",
     [](void* user_data) {
       yub_team_query_team_info_online_async(
           "5001", nullptr,
           [](int, int, const char*, const char*, const char*, const void* data) { Calls::Count(data); }, user_data);
     }},
    {"team mute list online",
     [](void* user_data) {
       yub_team_query_mute_list_online_async(
           "5001", nullptr,
           [](int, int, const char*, const char*, const char*, const void* data) { Calls::Count(data); }, user_data);
     }},
    {"user name card online",
     [](void* user_data) {
       yub_user_get_user_name_card_online(
           R"(["bob"])", nullptr, [](const char*, const char*, const void* data) { Calls::Count(data); }, user_data);
     }},
    {"friendship block",
     [](void* user_data) {
       (void)yub_friend_query_friendship_block("bob");
       Calls::Count(user_data);
     }},
    {"all robots block", [](void* user_data) { ReturnedText(yub_robot_query_all_robots_block(nullptr), user_data); }},
    {"robot block",
     [](void* user_data) { ReturnedText(yub_robot_query_robot_by_accid_block("robot1", nullptr), user_data); }},
    {"team info block", [](void* user_data) { ReturnedText(yub_team_query_team_info_block("5001"), user_data); }},
    {"team member block",
     [](void* user_data) { ReturnedText(yub_team_query_team_member_block("5001", "alice"), user_data); }},
    {"super team info block",
     [](void* user_data) { ReturnedText(yub_super_team_query_team_info_block("7001"), user_data); }},
    {"super team member block",
     [](void* user_data) { ReturnedText(yub_super_team_query_team_member_block("7001", "alice"), user_data); }},
    {"push token",
     [](void* user_data) {
       yub_user_update_push_token("cer", "token", 0);
       Calls::Count(user_data);
     }},
};

class OperationsAnsweredOnceE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kDown); }
};

// The host's thread calls in a loop; the account ends while some calls wait
// for the server (team information is withheld), some are on their way to
// the core thread or read on the host's thread and, for a logout, while the
// host goes on calling.
TEST_F(OperationsAnsweredOnceE2E, EveryOperationOfALoopIsAnsweredOnceWhateverEndsIt) {
  for (const AccountEndRow& c : kAccountEnds) {
    SCOPED_TRACE(c.name);
    // Each case's counts live past the clean-up: a late answer finds them.
    Calls* calls = &NewSink<Calls>();
    Calls::Current() = calls;
    server_.Withhold(base::core::SVID_YUB_TEAM, kTeamCidGetInfo);
    LoginHost& host = NewHost();
    ASSERT_TRUE(StartLoggedIn(host, "alice"));

    std::atomic<bool> stop{false};
    std::thread caller([calls, &stop] {
      for (int i = 0; i < Calls::kMax && !stop.load(); ++i) {
        kOperations[static_cast<size_t>(i) % std::size(kOperations)].call(calls->Slot(i));
        calls->made.fetch_add(1);
      }
    });
    // Joined before any ASSERT can return.
    const auto stop_calling = [&] {
      stop = true;
      if (caller.joinable())
        caller.join();
    };
    // Some calls are under way, one of them at least waiting for its answer.
    const bool under_way = PollUntil([&] {
      return calls->made.load() >= 60 && !server_.requests(base::core::SVID_YUB_TEAM, kTeamCidGetInfo).empty();
    });
    // A logout ends the account while the host goes on calling, and after.
    if (c.end != AccountEnd::kLogout)
      stop_calling();
    const bool ended = under_way && EndAccount(c.end, host);
    stop_calling();
    ASSERT_TRUE(under_way);
    ASSERT_TRUE(ended);
    if (c.end == AccountEnd::kLogout) {
      EXPECT_TRUE(PollUntil([&] { return calls->answered.load() >= calls->made.load(); }))
          << calls->answered.load() << " of " << calls->made.load() << " answered after the logout";
      if (calls->answered.load() < calls->made.load())
        fprintf(stderr, "%s", ReadMainLog().c_str());
    }
    // Nothing is answered again by what the clean-up ends, and nothing
    // answers after it.
    Cleanup();
    const int made = calls->made.load();
    int missing = 0;
    int twice = 0;
    std::string first_wrong;  // which call, of which operation
    for (int i = 0; i < made; ++i) {
      const int answers = calls->answers[static_cast<size_t>(i)].load();
      missing += answers == 0;
      twice += answers > 1;
      if (answers != 1 && first_wrong.empty())
        first_wrong = std::to_string(i) + " (" + kOperations[static_cast<size_t>(i) % std::size(kOperations)].name +
                      "): " + std::to_string(answers) + " answers";
    }
    EXPECT_GT(made, 60);
    EXPECT_EQ(missing, 0) << "of " << made << " calls; first: " << first_wrong;
    EXPECT_EQ(twice, 0) << "of " << made << " calls; first: " << first_wrong;
    server_.ClearRules();
  }
}

// ---- operations whose service is not there ----

// What one call heard: how many answers, and the code of the last one.
struct Heard {
  std::atomic<int> answers{0};
  std::atomic<int> code{0};
};

constexpr int kNoCode = -1;   // a callback without a code: only counted
constexpr int kAbsent = -2;   // the code of the absent service: 20001 without an account
constexpr int kAnyCode = -3;  // answered with the library's own failure code

void Hear(const void* data, int code) {
  auto* heard = static_cast<Heard*>(const_cast<void*>(data));
  heard->code.store(code);
  heard->answers.fetch_add(1);
}

struct AbsentServiceRow {
  const char* name;
  int expected;  // kAbsent, kNoCode, kAnyCode, or the code of a refused input
  void (*call)(const void* data);
};

// The host callbacks, by shape: each hears its call's code, where it has one.
void CodeText(int code, const char*, const void* data) { Hear(data, code); }
void CodeTwoTexts(int code, const char*, const char*, const void* data) { Hear(data, code); }
void CodeFlag(int code, const char*, bool, const char*, const void* data) { Hear(data, code); }
void CodeType(int code, int, const char*, const void* data) { Hear(data, code); }
void CodeTypeTexts(int code, int, const char*, const char*, const void* data) { Hear(data, code); }
void CodeCount(int code, const char*, int, const char*, const void* data) { Hear(data, code); }
void TwoTexts(const char*, const char*, const void* data) { Hear(data, kNoCode); }
void ThreeTexts(const char*, const char*, const char*, const void* data) { Hear(data, kNoCode); }

const AbsentServiceRow kAbsentServiceRows[] = {
    {"friend request", kAbsent, [](const void* d) { yub_friend_request("bob", 1, "hi", nullptr, CodeText, d); }},
    {"friend delete", kAbsent, [](const void* d) { yub_friend_delete("bob", nullptr, CodeText, d); }},
    {"friend update", kAbsent,
     [](const void* d) { yub_friend_update(R"({"accid":"bob","alias":"b"})", nullptr, CodeText, d); }},
    {"friend update of an unreadable profile", 414,
     [](const void* d) { yub_friend_update("{", nullptr, CodeText, d); }},
    {"friend list", kAbsent, [](const void* d) { yub_friend_get_list(nullptr, CodeTwoTexts, d); }},
    {"friend profile", kNoCode, [](const void* d) { yub_friend_get_profile("bob", nullptr, ThreeTexts, d); }},
    {"friends by keyword", kAbsent,
     [](const void* d) { yub_friend_query_by_keyword("bo", nullptr, CodeTwoTexts, d); }},
    {"friends by an empty keyword", 414,
     [](const void* d) { yub_friend_query_by_keyword("", nullptr, CodeTwoTexts, d); }},
    {"user set black", kAbsent, [](const void* d) { yub_user_set_black("bob", true, nullptr, CodeFlag, d); }},
    {"user set mute", kAbsent, [](const void* d) { yub_user_set_mute("bob", true, nullptr, CodeFlag, d); }},
    {"user mute and black list", kAbsent,
     [](const void* d) { yub_user_get_mute_blacklist(nullptr, CodeTwoTexts, d); }},
    {"user update own card", kAbsent,
     [](const void* d) {
       yub_user_update_my_user_name_card(R"({"accid":"alice","name":"A"})", nullptr, CodeText, d);
     }},
    {"user update own card that does not read", 414,
     [](const void* d) { yub_user_update_my_user_name_card("[", nullptr, CodeText, d); }},
    {"user cards by an empty keyword", kNoCode,
     [](const void* d) { yub_user_query_by_keyword("", nullptr, TwoTexts, d); }},
    {"user cards", kNoCode, [](const void* d) { yub_user_get_user_name_card(R"(["bob"])", nullptr, TwoTexts, d); }},
    {"push setting set", kAbsent,
     [](const void* d) {
       yub_client_set_multiport_push_config(R"({"switch_open":true})", nullptr, CodeTwoTexts, d);
     }},
    {"push setting that does not read", 414,
     [](const void* d) { yub_client_set_multiport_push_config("x", nullptr, CodeTwoTexts, d); }},
    {"push setting get", kAbsent,
     [](const void* d) { yub_client_get_multiport_push_config(nullptr, CodeTwoTexts, d); }},
    {"event publish", kAbsent,
     [](const void* d) {
       yub_publish_event(R"({"event_type":100000,"event_value":10001})", nullptr, CodeTypeTexts, d);
     }},
    {"event publish that does not read", 414,
     [](const void* d) { yub_publish_event("{", nullptr, CodeTypeTexts, d); }},
    {"event subscribe", kAbsent,
     [](const void* d) { yub_subscribe_event(100000, 60, 0, R"(["bob"])", nullptr, CodeTypeTexts, d); }},
    {"event unsubscribe", kAbsent,
     [](const void* d) { yub_unsubscribe_event(100000, R"(["bob"])", nullptr, CodeTypeTexts, d); }},
    {"event batch unsubscribe", kAbsent,
     [](const void* d) { yub_batch_unsubscribe_event(100000, nullptr, CodeType, d); }},
    {"event query", kAbsent,
     [](const void* d) { yub_query_subscribe_event(100000, R"(["bob"])", nullptr, CodeTypeTexts, d); }},
    {"event batch query", kAbsent,
     [](const void* d) { yub_batch_query_subscribe_event(100000, nullptr, CodeTypeTexts, d); }},
    // The session list answers its unread count where others have a code.
    {"recent sessions", kAnyCode,
     [](const void* d) { yub_session_query_all_recent_session_async(nullptr, CodeTwoTexts, d); }},
    {"recent session delete", kAnyCode,
     [](const void* d) { yub_session_delete_recent_session_async(0, "bob", nullptr, CodeCount, d); }},
    {"recent session on top", kAnyCode,
     [](const void* d) { yub_session_set_top(0, "bob", true, nullptr, CodeCount, d); }},
    {"recent session by id", kAnyCode,
     [](const void* d) { yub_session_query_sessiondata_by_id_async(0, "bob", nullptr, CodeText, d); }},
};

// Each operation is called once without an account (before the login, after
// a logout) and once right before the clean-up of a logged-in account: each
// call is answered exactly once, without an account with the code of the
// absent service (20001), whatever refused input with its own code.
TEST_F(OperationsAnsweredOnceE2E, EachOperationIsAnsweredOnceWhenItsServiceIsNotThere) {
  enum class When { kBeforeLogin, kAfterLogout, kRightBeforeTheCleanup };
  const struct {
    const char* name;
    When when;
  } cases[] = {{"before the login", When::kBeforeLogin},
               {"after a logout", When::kAfterLogout},
               {"right before the clean-up", When::kRightBeforeTheCleanup}};
  constexpr size_t kRows = std::size(kAbsentServiceRows);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's slots live past the clean-up: a late or second answer
    // finds them.
    auto& heard = NewSink<std::array<Heard, kRows>>();
    ASSERT_TRUE(InitWithServer());
    LoginHost& host = NewHost();
    if (c.when != When::kBeforeLogin) {
      ASSERT_TRUE(host.LoginAndWait("alice"));
    }
    if (c.when == When::kAfterLogout) {
      host.Logout(1);
      ASSERT_TRUE(host.WaitForCount("logout", 1));
    }
    for (size_t i = 0; i < kRows; ++i)
      kAbsentServiceRows[i].call(&heard[i]);
    if (c.when == When::kRightBeforeTheCleanup) {
      SetLogined(false);
      Cleanup();
    } else {
      EXPECT_TRUE(PollUntil([&] {
        for (size_t i = 0; i < kRows; ++i) {
          if (heard[i].answers.load() == 0)
            return false;
        }
        return true;
      }));
    }
    // Nothing is answered again by the clean-up.
    Cleanup();
    for (size_t i = 0; i < kRows; ++i) {
      const AbsentServiceRow& row = kAbsentServiceRows[i];
      EXPECT_EQ(heard[i].answers.load(), 1) << row.name;
      if (row.expected >= 0) {
        EXPECT_EQ(heard[i].code.load(), row.expected) << row.name;
      } else if (row.expected == kAbsent && c.when != When::kRightBeforeTheCleanup) {
        EXPECT_EQ(heard[i].code.load(), 20001) << row.name;
      }
    }
  }
}

}  // namespace

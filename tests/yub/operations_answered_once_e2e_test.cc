// A host calls operations that send a command from a thread of its own while
// its account ends (a logout, cleanup2, a clean-up): every call is answered
// exactly once, whether its answer is the server's, a time-out, or the code
// of what ended it, through the C interface against the development
// messaging server.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/core/service_id.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_sdk/yub_client.h"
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
// the request mechanism and answers at its door when there is no account.
struct Operation {
  const char* name;
  void (*call)(void* user_data);
};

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
};

class OperationsAnsweredOnceE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kDown); }
};

// The host's thread calls in a loop; the account ends while some calls wait
// for the server (team information is withheld), some are on their way to
// the core thread and, for a logout, while the host goes on calling.
TEST_F(OperationsAnsweredOnceE2E, EveryOperationOfALoopIsAnsweredOnceWhateverEndsIt) {
  enum class End { kLogout, kCleanup2, kCleanup };
  const struct {
    const char* name;
    End end;
  } cases[] = {{"logout", End::kLogout}, {"cleanup2", End::kCleanup2}, {"cleanup", End::kCleanup}};
  // Each case's counts live to the end: a late answer finds them.
  std::vector<std::unique_ptr<Calls>> all_calls;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    all_calls.push_back(std::make_unique<Calls>());
    Calls* calls = all_calls.back().get();
    Calls::Current() = calls;
    server_.Withhold(base::core::SVID_YUB_TEAM, kTeamCidGetInfo);
    ASSERT_TRUE(InitWithServer());
    LoginHost& host = NewHost();
    ASSERT_TRUE(host.LoginAndWait("alice"));

    std::atomic<bool> stop{false};
    std::thread caller([calls, &stop] {
      for (int i = 0; i < Calls::kMax && !stop.load(); ++i) {
        kOperations[static_cast<size_t>(i) % std::size(kOperations)].call(calls->Slot(i));
        calls->made.fetch_add(1);
      }
    });
    // Some calls are under way, one of them at least waiting for its answer.
    ASSERT_TRUE(PollUntil([&] {
      return calls->made.load() >= 60 && !server_.requests(base::core::SVID_YUB_TEAM, kTeamCidGetInfo).empty();
    }));
    switch (c.end) {
      case End::kLogout:
        // The host goes on calling while the account ends, and after.
        host.Logout(1);
        ASSERT_TRUE(host.WaitForCount("logout", 1));
        stop = true;
        caller.join();
        EXPECT_TRUE(PollUntil([&] { return calls->answered.load() >= calls->made.load(); }))
            << calls->answered.load() << " of " << calls->made.load() << " answered after the logout";
        if (calls->answered.load() < calls->made.load())
          fprintf(stderr, "%s", ReadMainLog().c_str());
        break;
      case End::kCleanup2:
        stop = true;
        caller.join();
        yub_client_cleanup2(nullptr);
        break;
      case End::kCleanup:
        stop = true;
        caller.join();
        SetLogined(false);
        Cleanup();
        break;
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

}  // namespace

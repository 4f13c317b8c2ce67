// The team manager's event road with the host's registration through the C
// interface: where a team result goes (the caller's own function, the
// registered callback, or only a log line), replacing and switching off the
// registration, and its end with the library's clean-up.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "extension/thread/thread_manager.h"
#include "support/yub/yub_init_fixture.h"
#include "yub_lib/team/team_manager.h"
#include "yub_sdk/yub_team.h"
#include "yub_service/service/team/team_callback_param.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

struct HostEvent {
  int code;
  int id;
  std::string tid;
  std::string result;
  std::string json_ext;
};

void Record(int code, int id, const char* tid, const char* result, const char* json_ext, const void* user_data) {
  static_cast<std::vector<HostEvent>*>(const_cast<void*>(user_data))->push_back({code, id, tid, result, json_ext});
}

constexpr char kNullLine[] = "Team RunTeamEventCb Null id:2010 error:200";

class TeamManagerTest : public testing_support::YubInitFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(Init()); }

  // An event nobody asked for, as a service or the talk road raises it.
  static void Raise(const std::string& tid, bool with_own_function, bool* own_function_called = nullptr) {
    service::TeamEventParam event;
    event.code = 200;
    event.tid = tid;
    event.notification_id = service::kNotificationIdTeamMsgAck;
    event.result = R"({"data":null,"id":2010})";
    if (with_own_function)
      event.callback = [own_function_called](int32_t, int32_t, const std::unique_ptr<std::string>&,
                                             const std::unique_ptr<std::string>&,
                                             const std::unique_ptr<std::string>&) { *own_function_called = true; };
    // On the core thread, where a service raises it.
    base::WaitableEvent raised(false, false);
    ASSERT_TRUE(nbase::ThreadManager::PostTask(service::kThreadCore, [&event, &raised] {
      TeamManager::GetInstance()->InvokeTeamEventCb(&event);
      raised.Signal();
    }));
    raised.Wait();
  }
};

TEST_F(TeamManagerTest, EventsNobodyAskedForReachTheRegisteredCallback) {
  std::vector<HostEvent> first;
  std::vector<HostEvent> second;
  yub_team_reg_team_event_cb("not read", Record, &first);
  bool own_function_called = false;
  Raise("t1", true, &own_function_called);
  // Always the registered callback, whatever function the event carries.
  EXPECT_FALSE(own_function_called);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].code, 200);
  EXPECT_EQ(first[0].id, 2010);
  EXPECT_EQ(first[0].tid, "t1");
  EXPECT_EQ(first[0].result, R"({"data":null,"id":2010})");
  EXPECT_EQ(first[0].json_ext, "");

  // A later registration replaces the pair; NULL switches events off.
  yub_team_reg_team_event_cb(nullptr, Record, &second);
  Raise("t2", false);
  EXPECT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].tid, "t2");
  yub_team_reg_team_event_cb(nullptr, nullptr, nullptr);
  Raise("t3", false);
  EXPECT_EQ(first.size() + second.size(), 2u);

  const std::string log = ReadMainLog();
  EXPECT_EQ(CountOccurrences(log, "[api]team.reg team event cb"), 3);
  EXPECT_EQ(CountOccurrences(log, kNullLine), 1);
  // Registered events reach the host without a delivery line.
  EXPECT_EQ(CountOccurrences(log, "[api]team.invoke"), 0);
}

TEST_F(TeamManagerTest, ACallersOwnFunctionTakesItsResult) {
  std::vector<HostEvent> registered;
  yub_team_reg_team_event_cb(nullptr, Record, &registered);
  std::vector<HostEvent> own;
  TeamManager::GetInstance()->RunTeamEventCb(
      404, 3, "t9", "{}", "ext",
      [&own](int32_t code, int32_t id, const std::unique_ptr<std::string>& tid,
             const std::unique_ptr<std::string>& result, const std::unique_ptr<std::string>& json_ext) {
        own.push_back({code, id, *tid, *result, *json_ext});
      });
  EXPECT_TRUE(registered.empty());
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].code, 404);
  EXPECT_EQ(own[0].id, 3);
  EXPECT_EQ(own[0].tid, "t9");
  EXPECT_EQ(own[0].result, "{}");
  EXPECT_EQ(own[0].json_ext, "ext");
  yub_team_reg_team_event_cb(nullptr, nullptr, nullptr);
}

TEST_F(TeamManagerTest, ARegistrationEndsWithTheCleanUp) {
  std::vector<HostEvent> events;
  yub_team_reg_team_event_cb(nullptr, Record, &events);
  Cleanup();
  ASSERT_TRUE(Init());
  Raise("t1", false);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(CountOccurrences(ReadMainLog(), kNullLine), 1);
}

}  // namespace
}  // namespace yub

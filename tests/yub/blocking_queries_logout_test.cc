// A host's blocking query reads a service of core 0 on the host's own thread;
// a logout on another thread takes that service down meanwhile. The query
// keeps the service until it has answered, so it never reads a released one
// (which the sanitizers report), and the service is released once it is done.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "core/core/property.h"
#include "support/numbered_thread.h"
#include "support/scoped_core_zero.h"
#include "yub_sdk/yub_friend.h"
#include "yub_sdk/yub_global.h"
#include "yub_sdk/yub_robot.h"
#include "yub_sdk/yub_super_team.h"
#include "yub_sdk/yub_team.h"
#include "yub_service/service/friend/friend_service.h"
#include "yub_service/service/team/super_team_service.h"
#include "yub_service/service/team/team_service.h"
#include "yub_service/service/user/user_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

namespace svc = yub::service;

// Where a query waits inside its service: it says it is there and goes on
// only when let go; the service says when it is released.
struct Gate {
  std::promise<void> entered;
  std::promise<void> resume;
  std::shared_future<void> resumed = resume.get_future().share();
  std::atomic<bool> released{false};

  void Pass() {
    entered.set_value();
    resumed.wait();
  }
};

// Each stand-in is the real service, which waits at its gate before it reads
// its own store, and tells the gate when it is released.
template <typename Service>
class Pausing : public Service {
 public:
  explicit Pausing(Gate* gate) : gate_(gate) {}
  ~Pausing() override { gate_->released = true; }

 protected:
  void Pass() { gate_->Pass(); }

 private:
  Gate* const gate_;
};

class PausingFriends : public Pausing<svc::FriendService> {
 public:
  using Pausing::Pausing;
  void GetFriendListInfo(const std::string& accid, base::core::Property& out) override {
    Pass();
    FriendService::GetFriendListInfo(accid, out);
  }
};

class PausingUsers : public Pausing<svc::UserService> {
 public:
  using Pausing::Pausing;
  void GetRobotList(svc::PropertyList& out) override {
    Pass();
    UserService::GetRobotList(out);
  }
};

class PausingTeams : public Pausing<svc::TeamService> {
 public:
  using Pausing::Pausing;
  bool GetTeamUserInfo(const std::string& tid, const std::string& accid, base::core::Property& member) override {
    Pass();
    return TeamService::GetTeamUserInfo(tid, accid, member);
  }
};

class PausingSuperTeams : public Pausing<svc::SuperTeamService> {
 public:
  using Pausing::Pausing;
  bool GetTeamInfo(const std::string& tid, base::core::Property& team) override {
    Pass();
    return SuperTeamService::GetTeamInfo(tid, team);
  }
};

void FreeText(char* text) { yub_global_free_buf(text); }

struct BlockingQueryRow {
  const char* name;
  base::core::IService* (*make)(Gate* gate);
  // The query through the C interface; its answer once the service is down
  // does not matter here, only that it comes and reads nothing released.
  void (*query)();
};

const BlockingQueryRow kRows[] = {
    {"friendship", [](Gate* gate) -> base::core::IService* { return new PausingFriends(gate); },
     [] { (void)yub_friend_query_friendship_block("bob"); }},
    {"all robots", [](Gate* gate) -> base::core::IService* { return new PausingUsers(gate); },
     [] { FreeText(yub_robot_query_all_robots_block(nullptr)); }},
    {"team member", [](Gate* gate) -> base::core::IService* { return new PausingTeams(gate); },
     [] { FreeText(yub_team_query_team_member_block("5001", "alice")); }},
    {"super team information", [](Gate* gate) -> base::core::IService* { return new PausingSuperTeams(gate); },
     [] { FreeText(yub_super_team_query_team_info_block("7001")); }},
};

TEST(BlockingQueriesAndLogout, AQueryKeepsItsServiceUntilItAnswersWhileALogoutTakesItDown) {
  testing_support::NumberedThread core_thread{svc::kThreadCore, "core"};
  testing_support::NumberedThread friend_thread{svc::kThreadFriendIO, "friend"};
  testing_support::NumberedThread team_thread{svc::kThreadTeamIO, "team"};
  testing_support::NumberedThread uinfo_thread{svc::kThreadUInfoIO, "uinfo"};
  for (const BlockingQueryRow& row : kRows) {
    SCOPED_TRACE(row.name);
    testing_support::ScopedCoreZero core("alice");
    Gate gate;
    ASSERT_TRUE(core.core()->RegisterService(row.make(&gate)));
    std::atomic<bool> answered{false};
    std::thread host([&] {
      row.query();
      answered = true;
    });
    gate.entered.get_future().wait();
    core.core()->Logout(false);
    EXPECT_FALSE(gate.released.load()) << "released while the host's query reads it";
    gate.resume.set_value();
    host.join();
    EXPECT_TRUE(answered.load());
    EXPECT_TRUE(gate.released.load()) << "the query let go of the service it held";
  }
}

}  // namespace

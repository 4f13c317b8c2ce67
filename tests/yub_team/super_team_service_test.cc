// The super-team service on a core that is never started: its own answers
// and pushes, and the team handling it shares under its own ids, against
// super_team.db in a temp folder with a real team thread.
#include <json/json.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/synchronization/waitable_event.h"
#include "core/core/link_frame.h"
#include "devserver/link/loopback_wire.h"
#include "extension/memory/packet.h"
#include "extension/thread/thread_manager.h"
#include "support/numbered_thread.h"
#include "support/scoped_core_zero.h"
#include "yub_service/service/team/super_team_db.h"
#include "yub_service/service/team/super_team_service.h"
#include "yub_service/service/team/team_db.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using base::core::Property;
using testing_support::PutU64;
using testing_support::PutVarint;
using testing_support::WireBag;
using testing_support::WriteBag;
using yub::service::SuperTeamDB;
using yub::service::SuperTeamService;
namespace svc = yub::service;

Property Bag(const std::map<uint32_t, std::string>& tags) {
  return Property(Property::PropertyMap(tags.begin(), tags.end()));
}

// One frame of a member list: team, members, full-list flag, time tag.
std::string MemberFrame(uint64_t tid, const std::vector<WireBag>& members, bool full, uint64_t timetag) {
  std::string out;
  PutU64(&out, tid);
  PutVarint(&out, static_cast<uint32_t>(members.size()));
  for (const WireBag& member : members)
    out += WriteBag(member);
  out += full ? '\1' : '\0';
  PutU64(&out, timetag);
  return out;
}

// Counts the files of one name created in a folder: a store's rollback
// journal is created once per transaction that writes, and deleted at its
// end. (Deletions are watched too: the kernel folds an event into an
// identical one not yet read, so creations alone would count as one.)
class CreatedFiles {
 public:
  CreatedFiles(const std::string& folder, std::string name)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_DELETE), 0);
  }
  ~CreatedFiles() { close(fd_); }
  CreatedFiles(const CreatedFiles&) = delete;
  CreatedFiles& operator=(const CreatedFiles&) = delete;

  // Those created since the last call.
  int Count() {
    int count = 0;
    alignas(inotify_event) char events[4096];
    ssize_t got;
    while ((got = read(fd_, events, sizeof(events))) > 0) {
      for (char* at = events; at < events + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if ((event->mask & IN_CREATE) != 0 && event->len > 0 && name_ == event->name)
          ++count;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return count;
  }

 private:
  int fd_;
  std::string name_;
};

class SuperTeamServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = new SuperTeamService;
    ASSERT_TRUE(core_.core()->RegisterService(service_));
    service_->RegisterTeamEventCb([this](base::core::IAsynCallbackParam* p) {
      auto* event = static_cast<svc::TeamEventParam*>(p);
      events_.push_back({event->code, event->notification_id});
    });
  }

  // An answer of `command` handed over on the core thread; the parameter its
  // reply callback got, once the store has its writes.
  template <typename Result, typename Request, typename Reply>
  Result Answer(const svc::Command<SuperTeamService, Request, Reply>& command, Request request,
                const std::string& body, uint16_t res = 200) {
    base::core::LinkFrame frame(base::core::SVID_YUB_SUPER_TEAM, command.cid);
    frame.res = res;
    nbase::Unpack unpack(body.data(), body.size());
    Result seen;
    core_thread_.Run([&] {
      EXPECT_TRUE(service_->OnWaitablePacket(
          frame, unpack,
          svc::AnswerCallback(service_, command, std::make_shared<const Request>(std::move(request)),
                              [&](base::core::IAsynCallbackParam* p) { seen = *dynamic_cast<Result*>(p); })));
    });
    team_thread_.Flush();
    return seen;
  }

  int Push(uint8_t cid, const std::string& body) {
    base::core::LinkFrame frame(base::core::SVID_YUB_SUPER_TEAM, cid);
    nbase::Unpack unpack(body.data(), body.size());
    int result = -1;
    core_thread_.Run([&] { result = service_->OnPacket(frame, unpack); });
    team_thread_.Flush();
    // The completion of a member save posts the time tags after it.
    team_thread_.Flush();
    return result;
  }

  Property Member(const std::string& tid, const std::string& accid) {
    Property member;
    EXPECT_TRUE(SuperTeamDB::GetInstance()->GetTeamUserInfo(tid, accid, member)) << tid << ":" << accid;
    return member;
  }
  std::string MemberValid(const std::string& tid) {
    Property team;
    return SuperTeamDB::GetInstance()->GetTeamInfo(tid, team) ? team.get_string(13) : "none";
  }

  testing_support::ScopedCoreZero core_{"me"};
  testing_support::NumberedThread core_thread_{yub::service::kThreadCore, "core"};
  testing_support::NumberedThread team_thread_{yub::service::kThreadTeamIO, "team"};
  SuperTeamService* service_ = nullptr;
  std::vector<std::pair<int32_t, int32_t>> events_;  // code, notification id
};

TEST_F(SuperTeamServiceTest, MemberFramesThenTheListsEnd) {
  ASSERT_TRUE(SuperTeamDB::GetInstance()->SaveTeamData(Bag({{1, "9"}, {8, "1"}, {13, "1"}})));
  ASSERT_TRUE(SuperTeamDB::GetInstance()->SaveUserData(Bag({{1, "9"}, {3, "old"}, {9, "1"}})));
  // A full list replaces the stored one; departed members stay invalid.
  EXPECT_EQ(Push(113, MemberFrame(9, {{{1, "9"}, {3, "a"}, {9, "1"}}, {{1, "9"}, {3, "b"}, {9, "0"}}}, true, 50)), 0);
  std::list<std::string> accids;
  EXPECT_EQ(service_->GetTeamUsers("9", accids, true), 1u);
  EXPECT_EQ(accids, std::list<std::string>{"a"});
  EXPECT_EQ(service_->GetTimetagForTeamUserList("9", true), 50u);
  EXPECT_EQ(Push(113, MemberFrame(9, {{{1, "9"}, {3, "a"}, {9, "0"}}}, false, 55)), 0);
  EXPECT_EQ(Member("9", "a").get_string(9), "0");

  // The end of a list the sync asked for: both time tags, and event 2007.
  SuperTeamService::MemberListRequest request;
  request.tid = "9";
  request.ex.reply_to_caller = false;
  std::string end;
  PutU64(&end, 60);
  (void)Answer<svc::TeamOperateParam>(SuperTeamService::kGetTeamUserList, request, end);
  EXPECT_EQ(service_->GetTimetagForTeamUserList("9", false), 60u);
  EXPECT_EQ(service_->GetTimetagForTeamUserList("9", true), 60u);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0], std::make_pair(200, 2007));

  // A frame the server cut short writes nothing.
  const std::string whole = MemberFrame(9, {{{1, "9"}, {3, "c"}, {9, "1"}}}, false, 70);
  base::core::LinkFrame frame(base::core::SVID_YUB_SUPER_TEAM, 113);
  nbase::Unpack cut(whole.data(), whole.size() - 3);
  core_thread_.Run([&] { EXPECT_ANY_THROW(service_->OnPacket(frame, cut)); });
  team_thread_.Flush();
  Property none;
  EXPECT_FALSE(SuperTeamDB::GetInstance()->GetTeamUserInfo("9", "c", none));
}

// Frames of a member list that wait on the team thread together are stored
// in one transaction, and the time tags their saves post after them in one
// more, instead of one transaction per frame and per time tag.
TEST_F(SuperTeamServiceTest, FramesWaitingTogetherShareOneTransaction) {
  ASSERT_TRUE(SuperTeamDB::GetInstance()->SaveTeamData(Bag({{1, "9"}, {8, "1"}, {13, "1"}})));
  CreatedFiles journals(core_.user_directory(), "super_team.db-journal");
  base::WaitableEvent release(false, false);
  ASSERT_TRUE(nbase::ThreadManager::PostTask(yub::service::kThreadTeamIO, [&release] { release.Wait(); }));
  std::vector<std::string> frames;
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    frames.push_back(MemberFrame(9, {{{1, "9"}, {3, "a" + n}, {9, "1"}}, {{1, "9"}, {3, "b" + n}, {9, "1"}}}, i == 0,
                                 static_cast<uint64_t>(10 * (i + 1))));
  }
  for (const std::string& bytes : frames) {
    base::core::LinkFrame frame(base::core::SVID_YUB_SUPER_TEAM, 113);
    nbase::Unpack unpack(bytes.data(), bytes.size());
    core_thread_.Run([&] { EXPECT_EQ(service_->OnPacket(frame, unpack), 0); });
  }
  EXPECT_EQ(journals.Count(), 0) << "nothing written while the team thread is busy";
  release.Signal();
  team_thread_.Flush();
  team_thread_.Flush();
  std::list<std::string> accids;
  EXPECT_EQ(service_->GetTeamUsers("9", accids, false), 6u);
  EXPECT_EQ(service_->GetTimetagForTeamUserList("9", false), 30u);
  EXPECT_EQ(service_->GetTimetagForTeamUserList("9", true), 30u);
  EXPECT_EQ(journals.Count(), 2);
}

// Invitees of a team whose members must consent wait as invitees also when
// the server answers 200; with 813 the refused ones are left out.
TEST_F(SuperTeamServiceTest, InviteAndLeaveAnswers) {
  ASSERT_TRUE(SuperTeamDB::GetInstance()->SaveTeamData(Bag({{1, "7"}, {4, "1"}, {21, "0"}, {13, "1"}})));
  svc::InviteSuperUserRequest request;
  request.tid = "7";
  request.accids = {"x", "y"};
  std::string reply;
  PutVarint(&reply, 0);
  PutU64(&reply, 40);
  auto invited = Answer<svc::InviteUserParam>(SuperTeamService::kInviteUser, request, reply);
  EXPECT_EQ(invited.accids, (std::list<std::string>{"x", "y"}));
  EXPECT_EQ(Member("7", "x").get_string(4), "100");
  EXPECT_EQ(Member("7", "x").get_string(10), "40");

  request.accids = {"p", "q"};
  reply.clear();
  PutVarint(&reply, 1);
  reply += std::string("\x01q", 2);
  PutU64(&reply, 41);
  invited = Answer<svc::InviteUserParam>(SuperTeamService::kInviteUser, request, reply, 813);
  EXPECT_EQ(invited.accids, std::list<std::string>{"p"});
  EXPECT_EQ(invited.failed_accids, std::list<std::string>{"q"});
  EXPECT_EQ(Member("7", "p").get_string(4), "0");

  svc::LeaveTeamRequest leave;
  leave.tid = "7";
  EXPECT_EQ(Answer<svc::TeamOperateParam>(SuperTeamService::kLeaveTeam, leave, "", 804).code, 804);
  EXPECT_EQ(MemberValid("7"), "0");
}

// Super-team notifications take the team's handling under their own ids.
TEST_F(SuperTeamServiceTest, NotificationsKeepTheirIds) {
  ASSERT_TRUE(SuperTeamDB::GetInstance()->SaveTeamData(Bag({{1, "5"}, {8, "1"}, {13, "1"}})));
  Property msg;
  msg.put_string(1, "5");
  msg.put_string(2, "owner");
  msg.put_string(7, "99");
  msg.put_string(8, "5");
  msg.put_string(10, R"({"id": 409, "data": {"ids": ["a", "b"], "mute": "1"}})");
  core_thread_.Run([&] { service_->InvokeReceiveTeamNotification(msg, false); });
  team_thread_.Flush();
  EXPECT_EQ(Member("5", "a").get_string(13), "1");
  EXPECT_EQ(Member("5", "b").get_string(13), "1");
  Json::Value attach;
  ASSERT_TRUE(Json::Reader().parse(msg.get_string(10), attach));
  EXPECT_EQ(attach["id"].asInt(), 409);
  EXPECT_EQ(attach["data"]["mute"].asInt(), 1);
  EXPECT_EQ(attach["data"]["ids"].size(), 2u);

  msg.put_string(10, R"({"id": 402, "data": {"ids": ["me"]}})");
  core_thread_.Run([&] { service_->InvokeReceiveTeamNotification(msg, false); });
  team_thread_.Flush();
  EXPECT_EQ(MemberValid("5"), "0");
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].second, 409);
  EXPECT_EQ(events_[1].second, 402);

  Property plain;
  EXPECT_FALSE(svc::TeamDB::GetInstance()->GetTeamInfo("5", plain));
}

TEST_F(SuperTeamServiceTest, SuperTeamMessagesAreNotMarkedReadByTheBatch) {
  base::core::NotifyFrame notify;
  for (uint8_t cid : {3, 102}) {
    notify.frame.cid = cid;
    EXPECT_FALSE(service_->IsNotifyMessageNeedMarkRead(&notify)) << static_cast<int>(cid);
  }
  for (uint8_t cid : {19, 109}) {
    notify.frame.cid = cid;
    EXPECT_TRUE(service_->IsNotifyMessageNeedMarkRead(&notify)) << static_cast<int>(cid);
  }
  EXPECT_EQ(Push(200, ""), base::core::kOnPacketCommandNotSupport);
}

}  // namespace

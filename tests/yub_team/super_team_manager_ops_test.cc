// Super-team calls answered before they reach the server: input the manager
// refuses (10414, with the super-team ids 401 to 404 and, for texts longer
// than a frame body, 4000 to 4002), and sound input without a login (20001).
// Each call answers its own callback once, before it returns; the local
// queries answer once too.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "extension/thread/thread_manager.h"
#include "support/yub/yub_init_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/super_team/super_team_manager.h"
#include "yub_service/service/team/team_callback_param.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

using Text = std::unique_ptr<std::string>;

// An answer as one line: code, id, tid, result and extension, "|" between.
std::string Line(int32_t code, int32_t id, const std::string& tid, const std::string& result,
                 const std::string& json_ext) {
  // An empty extension still leaves its bar, so a plain answer to a leave reads
  // 20001|403|6001|{"data":null,"id":403}| with nothing after the last one.
  return std::to_string(code) + "|" + std::to_string(id) + "|" + tid + "|" + result + "|" + json_ext;
}

// The returned callback holds a reference to the vector, so the vector must outlive every call of
// it. All three texts are dereferenced unchecked: an answer has to pass non-null pointers, with an
// empty string where there is nothing to say.
service::TeamEventResultCallback Into(std::vector<std::string>& answers) {
  return [&answers](int32_t code, int32_t id, const Text& tid, const Text& result, const Text& json_ext) {
    answers.push_back(Line(code, id, *tid, *result, *json_ext));
  };
}

// The fields stand in the order in which Line joins them, so a table row reads like the answer it
// expects.
struct Expected {
  int32_t code;
  int32_t id;
  const char* tid;
  std::string result;
  // An owned string, because the row for a plain super team passes info0 here, a std::string and
  // not a literal.
  std::string json_ext;
};

struct Case {
  const char* what;
  // The row supplies only the arguments. Manager and callback come from the loop, so one row type
  // covers methods with quite different signatures.
  std::function<void(SuperTeamManager*, const service::TeamEventResultCallback&)> call;
  Expected expected;
};

class SuperTeamManagerOps : public testing_support::YubInitFixture {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a service
  // that did not start.
  void SetUp() override { ASSERT_TRUE(Init()); }
  // Every test gets the same instance, so whatever a test registers on it stays there until it is
  // taken back.
  static SuperTeamManager* Manager() { return SuperTeamManager::GetInstance(); }
};

TEST_F(SuperTeamManagerOps, CallsAnswerOnceWithTheSuperTeamIds) {
  // One byte above full_text. The pair brackets the limit for the apply call: 5001 bytes are
  // refused with id 4000, while 5000 pass that check and only then fail for want of a login, with
  // id 2001.
  const std::string long_text(5001, 'r');
  const std::string full_text(5000, 'r');
  // Type 0 and type 1 are both sent with "null" as the list. Type 0 is refused for it with 10414,
  // whereas type 1 needs no list and gets as far as the login check.
  const std::string info0 = R"({"name":"hall","type":0})";
  const std::string info1 = R"({"name":"hall","type":1})";
  // In refused rows "data" holds the parsed input or the name of the text at fault, and null if
  // the input was no JSON; in sound rows it is always null. Parsed input is written out anew, so
  // its keys can change places: {"tid":"6001","nick":"n"} comes back with nick first, while the
  // extension repeats the input byte for byte. The invite rows differ by one byte: 3000 + 2000
  // passes, 3000 + 2001 is refused.
  const Case cases[] = {
      // Refused input.
      {"invite with an object", [](auto m, auto cb) { m->InvokeInviteUser("6001", "{}", "", "", cb); },
       {10414, 401, "6001", R"({"data":{},"id":401})", ""}},
      {"invite with texts one byte too long",
       [](auto m, auto cb) { m->InvokeInviteUser("6001", "[\"bob\"]", std::string(3000, 'p'), std::string(2001, 'a'), cb); },
       {10414, 401, "6001", R"({"data":["bob"],"id":401})", ""}},
      {"kick with no JSON", [](auto m, auto cb) { m->InvokeKickUser("6001", "x", cb); },
       {10414, 402, "6001", R"({"data":null,"id":402})", ""}},
      {"update info with a setting a super team does not take",
       [](auto m, auto cb) { m->InvokeUpdateTeamInfo("6001", R"({"invite_mode":1})", cb); },
       {10414, 404, "6001", R"({"data":{"invite_mode":1},"id":404})", R"({"invite_mode":1})"}},
      {"apply with a long text", [&](auto m, auto cb) { m->InvokeTeamJoinApply("6001", long_text, cb); },
       {10414, 4000, "6001", R"({"data":"reason","id":4000})", ""}},
      {"reject an application with a long reason",
       [&](auto m, auto cb) { m->InvokeRejectTeamApply("6001", "bob", long_text, cb); },
       {10414, 4001, "6001", R"({"data":"reason","id":4001})", ""}},
      {"reject an invitation with a long reason",
       [&](auto m, auto cb) { m->InvokeRejectTeamInvitation("6001", "bob", long_text, cb); },
       {10414, 4002, "6001", R"({"data":"reason","id":4002})", ""}},
      {"my property without a change",
       [](auto m, auto cb) { m->InvokeUpdateMyProperty(R"({"tid":"6001"})", cb); },
       {10414, 2004, "", R"({"data":{"tid":"6001"},"id":2004})", R"({"tid":"6001"})"}},
      {"other's nick without an account",
       [](auto m, auto cb) { m->InvokeUpdateOthersNick(R"({"tid":"6001","nick":"n"})", cb); },
       {10414, 2005, "", R"({"data":{"nick":"n","tid":"6001"},"id":2005})", R"({"tid":"6001","nick":"n"})"}},
      {"create a plain super team without its list",
       [&](auto m, auto cb) { m->InvokeCreateTeam(info0, "null", "", cb); },
       {10414, 2000, "", R"({"data":null,"id":2000})", info0}},
      // Sound input, no login.
      {"invite with texts that just fit",
       [](auto m, auto cb) { m->InvokeInviteUser("6001", "[]", std::string(3000, 'p'), std::string(2000, 'a'), cb); },
       {20001, 401, "6001", R"({"data":null,"id":401})", ""}},
      {"update info, be-invited mode only",
       [](auto m, auto cb) { m->InvokeUpdateTeamInfo("6001", R"({"be_invite_mode":5})", cb); },
       {20001, 404, "6001", R"({"data":null,"id":404})", ""}},
      {"apply with a text that just fits", [&](auto m, auto cb) { m->InvokeTeamJoinApply("6001", full_text, cb); },
       {20001, 2001, "6001", R"({"data":null,"id":2001})", ""}},
      {"my custom alone", [](auto m, auto cb) { m->InvokeUpdateMyProperty(R"({"tid":"6001","custom":""})", cb); },
       {20001, 2004, "", R"({"data":null,"id":2004})", ""}},
      {"create an advanced super team alone", [&](auto m, auto cb) { m->InvokeCreateTeam(info1, "null", "", cb); },
       {20001, 2000, "", R"({"data":null,"id":2000})", ""}},
      {"leave", [](auto m, auto cb) { m->InvokeLeaveTeam("6001", cb); },
       {20001, 403, "6001", R"({"data":null,"id":403})", ""}},
      {"dismiss", [](auto m, auto cb) { m->InvokeDismissTeam("6001", cb); },
       {20001, 4, "6001", R"({"data":null,"id":4})", ""}},
      {"transfer", [](auto m, auto cb) { m->InvokeTransferTeam("6001", "bob", true, cb); },
       {20001, 6, "6001", R"({"data":null,"id":6})", ""}},
      {"mute a member", [](auto m, auto cb) { m->InvokeMuteMember("6001", "bob", 1, cb); },
       {20001, 2008, "6001", R"({"data":null,"id":2008})", ""}},
      {"mute all", [](auto m, auto cb) { m->InvokeMute("6001", 1, cb); },
       {20001, 2009, "6001", R"({"data":null,"id":2009})", ""}},
      {"team info online", [](auto m, auto cb) { m->InvokeGetTeamInfo("6001", cb); },
       {20001, 2006, "6001", R"({"data":null,"id":2006})", ""}},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message. The check below is not fatal, so the rows after a
    // failing one still run.
    SCOPED_TRACE(c.what);
    std::vector<std::string> answers;
    c.call(Manager(), Into(answers));
    const Expected& e = c.expected;
    // Comparing with a vector of one line checks the count as well as the content: no answer or a
    // second one fails just as a wrong field does.
    EXPECT_EQ(answers, std::vector<std::string>{Line(e.code, e.id, e.tid, e.result, e.json_ext)});
  }
}

TEST_F(SuperTeamManagerOps, QueriesWithoutALoginAnswerOnce) {
  std::vector<std::string> lists;
  // One callback serves all five queries, so the position in the list is all that tells whose
  // answer it is. Adding or moving a query means changing the expected list in step.
  const auto list = [&lists](int32_t count, const Text& result, const Text& ext) {
    lists.push_back(std::to_string(count) + "|" + *result + "|" + *ext);
  };
  Manager()->InvokeQueryAllMyTeams(list);
  Manager()->InvokeQueryAllMyTeamsInfos("", list);
  Manager()->InvokeQueryTeamsInfoByKeyword("hall", "", list);
  Manager()->InvokeQueryMyAllMemberInfos("", list);
  // The empty keyword gets 414 although there is no login either, which shows that the keyword is
  // checked before the login.
  Manager()->InvokeQueryTeamsInfoByKeyword("", "", list);
  EXPECT_EQ(lists, (std::vector<std::string>{"0||{\"res_code\":20001}", "0||{\"res_code\":20001}",
                                             "0||{\"res_code\":20001}", "0||{\"res_code\":20001}",
                                             "0||{\"res_code\":414}"}));

  std::vector<std::string> members;
  // The flag is handed back to the callback: false must come out as "ids" and true as "info", even
  // though the count is 0 and the result empty.
  for (bool include : {false, true})
    Manager()->InvokeQueryTeamMembers(
        "6001", include, "", [&members](int32_t code, const Text& tid, int32_t count, bool info, const Text& result,
                                        const Text& ext) {
          members.push_back(std::to_string(code) + "|" + *tid + "|" + std::to_string(count) + "|" +
                            (info ? "info" : "ids") + "|" + *result + "|" + *ext);
        });
  EXPECT_EQ(members, (std::vector<std::string>{"20001|6001|0|ids||", "20001|6001|0|info||"}));

  // With true and no callback the answer is the return value, here an empty string. The calls with
  // false further down answer through their callback instead.
  EXPECT_EQ(Manager()->InvokeQueryTeamInfo("6001", nullptr, true), "");
  EXPECT_EQ(Manager()->InvokeQueryTeamMemberInfo("6001", "bob", nullptr, true), "");
  int infos = 0;
  Manager()->InvokeQueryTeamInfo("6001", [&infos](const Text&, const Text&, const Text&) { ++infos; }, false);
  Manager()->InvokeQueryTeamMemberInfo(
      "6001", "bob", [&infos](const Text&, const Text&, const Text&, const Text&) { ++infos; }, false);
  // Read straight after the calls, so both callbacks must have run before their calls returned.
  EXPECT_EQ(infos, 2);
}

// Events nobody asked for reach the super-team registration, not the team's.
TEST_F(SuperTeamManagerOps, EventsGoToTheSuperTeamRegistration) {
  std::vector<std::string> super_events;
  std::vector<std::string> team_events;
  // This callback and the next one capture local vectors by reference, so neither may stay
  // registered once the test returns.
  Manager()->RegisterTeamEventCallback(
      [&](int32_t code, int32_t id, const std::string& tid, const std::string&, const std::string&) {
        super_events.push_back(std::to_string(code) + " " + std::to_string(id) + " " + tid);
      });
  TeamManager::GetInstance()->RegisterTeamEventCallback(
      [&](int32_t, int32_t, const std::string&, const std::string&, const std::string&) { team_events.push_back(""); });
  service::TeamEventParam event;
  event.code = 200;
  event.tid = "6001";
  event.notification_id = service::kNotificationIdSuperTeamDismiss;
  // The event is handed in directly, so no server is needed. Its code, notification id and tid
  // must come out as "200 405 6001".
  SuperTeamEventCallback(&event);
  // A refused call with its own callback does not reach the registration.
  std::vector<std::string> own;
  Manager()->InvokeKickUser("6001", "x", Into(own));
  // Both managers outlive the test, and a later event would otherwise write into vectors that are
  // gone.
  Manager()->RegisterTeamEventCallback(nullptr);
  TeamManager::GetInstance()->RegisterTeamEventCallback(nullptr);
  // Had the refused kick reached the registration as well, a second entry, "10414 402 6001", would
  // stand here.
  EXPECT_EQ(super_events, std::vector<std::string>{"200 405 6001"});
  EXPECT_TRUE(team_events.empty());
  EXPECT_EQ(own.size(), 1u);
}

// Without a login a window's end sends nothing and keeps the session's entry,
// whose next request goes on counting; the request that finds 100 merged
// ends the entry.
TEST_F(SuperTeamManagerOps, SessionAcksWaitForALoginWithTheirCount) {
  // Set before the first request, so that the window ends within the test's short wait.
  Timing().super_team_session_ack_window = base::TimeDelta::FromMilliseconds(1);
  SuperTeamSessionAcks& acks = Manager()->session_acks();
  service::SessionData session("6001", "5");
  // The first request's time. It must survive all later merging as first_read_time.
  session.msg_time = 7;
  Manager()->InvokeSessionAck(session);
  // A task due after the window's end, on the thread that ends it: once it
  // ran, the window's end has run too. Without that thread neither runs.
  base::WaitableEvent window_ended(false, false);
  // Due at 2 ms against the window's 1 ms. The wait depends on the post having succeeded, since
  // otherwise nobody would signal the event and the test would hang.
  if (nbase::ThreadManager::PostDelayedTask(
          service::kThreadCore, [&] { window_ended.Signal(); }, base::TimeDelta::FromMilliseconds(2)))
    window_ended.Wait();
  SuperTeamSessionAcks::SessionReadData data;
  // Fatal on purpose, because the checks that follow read data, which is only worth reading if an
  // entry was found.
  ASSERT_TRUE(acks.Pending("6001", &data));
  EXPECT_EQ(data.merged, 1);
  // The times run from 8 to 8 + 98 = 106, and these 99 requests bring the first one's count to
  // 100.
  for (int i = 0; i < 99; ++i) {
    session.msg_time = 8 + i;
    Manager()->InvokeSessionAck(session);
  }
  ASSERT_TRUE(acks.Pending("6001", &data));
  EXPECT_EQ(data.merged, 100);
  EXPECT_EQ(data.first_read_time, 7u);
  EXPECT_EQ(data.latest_read_time, 106u);
  // The 101st request. It is the first to find 100 already merged; the one before it found 99 and
  // was still counted.
  Manager()->InvokeSessionAck(session);
  // Only the entry's existence matters here, so no place for its data is given.
  EXPECT_FALSE(acks.Pending("6001", nullptr));
}

}  // namespace
}  // namespace yub

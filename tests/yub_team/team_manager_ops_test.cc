// Team operations refused before they reach the server, through the C
// interface: input the manager cannot use (10414), an empty team id or
// account (414), no team service (20001). Each call answers its own
// callback once, after it returned, with the operation's notification id.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/poll_until.h"
#include "support/yub/yub_init_fixture.h"
#include "yub_sdk/yub_super_team.h"
#include "yub_sdk/yub_team.h"

namespace yub {
namespace {

// Holds its own copies of the callback's C strings, so the test thread can read them after the
// callback has returned.
struct Answer {
  int code;
  int id;
  std::string tid;
  std::string result;
  // The rows that refuse a creation or an update with 10414 expect the host's own JSON back here,
  // as it was written. The other rows expect an empty string.
  std::string json_ext;
};

// Answers in the order they came, from the library's thread.
template <typename T>
class Heard {
 public:
  // Runs inside the callback while the test thread may be polling, so it takes the same lock as
  // Taken.
  void Add(T answer) {
    std::lock_guard<std::mutex> hold(lock_);
    list_.push_back(std::move(answer));
  }
  // Waits until `count` answers came; gives all that came by then.
  std::vector<T> Await(size_t count) {
    // EXPECT and not ASSERT, because a fatal assertion cannot stand in a function that returns a
    // value. After a timeout the list may be shorter than `count`, so callers check its size
    // before they index it.
    EXPECT_TRUE(testing_support::PollUntil([this, count] { return Taken().size() >= count; }));
    return Taken();
  }
  // Gives a copy made under the lock; the caller can walk it while later answers are still being
  // added.
  std::vector<T> Taken() {
    std::lock_guard<std::mutex> hold(lock_);
    return list_;
  }

 private:
  // Guards list_, which the callback writes and the test thread reads.
  std::mutex lock_;
  std::vector<T> list_;
};

// user_data must point to a Heard<Answer> that lives until the answer has come. The cast takes off
// the const that the C interface puts on the pointer. The three texts must not be null, since each
// one builds a std::string.
void Record(int code, int id, const char* tid, const char* result, const char* json_ext, const void* user_data) {
  static_cast<Heard<Answer>*>(const_cast<void*>(user_data))->Add({code, id, tid, result, json_ext});
}

using Call = std::function<void(yub_team_event_cb_func, const void*)>;

struct Case {
  const char* what;
  // Gets the callback and its user data from the loop below, so a row holds only the operation and
  // its arguments.
  Call call;
  Answer expected;
};

// The library is initialised but nobody logs in. This is what lets sound input end in 20001
// instead of being sent.
class TeamManagerOps : public testing_support::YubInitFixture {
 protected:
  // A fatal failure in SetUp keeps the test body from running on a library that did not start.
  void SetUp() override { ASSERT_TRUE(Init()); }
};

// The rows go from unusable input (10414) over an empty team id or account (414) to sound input
// that finds no team service (20001). The order of the checks shows in the codes: a bad list gives
// 10414 even though the service is missing too.
TEST_F(TeamManagerOps, RefusedCallsAnswerOnceWithTheOperationsId) {
  // The two infos differ only in type. With the same unreadable id list "x", type 0 is refused
  // with 10414, while type 1 goes on to 20001 because such a team needs no first members.
  const std::string info0 = R"({"name":"n","type":0})";
  const std::string info1 = R"({"name":"n","type":1})";
  // In the expected result, "data" is what was parsed from the refused input: "{}" gives {}, "7"
  // gives 7, and "x", which is no JSON, gives null. A refused creation gives null whatever it was
  // sent, and so do the 414 and 20001 rows. "id" repeats the notification id that the callback
  // gets as its second value.
  const Case cases[] = {
      {"kick with an object", [](auto cb, auto ud) { yub_team_kick_async("6001", "{}", nullptr, cb, ud); },
       {10414, 1, "6001", R"({"data":{},"id":1})", ""}},
      {"kick with no JSON", [](auto cb, auto ud) { yub_team_kick_async("6001", "x", nullptr, cb, ud); },
       {10414, 1, "6001", R"({"data":null,"id":1})", ""}},
      {"invite with an object", [](auto cb, auto ud) { yub_team_invite_async("6001", "{\"a\":1}", "", "", cb, ud); },
       {10414, 0, "6001", R"({"data":{"a":1},"id":0})", ""}},
      {"add managers, no array",
       [](auto cb, auto ud) { yub_team_add_managers_async("6001", "7", nullptr, cb, ud); },
       {10414, 7, "6001", R"({"data":7,"id":7})", ""}},
      {"remove managers, no array",
       [](auto cb, auto ud) { yub_team_remove_managers_async("6001", "\"a\"", nullptr, cb, ud); },
       {10414, 8, "6001", R"({"data":"a","id":8})", ""}},
      {"create a plain team without its list",
       [&](auto cb, auto ud) { yub_team_create_team_async(info0.c_str(), "x", "", nullptr, cb, ud); },
       {10414, 2000, "", R"({"data":null,"id":2000})", info0}},
      {"create from no team",
       [](auto cb, auto ud) { yub_team_create_team_async("[1]", "[]", "", nullptr, cb, ud); },
       {10414, 2000, "", R"({"data":null,"id":2000})", "[1]"}},
      {"update info without a setting",
       [](auto cb, auto ud) { yub_team_update_team_info_async("6001", "{}", nullptr, cb, ud); },
       {10414, 3, "6001", R"({"data":{},"id":3})", "{}"}},
      {"update my property without a change",
       [](auto cb, auto ud) { yub_team_update_my_property_async("{\"tid\":\"6001\"}", nullptr, cb, ud); },
       {10414, 2004, "", R"({"data":{"tid":"6001"},"id":2004})", "{\"tid\":\"6001\"}"}},
      {"other's nick without an account",
       [](auto cb, auto ud) {
         // The account is there but empty, which this operation treats as unusable input (10414),
         // while an empty account given as an argument of its own is a 414. The expected "data"
         // has its keys in sorted order, as JsonCpp writes them; json_ext keeps the host's order
         // with tid first.
         yub_team_update_other_nick_async("{\"tid\":\"6001\",\"accid\":\"\",\"nick\":\"n\"}", nullptr, cb, ud);
       },
       {10414, 2005, "", R"({"data":{"accid":"","nick":"n","tid":"6001"},"id":2005})",
        "{\"tid\":\"6001\",\"accid\":\"\",\"nick\":\"n\"}"}},
      {"leave no team", [](auto cb, auto ud) { yub_team_leave_async(nullptr, nullptr, cb, ud); },
       {414, 2, "", R"({"data":null,"id":2})", ""}},
      {"pass nobody", [](auto cb, auto ud) { yub_team_pass_join_apply_async("6001", "", nullptr, cb, ud); },
       {414, 5, "6001", R"({"data":null,"id":5})", ""}},
      {"mute nobody", [](auto cb, auto ud) { yub_team_mute_member_async("6001", nullptr, true, nullptr, cb, ud); },
       {414, 2008, "6001", R"({"data":null,"id":2008})", ""}},
      // Sound input without a team service: not logged in.
      {"kick an empty list", [](auto cb, auto ud) { yub_team_kick_async("6001", "[]", nullptr, cb, ud); },
       {20001, 1, "6001", R"({"data":null,"id":1})", ""}},
      {"create an advanced team alone",
       [&](auto cb, auto ud) { yub_team_create_team_async(info1.c_str(), "x", "", nullptr, cb, ud); },
       {20001, 2000, "", R"({"data":null,"id":2000})", ""}},
      {"update info, mute type only",
       [](auto cb, auto ud) { yub_team_update_team_info_async("6001", "{\"mute_type\":1}", nullptr, cb, ud); },
       {20001, 3, "6001", R"({"data":null,"id":3})", ""}},
      {"leave", [](auto cb, auto ud) { yub_team_leave_async("6001", nullptr, cb, ud); },
       {20001, 2, "6001", R"({"data":null,"id":2})", ""}},
      {"dismiss", [](auto cb, auto ud) { yub_team_dismiss_async("6001", nullptr, cb, ud); },
       {20001, 4, "6001", R"({"data":null,"id":4})", ""}},
      {"apply", [](auto cb, auto ud) { yub_team_apply_join_async("6001", "hi", nullptr, cb, ud); },
       {20001, 2001, "6001", R"({"data":null,"id":2001})", ""}},
      {"reject apply",
       [](auto cb, auto ud) { yub_team_reject_join_apply_async("6001", "bob", "no", nullptr, cb, ud); },
       {20001, 2002, "6001", R"({"data":null,"id":2002})", ""}},
      {"transfer", [](auto cb, auto ud) { yub_team_transfer_team_async("6001", "bob", true, nullptr, cb, ud); },
       {20001, 6, "6001", R"({"data":null,"id":6})", ""}},
      {"accept", [](auto cb, auto ud) { yub_team_accept_invitation_async("6001", "bob", nullptr, cb, ud); },
       {20001, 9, "6001", R"({"data":null,"id":9})", ""}},
      {"reject invitation",
       [](auto cb, auto ud) { yub_team_reject_invitation_async("6001", "bob", "", nullptr, cb, ud); },
       {20001, 2003, "6001", R"({"data":null,"id":2003})", ""}},
      {"mute all", [](auto cb, auto ud) { yub_team_mute_async("6001", true, nullptr, cb, ud); },
       {20001, 2009, "6001", R"({"data":null,"id":2009})", ""}},
      {"team info online", [](auto cb, auto ud) { yub_team_query_team_info_online_async("6001", nullptr, cb, ud); },
       {20001, 2006, "6001", R"({"data":null,"id":2006})", ""}},
      {"my nick", [](auto cb, auto ud) { yub_team_update_my_property_async("{\"tid\":1,\"nick\":\"n\"}", "", cb, ud); },
       {20001, 2004, "", R"({"data":null,"id":2004})", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new list for each row, so an answer is only counted for the call that got this address as
    // user data.
    Heard<Answer> heard;
    c.call(Record, &heard);
    // Waits for the first answer and takes what is there at that moment; a second answer that had
    // already come would fail the size check.
    const std::vector<Answer> answers = heard.Await(1);
    // Fatal, because the lines below read answers[0]. A row without its answer therefore ends the
    // whole test.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, c.expected.code);
    EXPECT_EQ(answers[0].id, c.expected.id);
    EXPECT_EQ(answers[0].tid, c.expected.tid);
    EXPECT_EQ(answers[0].result, c.expected.result);
    EXPECT_EQ(answers[0].json_ext, c.expected.json_ext);
  }
}

// An integer a host gives is read only as an integer its field holds: a
// fraction, a flag, a text or a number out of range is refused (10414) before
// anything is sent, never read as 0 or cut to another value. Without a login
// a sound integer gets as far as the missing team service (20001).
TEST_F(TeamManagerOps, IntegersOfTheWrongTypeAreRefused) {
  using Send = void (*)(const std::string& value, yub_team_event_cb_func cb, const void* ud);
  // Each entry puts the value unquoted into one integer field of otherwise sound JSON. The text
  // "\"1\"" so arrives as a JSON string and "1.5" as a number. The lambdas capture nothing, which
  // lets them convert to the plain function pointer Send.
  const struct {
    const char* what;
    Send send;
  } calls[] = {
      {"create, type",
       [](const std::string& v, auto cb, auto ud) {
         // With v = 1.5 the library reads {"name":"n","type":1.5}. The joined string is a
         // temporary that lives until the call has returned, so its c_str() is valid for the call
         // and no longer.
         yub_team_create_team_async(("{\"name\":\"n\",\"type\":" + v + "}").c_str(), "[]", "", nullptr, cb, ud);
       }},
      {"create, member count",
       [](const std::string& v, auto cb, auto ud) {
         // The type is fixed at a sound 1 and the id list is a sound empty array, so only the
         // member count can be the reason for a refusal.
         yub_team_create_team_async(("{\"type\":1,\"member_max_count\":" + v + "}").c_str(), "[]", "", nullptr, cb,
                                    ud);
       }},
      {"create, join mode",
       [](const std::string& v, auto cb, auto ud) {
         yub_team_create_team_async(("{\"type\":1,\"join_mode\":" + v + "}").c_str(), "[]", "", nullptr, cb, ud);
       }},
      {"update info, join mode",
       [](const std::string& v, auto cb, auto ud) {
         // The same field as in the creation above, but read by the update; both ways in have to
         // refuse it.
         yub_team_update_team_info_async("6001", ("{\"join_mode\":" + v + "}").c_str(), nullptr, cb, ud);
       }},
      {"update my property, bits",
       [](const std::string& v, auto cb, auto ud) {
         // The team id has to be present, since an update without one is refused for that reason
         // and would hide what happens to bits.
         yub_team_update_my_property_async(("{\"tid\":\"6001\",\"bits\":" + v + "}").c_str(), nullptr, cb, ud);
       }},
      {"super team update info, join mode",
       [](const std::string& v, auto cb, auto ud) {
         // The super team call takes the same kind of callback and is held to the same codes, so
         // it can share the table and the loop.
         yub_super_team_update_team_info_async("6001", ("{\"join_mode\":" + v + "}").c_str(), nullptr, cb, ud);
       }},
  };
  for (const auto& call : calls) {
    // Six wrong values for each of six calls make 36 refusals. Cut to an integer, 0.9 would be 0
    // and 1.5 would be 1, and true could pass for 1, all of them values that look sound. 1e300
    // fits no integer field, and [1] is no number at all.
    for (const char* wrong : {"1.5", "0.9", "true", "\"1\"", "1e300", "[1]"}) {
      SCOPED_TRACE(std::string(call.what) + " " + wrong);
      Heard<Answer> heard;
      call.send(wrong, Record, &heard);
      const std::vector<Answer> answers = heard.Await(1);
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_EQ(answers[0].code, 10414);
    }
    SCOPED_TRACE(call.what);
    Heard<Answer> heard;
    // The counter-check: the same JSON with a sound 1 gets past the input checks. Without it, the
    // refusals above could come from some other part of the JSON.
    call.send("1", Record, &heard);
    const std::vector<Answer> answers = heard.Await(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, 20001);
  }
}

// The mute list callback has a count where team events have the notification id, so it needs a
// record of its own.
struct MuteAnswer {
  int code;
  int count;
  std::string tid;
  std::string result;
};

// Works like Record, but user_data must point to a Heard<MuteAnswer>. The extension text is
// dropped, as no check reads it.
void RecordMuteList(int code, int count, const char* tid, const char* result, const char*, const void* user_data) {
  static_cast<Heard<MuteAnswer>*>(const_cast<void*>(user_data))->Add({code, count, tid, result});
}

TEST_F(TeamManagerOps, MuteListRefusalsAnswerWithACountOfZero) {
  // One list serves both calls, and the checks below rely on answers coming in the order of the
  // calls: the empty team id first, then 6001.
  Heard<MuteAnswer> heard;
  yub_team_query_mute_list_online_async("", nullptr, RecordMuteList, &heard);
  yub_team_query_mute_list_online_async("6001", nullptr, RecordMuteList, &heard);
  // Both answers are awaited together, as they come after the calls have returned.
  const std::vector<MuteAnswer> answers = heard.Await(2);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].code, 414);
  EXPECT_EQ(answers[1].code, 20001);
  EXPECT_EQ(answers[1].tid, "6001");
  for (const MuteAnswer& answer : answers) {
    EXPECT_EQ(answer.count, 0);
    // A refused mute list has an empty text as its result, not the {"data":null,"id":...} object
    // of the team events.
    EXPECT_EQ(answer.result, "");
  }
}

TEST_F(TeamManagerOps, ANullCallbackIsNotRedirectedToTheRegisteredOne) {
  Heard<Answer> registered;
  // Registered so that a fallback would leave a trace: an answer wrongly sent to the registered
  // callback would land in this list.
  yub_team_reg_team_event_cb(nullptr, Record, &registered);
  // The two silent calls take different roads. "x" is refused as input (10414), the leave below it
  // for want of a team service (20001), and neither may fall back to the registration.
  yub_team_kick_async("6001", "x", nullptr, nullptr, nullptr);
  yub_team_leave_async("6001", nullptr, nullptr, nullptr);
  // Refusals are heard in the order they were made: once a third call's
  // answer came, a misdirected one of the first two would have come too.
  Heard<Answer> third;
  yub_team_leave_async("6001", nullptr, Record, &third);
  EXPECT_EQ(third.Await(1).size(), 1u);
  // Read without waiting, which is enough only because the third answer has already been seen.
  EXPECT_TRUE(registered.Taken().empty());
  // Takes the registration back before `registered` goes out of scope; otherwise the library would
  // keep a pointer to a dead local.
  yub_team_reg_team_event_cb(nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace yub

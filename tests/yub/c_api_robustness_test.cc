// Every exported function, called with NULL pointers and with malformed or
// hostile input, before and after initialisation: no crash, an answer, and
// nothing written outside the data folder. A function the library exports
// without a row here fails the suite.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "c_sdk/common/yub_api_door.h"
#include "core/core/private_server_setting.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "support/exported_functions.h"
#include "support/files_under.h"
#include "support/poll_until.h"
#include "support/yub/yub_init_fixture.h"
#include "yub_service/service/lbs/lbs_service.h"
#include "yub_service/yub_service_core_manager.h"
#include "yub_sdk/yub_sdk.h"

namespace {

using testing_support::YubInitFixture;

// Hands a string the library returned back to the library's own deallocator, since a buffer has to
// be released by the allocator that made it. Rows wrap it straight round the call, as in
// Free(yub_tool_get_uuid()), so whatever pointer comes back, null included, is passed on
// unchecked.
void Free(char* text) { yub_global_free_str_buf(text); }

// Inputs shared by many rows: text that is no complete JSON ("" and "{"), valid JSON with the
// wrong root (an array, null, a string), and objects whose members have the wrong type or range.
// 1e300 fits no integer type, and 4294967295 is 2^32-1, which a signed 32-bit field cannot hold.
// The brackets round the two-part literal show that it is one entry, not two with a comma
// forgotten. It must stay an array, not a pointer, because the audio row takes its length with
// sizeof.
const char* const kHostileJson[] = {
    "",
    "{",
    "[]",
    "null",
    "\"text\"",
    "{\"global_config\":\"not an object\"}",
    ("{\"global_config\":{\"custom_timeout\":{},\"sdk_log_level\":[1],\"preload_attach\":\"yes\","
     "\"caching_markread_time\":-5,\"login_retry_max_times\":1e300,\"push_token\":{\"a\":1}}}"),
    "{\"app_key\":{\"nested\":true},\"private_server_setting\":[1,2,3]}",
    "{\"server_conf_file_path\":\"/nonexistent/../../etc/passwd\"}",
    "{\"private_server_setting\":{\"link\":[],\"lbs\":7,\"module\":{},\"version\":\"x\"}}",
    "{\"global_config\":{\"custom_timeout\":4294967295}}",
};

// Builds 100000 opening brackets followed by 100000 closing ones, a well-formed JSON text of
// 200000 characters. A parser that recurses per level would need 100000 nested frames, so this
// probes the stack, not the grammar. The result is a temporary: DeepNesting().c_str() is good
// until the end of the full expression, so a row that keeps the pointer in a struct must first
// store the string in a named variable.
std::string DeepNesting() { return std::string(100000, '[') + std::string(100000, ']'); }

// Host callbacks of the history rows; they may run after the row, on the
// library's threads, so they touch nothing of the test.
void HistorySingle(int, const char*, const char*, const char*, const void*) {}
// The shape shared by the history queries that return a list, local and online alike. The body is
// empty because the rows that pass it check that the call comes back and nothing crashes, not what
// is answered.
void HistoryQuery(int, const char*, int, const char*, const char*, const void*) {}
void HistorySession(int, const char*, int, const char*, const void*) {}
// Used for changes to a single message, and also by the receipt, status-change and recall rows,
// whose callback types have the same parameters. A change to one of those types in the library's
// header shows up here as a compile error.
void HistoryResult(int, const char*, const char*, const void*) {}
// The plainest shape, a code and a text. Besides the history rows it serves the session lookup by
// id, the online-session queries and the document rows, so changing its parameters touches all of
// those families.
void HistoryText(int, const char*, const void*) {}

// Stands in wherever a callback takes one text and the user data: login, relogin, kick-out and
// disconnect notices, acks and the cache-file query.
void Text(const char*, const void*) {}
void JsonExt(const char*, const char*, const void*) {}
// A filter has to return a verdict, so this one gives a fixed true. The rows that register it put
// null back straight afterwards, so that the verdict is not left in force for messages handled
// later.
bool Filter(const char*, const char*, const void*) { return true; }
// Takes two 64-bit numbers, a text and the user data. In the object-storage rows with many
// arguments it fills two places, the progress callback and the last callback of the list, because
// both have this shape.
void Progress(int64_t, int64_t, const char*, const void*) {}
// Host callbacks of the object-storage rows.
void UlkInit(YUBUlkInitConfigResultType, const char*, const char*, const void*) {}
void UlkUpload(int, const char*, const char*, const void*) {}
void UlkDownload(int, const char*, const char*, const char*, const char*, const void*) {}
void UlkSpeed(int64_t, const char*, const void*) {}
void UlkSafeUrl(int, const char*, const void*) {}

// Host callbacks of the user, robot and push-configuration rows.
void UserRelationChange(int, const char*, const char*, const void*) {}
void UserOpt(int, const char*, bool, const char*, const void*) {}
void UserResult(int, const char*, const char*, const void*) {}
void UserCards(const char*, const char*, const void*) {}
void UserUpdate(int, const char*, const void*) {}
void RobotChange(int, int, const char*, const char*, const void*) {}
void RobotQuery(int, const char*, const char*, const void*) {}
void PushConfig(int, const char*, const char*, const void*) {}
// Host callbacks of the session, system-message and online-session rows.
void SessionChange(int, const char*, int, const char*, const void*) {}
// Returns a fixed 3 because the callback type demands a number. No row compares it with anything;
// the value only has to be a valid answer if the library asks for one.
int SessionBadge(const char*, const void*) { return 3; }
void SessionList(int, const char*, const char*, const void*) {}
void SysmsgOpt(int, int, const char*, const void*) {}
void SysmsgOptEx(int, int64_t, int, const char*, const void*) {}
// For calls that answer with a bare code. It serves the cache-deletion row and the online-session
// update and delete rows.
void Code(int, const void*) {}
void FriendChange(int, const char*, const char*, const void*) {}
void FriendOpt(int, const char*, const void*) {}
void FriendList(int, const char*, const char*, const void*) {}
void FriendProfile(const char*, const char*, const char*, const void*) {}
void PushEvent(int, const char*, const char*, const void*) {}
void EventResult(int, int, const char*, const char*, const void*) {}
void BatchUnsubscribe(int, int, const char*, const void*) {}
// Registered by both the team and the super-team rows, whose event callbacks share this parameter
// list. Each of those rows registers null afterwards.
void TeamEvent(int, int, const char*, const char*, const char*, const void*) {}
// Team operation rows: each answer counted in the int behind user_data.
void TeamCount(int, int, const char*, const char*, const char*, const void* user_data) {
  // The library hands user data back as const void*, but the object behind it is the caller's
  // non-const atomic, so casting the const away and writing is legal. The counter is atomic
  // because the answer may come on a library thread while the row's own thread is reading it.
  ++*static_cast<std::atomic<int>*>(const_cast<void*>(user_data));
}
// Has the same parameters and body as TeamCount and is kept for the mute-list query. Like the
// other counting callbacks it needs a real counter behind the user data: registered with null user
// data it would write through a null pointer.
void MuteListCount(int, int, const char*, const char*, const char*, const void* user_data) {
  ++*static_cast<std::atomic<int>*>(const_cast<void*>(user_data));
}
// Answers come after the call, on a library thread: a row waits for those it
// counts before its counter goes.
void AwaitAnswers(const std::atomic<int>& answers, int expected) {
  // Polls for "at least" and then compares for "exactly", so both too few and too many answers are
  // caught. With expected at 1 and two answers in, the poll succeeds on 2 >= 1 and the comparison
  // then fails. Polling for equality instead could miss the moment when the count is right and
  // report a timeout.
  EXPECT_TRUE(testing_support::PollUntil([&answers, expected] { return answers.load() >= expected; }));
  EXPECT_EQ(answers.load(), expected);
}
// Runs one library call and checks that it is answered exactly once. The counter lives on this
// stack frame and its address goes to the lambda, which has to pass it on as the user data of a
// counting callback. This function does not return before the wait is over, so lambdas may capture
// the row's local strings by reference.
void TeamAnswersOnce(const std::function<void(const void*)>& call) {
  std::atomic<int> answers{0};
  call(&answers);
  AwaitAnswers(answers, 1);
}
// Team query rows: each answer counted in the int behind user_data.
void TeamListAnswer(int, const char*, const char*, const void* user_data) {
  // The counting callbacks from here on differ from one another in parameter list alone, each
  // matching one query family. The first two also serve the super-team queries of the same shape.
  ++*static_cast<std::atomic<int>*>(const_cast<void*>(user_data));
}
void TeamInfoAnswer(const char*, const char*, const char*, const void* user_data) {
  ++*static_cast<std::atomic<int>*>(const_cast<void*>(user_data));
}
// Carries a team id, a count and a flag before the texts, for the member list of an ordinary team.
// The super-team member list puts a result code in front of these, which is why it has a callback
// of its own below.
void TeamMembersAnswer(const char*, int, bool, const char*, const char*, const void* user_data) {
  ++*static_cast<std::atomic<int>*>(const_cast<void*>(user_data));
}
void TeamMemberAnswer(const char*, const char*, const char*, const char*, const void* user_data) {
  ++*static_cast<std::atomic<int>*>(const_cast<void*>(user_data));
}
void TeamInvitorsAnswer(int, const char*, const char*, const void* user_data) {
  ++*static_cast<std::atomic<int>*>(const_cast<void*>(user_data));
}
void SuperTeamMembersAnswer(int, const char*, int, bool, const char*, const char*, const void* user_data) {
  ++*static_cast<std::atomic<int>*>(const_cast<void*>(user_data));
}
// Host callbacks of the signalling rows.
void SignalOpt(int, void*, const void*) {}
// The signalling callbacks receive pointers to the library's structures, not JSON text. These
// bodies do not follow the pointers, so they make no assumption about what is filled in or how
// long it lives.
void SignalNotice(const YUBSignalingNotifyInfo*, const void*) {}
void SignalNotices(const YUBSignalingNotifyInfo**, int, const void*) {}
void SignalChannels(const YUBSignalingChannelDetailedinfo*, int, const void*) {}
void SignalChannel(const YUBSignalingChannelDetailedinfo*, const void*) {}
// Host callbacks of the pass-through proxy rows.
void ProxyAnswer(int, const char*, const char*, const char*, const void*) {}
// For messages pushed through the proxy channel. It differs from ProxyAnswer because no request,
// and so no result code, belongs to such a message.
void ProxyMessage(const char*, const char*, uint64_t, const void*) {}
// Host callback of the plug-in row.
void EnterData(int, const char*, const char*, const void*) {}

// A login row must not reach for the built-in endpoints: discovery and the
// link point at a loopback port where nothing listens. Done once per start,
// before the row's first login: the core thread reads these settings while
// a login runs, so writing them again for the row's second call would race
// the first one.
void PointLoginsAtNowhere() {
  // The setting is a process-wide singleton, so what is written here stays in force for later rows
  // and is not undone by this test. Port 1 on the loopback address is expected to refuse
  // connections, so an attempt fails on the machine itself without going out to a network.
  auto* setting = base::core::PrivateServerSetting::GetInstance();
  setting->private_flag_ = true;
  setting->lbs_ = "http://127.0.0.1:1/lbs/conf.jsp";
  // The link setting is a list, and giving it this single entry replaces whatever was there. An
  // extra entry pointing elsewhere would give a login somewhere real to go.
  setting->link_ = {"127.0.0.1:1"};
  // The settings come first and InitHosts afterwards, so that a discovery service which already
  // exists works from the new addresses. The pointer is tested because the login row also runs in
  // NullPointersBeforeInitialisation, where nothing has been started and there may be no service
  // to find.
  if (auto* lbs = base::core::ServiceOf<yub::service::LbsService>(yub::service::IYubCore_Get()))
    lbs->InitHosts();
}

// Starts a login and logs out straight after it, with no logout callback, so the attempt is not
// left running by itself into the next call. Both calls happen within one expression of the row,
// so a temporary string passed as the token outlives the login call that reads it.
void LoginToNowhere(const char* app_key, const char* account, const char* token, const char* ext,
                    yub_client_login_cb_func cb) {
  yub_client_login(app_key, account, token, ext, cb, nullptr);
  yub_client_logout(1, nullptr, nullptr, nullptr);
}

// One exported function and two ways to call it. The tests choose which part to run and in which
// state of the library, so a row must not start or stop the library for its own needs, unless that
// is the very function it exercises.
struct Row {
  // Must equal the exported symbol letter for letter, odd spellings included, because
  // EveryExportedFunctionHasARow compares it with the names found in the shared library. It also
  // labels failures through SCOPED_TRACE.
  const char* name;
  // Run in three states: before any initialisation, after a successful one, and while the door is
  // closed. It must therefore not wait for an answer, and any expectation inside it has to hold in
  // all three, such as yub_client_version returning a non-null text.
  std::function<void()> with_nulls;
  // Run only by the initialised test, straight after with_nulls on the same start, so it may build
  // on what with_nulls did. It may wait for answers, since the library is running. An empty lambda
  // marks a function for which there is nothing more to try.
  std::function<void()> hostile;
};

// One row per exported function; later families add theirs here.
std::vector<Row> Rows() {
  // Builds a fresh table on each call. The lambdas stored here capture nothing, so rows share no
  // state with each other through the table. The order is the run order, but the two tests that
  // run every row clean up after each one, so a new row can go next to its own family.
  return {
      {"yub_client_init", [] { yub_client_init(nullptr, nullptr, nullptr); },
       [] {
         // The library is already running when this is reached, so these are repeated
         // initialisations with relative, upward-pointing folders. Starting from a stopped library
         // with the same texts is covered by HostileInitialisationJsonNeverStartsHalfway.
         for (const char* json : kHostileJson)
           yub_client_init("relative/../x", "../../", json);
         yub_client_init(nullptr, nullptr, DeepNesting().c_str());
       }},
      {"yub_client_cleanup", [] { yub_client_cleanup(nullptr); }, [] { yub_client_cleanup("{"); }},
      {"yub_client_cleanup2", [] { yub_client_cleanup2(nullptr); }, [] { yub_client_cleanup2(nullptr); }},
      {"yub_client_get_login_state", [] { yub_client_get_login_state(nullptr); },
       [] { yub_client_get_login_state("[[["); }},
      {"yub_client_logout", [] { yub_client_logout(0, nullptr, nullptr, nullptr); },
       [] { yub_client_logout(-1, "{\"x\":", nullptr, nullptr); }},
      {"yub_client_version", [] { EXPECT_NE(yub_client_version(), nullptr); }, [] { yub_client_version(); }},
      {"yub_client_current_user_account", [] { EXPECT_NE(yub_client_current_user_account(), nullptr); },
       [] { EXPECT_NE(yub_client_current_user_account(), nullptr); }},
      {"yub_client_update_apns_token", [] { yub_client_update_apns_token(nullptr); },
       [] { yub_client_update_apns_token(std::string(100000, 'x').c_str()); }},
      {"yub_global_free_str_buf", [] { yub_global_free_str_buf(nullptr); }, [] {}},
      {"yub_global_free_buf", [] { yub_global_free_buf(nullptr); }, [] {}},
      {"yub_global_set_proxy", [] { yub_global_set_proxy(1, nullptr, 0, nullptr, nullptr); },
       [] {
         // An unknown kind with an otherwise plausible host, then a known kind with a line break
         // in the host and a negative port, so that each call has its own reason to be refused.
         // The last call sets kind 0 with no host, so the odd values are not the last setting
         // given.
         yub_global_set_proxy(99, "host", 80, "u", "p");
         yub_global_set_proxy(1, "bad host name\n", -1, "u", "p");
         yub_global_set_proxy(0, nullptr, 0, nullptr, nullptr);
       }},
      {"yub_client_login",
       [] {
         // Done here and not in the hostile half, because with_nulls runs first and the redirect
         // has to be in place before the first login of a start. Running the hostile half by
         // itself would skip it.
         PointLoginsAtNowhere();
         LoginToNowhere(nullptr, nullptr, nullptr, nullptr, nullptr);
       },
       [] { LoginToNowhere("'", "+86-\x01\xff", std::string(100000, 't').c_str(), "{\"custom_tag\":[", Text); }},
      {"yub_client_relogin", [] { yub_client_relogin(nullptr); }, [] { yub_client_relogin("{"); }},
      {"yub_client_kick_other_client", [] { yub_client_kick_other_client(nullptr); },
       [] { yub_client_kick_other_client("{\"device_ids\":[1,null,{}]}"); }},
      {"yub_client_reg_auto_relogin_cb", [] { yub_client_reg_auto_relogin_cb(nullptr, nullptr, nullptr); },
       [] { yub_client_reg_auto_relogin_cb("{", Text, nullptr); }},
      {"yub_client_reg_kickout_cb", [] { yub_client_reg_kickout_cb(nullptr, nullptr, nullptr); },
       [] { yub_client_reg_kickout_cb("{", Text, nullptr); }},
      {"yub_client_reg_disconnect_cb", [] { yub_client_reg_disconnect_cb(nullptr, nullptr, nullptr); },
       [] { yub_client_reg_disconnect_cb("{", Text, nullptr); }},
      {"yub_client_reg_multispot_login_notify_cb",
       [] { yub_client_reg_multispot_login_notify_cb(nullptr, nullptr, nullptr); },
       [] { yub_client_reg_multispot_login_notify_cb("{", Text, nullptr); }},
      {"yub_client_reg_kickout_other_client_cb",
       [] { yub_client_reg_kickout_other_client_cb(nullptr, nullptr, nullptr); },
       [] { yub_client_reg_kickout_other_client_cb("{", Text, nullptr); }},
      {"yub_data_sync_reg_complete_cb", [] { yub_data_sync_reg_complete_cb(nullptr, nullptr); },
       [] { yub_data_sync_reg_complete_cb([](int, int, const char*, const void*) {}, nullptr); }},
      {"yub_friend_reg_changed_cb", [] { yub_friend_reg_changed_cb(nullptr, nullptr, nullptr); },
       [] { yub_friend_reg_changed_cb("{", FriendChange, nullptr); }},
      {"yub_friend_request", [] { yub_friend_request(nullptr, 0, nullptr, nullptr, nullptr, nullptr); },
       [] { yub_friend_request("');DROP TABLE friend_list;--", -1, "\"}", "[", FriendOpt, nullptr); }},
      {"yub_friend_delete", [] { yub_friend_delete(nullptr, nullptr, nullptr, nullptr); },
       [] { yub_friend_delete("x", "{\"delete_alias\":{\"a\":[1]}}", FriendOpt, nullptr); }},
      {"yub_friend_update", [] { yub_friend_update(nullptr, nullptr, nullptr, nullptr); },
       [] {
         // Three kinds of bad profile: a root that is an array, nesting too deep for naive
         // recursion, and an object whose members have the wrong types. All three pass FriendOpt,
         // so the path that reports the outcome is exercised as well as the parsing.
         yub_friend_update("[1,2]", nullptr, FriendOpt, nullptr);
         yub_friend_update(DeepNesting().c_str(), nullptr, FriendOpt, nullptr);
         yub_friend_update("{\"accid\":{},\"bits\":-1,\"source\":\"x\"}", nullptr, FriendOpt, nullptr);
       }},
      {"yub_friend_get_list", [] { yub_friend_get_list(nullptr, nullptr, nullptr); },
       [] { yub_friend_get_list("{", FriendList, nullptr); }},
      {"yub_friend_get_profile", [] { yub_friend_get_profile(nullptr, nullptr, nullptr, nullptr); },
       [] { yub_friend_get_profile("%_\\'", "{", FriendProfile, nullptr); }},
      {"yub_friend_query_friendship_block", [] { EXPECT_FALSE(yub_friend_query_friendship_block(nullptr)); },
       [] { EXPECT_FALSE(yub_friend_query_friendship_block("');--")); }},
      {"yub_friend_query_by_keyword", [] { yub_friend_query_by_keyword(nullptr, nullptr, nullptr, nullptr); },
       [] { yub_friend_query_by_keyword("%", "{", FriendList, nullptr); }},
      {"yub_subscribe_event_reg_push_event_cb", [] { yub_subscribe_event_reg_push_event_cb(nullptr, nullptr, nullptr); },
       [] { yub_subscribe_event_reg_push_event_cb("{", PushEvent, nullptr); }},
      {"yub_subscribe_event_reg_batch_push_event_cb",
       [] { yub_subscribe_event_reg_batch_push_event_cb(nullptr, nullptr, nullptr); },
       [] { yub_subscribe_event_reg_batch_push_event_cb("{", PushEvent, nullptr); }},
      {"yub_publish_event", [] { yub_publish_event(nullptr, nullptr, nullptr, nullptr); },
       [] {
         // The same three steps as for the friend update: wrong root, deep nesting, wrong member
         // types. The last text is valid JSON, so it gets past parsing and reaches the code that
         // reads single fields, such as a ttl that is text.
         yub_publish_event("[1]", nullptr, EventResult, nullptr);
         yub_publish_event(DeepNesting().c_str(), nullptr, EventResult, nullptr);
         yub_publish_event("{\"event_type\":-1,\"ttl\":\"x\",\"config\":{}}", nullptr, EventResult, nullptr);
       }},
      {"yub_subscribe_event", [] { yub_subscribe_event(0, 0, 0, nullptr, nullptr, nullptr, nullptr); },
       [] { yub_subscribe_event(-1, INT64_MIN, -1, "{\"a\":[", "{", EventResult, nullptr); }},
      {"yub_unsubscribe_event", [] { yub_unsubscribe_event(0, nullptr, nullptr, nullptr, nullptr); },
       [] { yub_unsubscribe_event(1, "[[1],{}]", nullptr, EventResult, nullptr); }},
      {"yub_batch_unsubscribe_event", [] { yub_batch_unsubscribe_event(0, nullptr, nullptr, nullptr); },
       [] { yub_batch_unsubscribe_event(INT32_MIN, "{", BatchUnsubscribe, nullptr); }},
      {"yub_query_subscribe_event", [] { yub_query_subscribe_event(0, nullptr, nullptr, nullptr, nullptr); },
       [] { yub_query_subscribe_event(1, DeepNesting().c_str(), nullptr, EventResult, nullptr); }},
      {"yub_batch_query_subscribe_event", [] { yub_batch_query_subscribe_event(0, nullptr, nullptr, nullptr); },
       [] { yub_batch_query_subscribe_event(INT32_MAX, "{", EventResult, nullptr); }},
      {"yub_global_reg_sdk_db_error_cb", [] { yub_global_reg_sdk_db_error_cb(nullptr, nullptr); },
       [] { yub_global_reg_sdk_db_error_cb([](const char*, const void*) {}, nullptr); }},
      {"yub_global_reg_exception_report_cb", [] { yub_global_reg_exception_report_cb(nullptr, nullptr, nullptr); },
       [] {
         // Registers a lambda together with a broken extension text, then registers null. Ending
         // on null means that no callback of this row is still set when the next thing goes wrong.
         yub_global_reg_exception_report_cb("{", [](int, const char*, const void*) {}, nullptr);
         yub_global_reg_exception_report_cb(nullptr, nullptr, nullptr);
       }},
      {"yub_global_detect_proxy", [] { yub_global_detect_proxy(0, nullptr, 0, nullptr, nullptr, nullptr, nullptr); },
       [] {
         // Kinds and ports the library cannot use: one answer, at once.
         int answers = 0;
         // Five kinds, from 0 to the large 1 << 30 (1073741824), each with a host name that holds
         // blanks and a line break. The counter is a plain int, not an atomic, because the answer
         // is expected on this thread before the call returns.
         for (int type : {0, 2, 3, -1, 1 << 30})
           yub_global_detect_proxy(
               type, "bad host name\n", 80, "u", "p",
               [](bool connect, int step, const char* params, const void* ud) {
                 // An unusable proxy is reported as a finished detection that did not connect,
                 // with no parameter text. A caller waiting for the final step is thus released by
                 // the same step as after a real attempt.
                 EXPECT_FALSE(connect);
                 EXPECT_EQ(step, kYUBProxyDetectStepAllComplete);
                 EXPECT_EQ(params, nullptr);
                 ++*static_cast<int*>(const_cast<void*>(ud));
               },
               &answers);
         // Here the kind is a usable one and the port is at fault, so the refusal has to come from
         // a different check than in the loop. It still has to be answered at once and without a
         // connection attempt to wait for.
         yub_global_detect_proxy(kYUBProxySocks5, "127.0.0.1", -5, nullptr, nullptr,
                                 [](bool, int, const char*, const void* ud) {
                                   ++*static_cast<int*>(const_cast<void*>(ud));
                                 },
                                 &answers);
         // Five answers from the loop and one from the call with port -5 make 6. There is no
         // waiting before the comparison, so an answer that came later from another thread would
         // fail the row.
         EXPECT_EQ(answers, 6);
       }},
      {"yub_global_get_sdk_cache_file_info_async",
       [] { yub_global_get_sdk_cache_file_info_async(nullptr, nullptr, 0, nullptr, nullptr, nullptr); },
       [] {
         // Folder kinds that would lead out of the cache folder or name the folder itself: upward
         // steps, a dot, nothing, separators of both styles and an absolute path. Joined to a root
         // without a check, "../x" would land beside the root and "." would mean all of it.
         for (const char* type : {"../x", "..", ".", "", "a/b", "a\\b", "/etc"}) {
           SCOPED_TRACE(type);
           std::atomic<int> answers{0};
           yub_global_get_sdk_cache_file_info_async(
               "../../escape", type, -1, "{",
               [](const char* info, const void* ud) {
                 // A refused kind is answered with an empty text, not a null pointer. EXPECT_STREQ
                 // tells the two apart: null against "" fails.
                 EXPECT_STREQ(info, "");
                 ++*static_cast<std::atomic<int>*>(const_cast<void*>(ud));
               },
               &answers);
           // The wait stands inside the loop because the counter belongs to one turn of it. Moving
           // it behind the loop would leave the library holding the address of a counter that is
           // gone.
           AwaitAnswers(answers, 1);
         }
         // "image" is a plain name without separators, so this call is about the extreme time
         // limit, not the kind. It passes a callback that touches nothing of the row, which is why
         // no wait is needed.
         yub_global_get_sdk_cache_file_info_async("a", "image", INT64_MIN, nullptr, Text, nullptr);
       }},
      {"yub_global_del_sdk_cache_file_async",
       [] { yub_global_del_sdk_cache_file_async(nullptr, nullptr, 0, nullptr, nullptr, nullptr); },
       [] {
         // The same bad kinds matter more here, since this function deletes: "." or "" taken
         // literally would select the whole folder. This loop wants a definite error code, where
         // the query above wanted an empty text.
         for (const char* type : {"../x", "..", ".", "", "a/b", "a\\b", "/etc"}) {
           // Holds the result code itself, not a count, with 0 meaning that nothing has come yet.
           // That works because the expected code is an error: an answer of 0 would look like
           // silence and fail the poll.
           std::atomic<int> code{0};
           yub_global_del_sdk_cache_file_async(
               "", type, 0, "{",
               [](int res, const void* ud) { *static_cast<std::atomic<int>*>(const_cast<void*>(ud)) = res; },
               &code);
           EXPECT_TRUE(testing_support::PollUntil([&code] { return code.load() != 0; }));
           // The kind is streamed into the message because this loop sets no trace of its own;
           // without it a failure would not say which of the seven names was accepted.
           EXPECT_EQ(code.load(), kYUBResParameterError) << type;
         }
         // A kind that is well formed but unknown, an account that does not exist and the largest
         // time limit. The outcome is not checked, only that the call and its later answer do no
         // harm, hence the callback that ignores its input.
         yub_global_del_sdk_cache_file_async("nobody", "no_such_type", INT64_MAX, nullptr, Code, nullptr);
       }},
      {"yub_global_sdk_feedback_async", [] { yub_global_sdk_feedback_async(nullptr, nullptr, nullptr, nullptr); },
       [] {
         // Without a login the road answers; hostile texts are only logged.
         yub_global_sdk_feedback_async("\xff\xfe{0}{1}%s%n", "{", [](int, const void*) {}, nullptr);
         yub_global_sdk_feedback_async(DeepNesting().c_str(), DeepNesting().c_str(), nullptr, nullptr);
       }},
      {"yub_tool_get_audio_text_async", [] { yub_tool_get_audio_text_async(nullptr, nullptr, nullptr, nullptr); },
       [] {
         // One counter for the whole loop, unlike the team rows with one per call, so the answers
         // may come in any order and are added up at the end. It lives outside the loop and is
         // awaited before the row returns.
         std::atomic<int> answers{0};
         for (const char* json : kHostileJson)
           yub_tool_get_audio_text_async(
               json, "{",
               [](int code, const char* text, const char* ext, const void* ud) {
                 // A refused request must not look like success: any code but 200, an empty text
                 // and no extension. The last check also shows that the broken "{" passed in is
                 // not echoed back to the host.
                 EXPECT_NE(code, 200);
                 EXPECT_STREQ(text, "");
                 EXPECT_EQ(ext, nullptr);
                 ++*static_cast<std::atomic<int>*>(const_cast<void*>(ud));
               },
               &answers);
         // The two calls without a callback test that a missing host function is tolerated on the
         // failing path. They get no counter, so they do not enter the total awaited below.
         yub_tool_get_audio_text_async(DeepNesting().c_str(), nullptr, nullptr, nullptr);
         yub_tool_get_audio_text_async("{\"dur\": 1e300, \"url\": {}}", nullptr, nullptr, nullptr);
         // Expects one answer per entry of kHostileJson, currently 11. The number is taken from
         // the array, so adding a text there needs no change here. The cast is there because
         // sizeof yields an unsigned type while the helper takes an int.
         AwaitAnswers(answers, static_cast<int>(sizeof(kHostileJson) / sizeof(kHostileJson[0])));
       }},
      {"yub_client_get_server_current_time", [] { yub_client_get_server_current_time(false, nullptr, nullptr, nullptr); },
       [] {
         // Both values of the flag are tried with a callback, once with a broken extension text
         // and once with none. The lambdas ignore their input, so an answer that comes after the
         // row has ended finds nothing to damage.
         yub_client_get_server_current_time(true, [](int, bool, uint64_t, const void*) {}, "{", nullptr);
         yub_client_get_server_current_time(false, [](int, bool, uint64_t, const void*) {}, nullptr, nullptr);
       }},
      {"yub_tool_filter_client_antispam_async",
       [] { yub_tool_filter_client_antispam_async(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         // No list is held here: one answer at once, the text unchanged.
         int answers = 0;
         // The input looks like a pattern with nested repetition, which can take a backtracking
         // matcher exponential time, followed by two bytes that are not valid UTF-8. The
         // replacement holds group references, one of them unclosed. Treated as plain text, as it
         // must be, none of this has any effect.
         for (const char* library : {"", "unknown", "../x"})
           yub_tool_filter_client_antispam_async(
               "(a+)+$ \xff\xfe", "$1$&${x", library, "{",
               [](bool hit, int code, const char* text, const char*, const void* ud) {
                 // Not a hit, code 0 and the text byte for byte as given, invalid bytes included.
                 // Cleaning or cutting the text would fail here even though no word list matched.
                 EXPECT_FALSE(hit);
                 EXPECT_EQ(code, 0);
                 EXPECT_STREQ(text, "(a+)+$ \xff\xfe");
                 ++*static_cast<int*>(const_cast<void*>(ud));
               },
               &answers);
         // One answer for each of the three library names, compared without waiting. The plain int
         // counter relies on the same rule: the callback has run on this thread by the time the
         // call returns.
         EXPECT_EQ(answers, 3);
       }},
      {"yub_tool_get_user_appdata_dir", [] { Free(yub_tool_get_user_appdata_dir(nullptr)); },
       [] {
         // The folder name is tried once with upward steps and once as an absolute path. The
         // returned text is not compared, just freed; what counts is that asking for a path
         // creates nothing in the places ExpectNothingWrittenOutside looks at.
         Free(yub_tool_get_user_appdata_dir("../../escape"));
         Free(yub_tool_get_user_appdata_dir("/abs/escape"));
       }},
      {"yub_tool_get_user_specific_appdata_dir", [] { Free(yub_tool_get_user_specific_appdata_dir(nullptr, 0)); },
       [] {
         // Joined plainly to the test's data home, "../escape" would be a folder next to "xdg",
         // and creating it would be reported by ExpectNothingWrittenOutside. The second call keeps
         // the name harmless and tries an unknown folder kind, 1 << 30.
         Free(yub_tool_get_user_specific_appdata_dir("../escape", -7));
         Free(yub_tool_get_user_specific_appdata_dir("a", 1 << 30));
       }},
      {"yub_tool_get_local_appdata_dir", [] { Free(yub_tool_get_local_appdata_dir()); }, [] {}},
      {"yub_tool_get_cur_module_dir", [] { Free(yub_tool_get_cur_module_dir()); }, [] {}},
      {"yub_tool_get_md5", [] { Free(yub_tool_get_md5(nullptr)); },
       [] { Free(yub_tool_get_md5(std::string(1 << 20, '\xff').c_str())); }},
      {"yub_tool_get_file_md5", [] { Free(yub_tool_get_file_md5(nullptr)); },
       [] {
         // Two different failures: a path that cannot be opened at all, and a path that exists but
         // is a directory, which may open and then fail when its content is read. Both results are
         // handed to the deallocator, so an error result must also be something it accepts.
         Free(yub_tool_get_file_md5("/nonexistent/file"));
         Free(yub_tool_get_file_md5("/"));
       }},
      {"yub_tool_get_uuid", [] { Free(yub_tool_get_uuid()); }, [] {}},
      // Message history: before login the store does not exist, so every
      // local call answers failure on the history thread; hostile texts are
      // only values.
      {"yub_msglog_query_msg_by_id_async", [] { yub_msglog_query_msg_by_id_async(nullptr, nullptr, nullptr, nullptr); },
       [] { yub_msglog_query_msg_by_id_async("');DROP TABLE msglog;--", "{", HistorySingle, nullptr); }},
      {"yub_msglog_query_msg_async", [] { yub_msglog_query_msg_async(nullptr, 0, 0, 0, nullptr, nullptr, nullptr); },
       [] {
         // A quote in the account tests how values reach SQL, while the negative numbers test the
         // kind, count and time. The second call uses %, _ and the backslash, which mean something
         // to SQL LIKE, with a count of 1 << 30 that should not lead to a reservation of that
         // size.
         yub_msglog_query_msg_async("'", -9, -1, -1, DeepNesting().c_str(), HistoryQuery, nullptr);
         yub_msglog_query_msg_async("%_\\", 5, 1 << 30, INT64_MAX, "{\"direction\":{},\"endtime\":\"x\"}",
                                    HistoryQuery, nullptr);
       }},
      {"yub_msglog_query_msg_online_async",
       [] { yub_msglog_query_msg_online_async(nullptr, 0, 0, 0, 0, 0, false, false, nullptr, nullptr, nullptr); },
       [] {
         // The options object is valid JSON, but its list member is an object, so reading the list
         // has to cope with the wrong type. The second call nests deeply instead and swaps one of
         // the flags.
         yub_msglog_query_msg_online_async("x", 2, -1, -1, -1, -1, true, true, "{\"query_msg_type_list\":{}}",
                                           HistoryQuery, nullptr);
         yub_msglog_query_msg_online_async("x", 0, 5, 0, 0, 0, false, true, DeepNesting().c_str(), HistoryQuery,
                                           nullptr);
       }},
      {"yub_msglog_query_msg_online_async2",
       [] { yub_msglog_query_msg_online_async2(nullptr, nullptr, nullptr, YUBOnlineMsgQueryInfo()); },
       [] {
         // Value-initialisation zeroes the members that are not set below, the list pointer among
         // them. With a count of 1 << 20 (1048576) beside it, code that trusted the count would
         // start reading at a null pointer.
         YUBOnlineMsgQueryInfo info = YUBOnlineMsgQueryInfo();
         info.msg_type_count = 1 << 20;  // a count without a list
         info.is_exclusion_type = true;
         // The structure goes in by value as the last argument, after the user data, unlike the
         // signalling functions, which take a pointer to their parameters first.
         yub_msglog_query_msg_online_async2("x", HistoryQuery, nullptr, info);
       }},
      {"yub_msglog_query_msg_by_keyword_online_async",
       [] { yub_msglog_query_msg_by_keyword_online_async(nullptr, nullptr, nullptr, nullptr, YUBKeywordMsgQueryInfo()); },
       [] {
         yub_msglog_query_msg_by_keyword_online_async("x", "'%", HistoryQuery, nullptr, YUBKeywordMsgQueryInfo());
       }},
      {"yub_msglog_query_the_message_of_the_specified_type_async",
       [] {
         yub_msglog_query_the_message_of_the_specified_type_async(0, nullptr, 0, 0, 0, nullptr, false, nullptr,
                                                                  nullptr, nullptr, nullptr);
       },
       [] {
         // Four texts that parse well but give no usable list of kinds: an object, a list holding
         // a text, a number too large for any integer and a list within a list. They test the
         // conversion of elements, where kHostileJson mostly tests the root.
         for (const char* types : {"{}", "[\"x\"]", "[1e300]", "[[1]]"})
           yub_msglog_query_the_message_of_the_specified_type_async(7, "x", -1, 0, 0, "'", true, types, "{",
                                                                    HistoryQuery, nullptr);
         yub_msglog_query_the_message_of_the_specified_type_async(0, "x", 1, 0, 0, "", true, DeepNesting().c_str(),
                                                                  nullptr, HistoryQuery, nullptr);
       }},
      {"yub_msglog_query_msg_by_options_async",
       [] {
         yub_msglog_query_msg_by_options_async(0, nullptr, 0, 0, 0, nullptr, false, 0, nullptr, nullptr, nullptr,
                                               nullptr);
       },
       [] {
         // The hostile search text closes a quote and a bracket and appends a statement, so it
         // would change the query if it were pasted into it. The next call uses LIKE wildcards
         // instead, which would widen a search without breaking its syntax.
         yub_msglog_query_msg_by_options_async(42, "[{}]", -5, -1, -1, "'", true, -1, "');DROP TABLE msglog;--",
                                               "{", HistoryQuery, nullptr);
         yub_msglog_query_msg_by_options_async(100, DeepNesting().c_str(), 10, 0, 0, "", false, 1000, "%_\\",
                                               nullptr, HistoryQuery, nullptr);
       }},
      {"yub_msglog_batch_status_read_async",
       [] { yub_msglog_batch_status_read_async(nullptr, 0, nullptr, nullptr, nullptr); },
       [] { yub_msglog_batch_status_read_async("'", -1, "{", HistorySession, nullptr); }},
      {"yub_msglog_set_status_async", [] { yub_msglog_set_status_async(nullptr, 0, nullptr, nullptr, nullptr); },
       [] { yub_msglog_set_status_async("'", -1, "{", HistoryResult, nullptr); }},
      {"yub_msglog_set_sub_status_async",
       [] { yub_msglog_set_sub_status_async(nullptr, 0, nullptr, nullptr, nullptr); },
       [] { yub_msglog_set_sub_status_async("'", INT32_MIN, "{", HistoryResult, nullptr); }},
      {"yub_msglog_insert_msglog_async",
       [] { yub_msglog_insert_msglog_async(nullptr, nullptr, false, nullptr, nullptr, nullptr); },
       [] {
         // Each shared text is tried as a whole message, then one object with wrongly typed
         // fields, then the deep nesting. The account is a lone quote in the loop and a plain name
         // afterwards, so the later calls fail on the message and not on the account.
         for (const char* json : kHostileJson)
           yub_msglog_insert_msglog_async("'", json, true, "{", HistoryResult, nullptr);
         yub_msglog_insert_msglog_async("x", "{\"client_msg_id\":{},\"to_type\":-1,\"push_need_badge\":[1]}", true,
                                        nullptr, HistoryResult, nullptr);
         yub_msglog_insert_msglog_async("x", DeepNesting().c_str(), true, nullptr, HistoryResult, nullptr);
       }},
      {"yub_msglog_batch_status_delete_async",
       [] { yub_msglog_batch_status_delete_async(nullptr, 0, nullptr, nullptr, nullptr); },
       [] { yub_msglog_batch_status_delete_async("'", 99, "{", HistorySession, nullptr); }},
      {"yub_msglog_delete_by_session_type_async",
       [] { yub_msglog_delete_by_session_type_async(false, 0, nullptr, nullptr, nullptr); },
       [] { yub_msglog_delete_by_session_type_async(true, -1, "{", HistorySession, nullptr); }},
      {"yub_msglog_delete_async", [] { yub_msglog_delete_async(nullptr, 0, nullptr, nullptr, nullptr, nullptr); },
       [] { yub_msglog_delete_async("'", 5, "');DROP TABLE msglog;--", "{", HistoryResult, nullptr); }},
      {"yub_msglog_delete_all_async", [] { yub_msglog_delete_all_async(false, nullptr, nullptr, nullptr); },
       [] { yub_msglog_delete_all_async(true, "{", HistoryText, nullptr); }},
      {"yub_msglog_delete_by_time_async",
       [] { yub_msglog_delete_by_time_async(nullptr, 0, 0, 0, nullptr, nullptr, nullptr); },
       [] { yub_msglog_delete_by_time_async("'", -1, UINT64_MAX, 0, "{", HistoryText, nullptr); }},
      {"yub_msglog_export_db_async", [] { yub_msglog_export_db_async(nullptr, nullptr, nullptr, nullptr); },
       [] { yub_msglog_export_db_async("../../escape.db", "{", HistoryText, nullptr); }},
      {"yub_msglog_import_db_async",
       [] { yub_msglog_import_db_async(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] { yub_msglog_import_db_async("/nonexistent/../../etc/passwd", "{", HistoryText, nullptr, nullptr, nullptr); }},
      {"yub_msglog_update_localext_async",
       [] { yub_msglog_update_localext_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] { yub_msglog_update_localext_async("'", "');DROP TABLE msglog;--", "{", HistoryResult, nullptr); }},
      {"yub_msglog_read_all_async", [] { yub_msglog_read_all_async(nullptr, nullptr, nullptr); },
       [] { yub_msglog_read_all_async("{", HistoryText, nullptr); }},
      {"yub_msglog_delete_history_online_async",
       [] { yub_msglog_delete_history_online_async(nullptr, false, nullptr, nullptr, nullptr); },
       [] { yub_msglog_delete_history_online_async("'", true, "{", HistoryText, nullptr); }},
      {"yub_msglog_send_receipt_async", [] { yub_msglog_send_receipt_async(nullptr, nullptr, nullptr, nullptr); },
       [] {
         // Goes from text that does not parse, through a wrong root, to objects with fields
         // missing or of the wrong type. All of them pass a callback, since a receipt that cannot
         // be sent should still be reported and not silently dropped.
         for (const char* json : {"{", "[]", "{\"to_type\":1}", "{\"to_type\":0,\"from_id\":[],\"time\":\"x\"}"})
           yub_msglog_send_receipt_async(json, "{", HistoryResult, nullptr);
         yub_msglog_send_receipt_async(DeepNesting().c_str(), nullptr, HistoryResult, nullptr);
       }},
      {"yub_msglog_query_be_readed", [] { EXPECT_FALSE(yub_msglog_query_be_readed(nullptr)); },
       [] {
         // This call answers through its return value, so malformed input has to come back as
         // false: not known to be read. Returning true on a parse failure would tell the host that
         // a message was read when nobody has looked.
         EXPECT_FALSE(yub_msglog_query_be_readed("{\"to_accid\":{},\"time\":[]}"));
         EXPECT_FALSE(yub_msglog_query_be_readed(DeepNesting().c_str()));
       }},
      {"yub_msglog_query_receipt_sent", [] { EXPECT_FALSE(yub_msglog_query_receipt_sent(nullptr)); },
       [] {
         // Parses well, but the sender is a number where an account text belongs, and the time is
         // 0. As with the read query above, the answer for input that matches nothing is false.
         EXPECT_FALSE(yub_msglog_query_receipt_sent("{\"from_id\":1,\"time\":0}"));
         EXPECT_FALSE(yub_msglog_query_receipt_sent(DeepNesting().c_str()));
       }},
      {"yub_msglog_reg_status_changed_cb", [] { yub_msglog_reg_status_changed_cb(nullptr, nullptr, nullptr); },
       [] { yub_msglog_reg_status_changed_cb("{", HistoryResult, nullptr); }},
      // Talk and system-message rows: acks and received messages come later on
      // library threads, so their callbacks touch nothing of the test.
      {"yub_talk_send_msg", [] { yub_talk_send_msg(nullptr, nullptr, nullptr, nullptr); },
       [] {
         // The same text is used for the message and for its extension, so both parsers see every
         // bad shape. No ack callback is set in this row, so the outcome of sending is not
         // observed here.
         for (const char* json : kHostileJson)
           yub_talk_send_msg(json, json, Progress, nullptr);
         yub_talk_send_msg("{\"msg_type\":{},\"to_type\":[],\"client_msg_id\":1,\"to_accid\":null}", "{",
                           Progress, nullptr);
         // A message of the right shape whose paths are the problem: a local file outside the data
         // folder, and an attachment whose md5 contains upward steps. The attachment is JSON
         // inside a JSON string, hence the two layers of escaping in the C++ literal.
         yub_talk_send_msg("{\"msg_type\":1,\"to_type\":0,\"client_msg_id\":\"c\",\"to_accid\":\"b\","
                           "\"local_res_path\":\"/etc/passwd\",\"msg_attach\":\"{\\\"md5\\\":\\\"../../x\\\"}\"}",
                           nullptr, Progress, nullptr);
         yub_talk_send_msg(DeepNesting().c_str(), nullptr, nullptr, nullptr);
       }},
      {"yub_talk_stop_send_msg", [] { yub_talk_stop_send_msg(nullptr, nullptr); },
       [] { yub_talk_stop_send_msg("{\"msg_type\":6,\"client_msg_id\":{}}", "{"); }},
      {"yub_talk_reg_ack_cb", [] { yub_talk_reg_ack_cb(nullptr, nullptr, nullptr); },
       [] { yub_talk_reg_ack_cb("{", Text, nullptr); yub_talk_reg_ack_cb(nullptr, nullptr, nullptr); }},
      {"yub_talk_reg_receive_cb", [] { yub_talk_reg_receive_cb(nullptr, nullptr, nullptr); },
       [] { yub_talk_reg_receive_cb("{", JsonExt, nullptr); yub_talk_reg_receive_cb(nullptr, nullptr, nullptr); }},
      {"yub_talk_reg_receive_msgs_cb", [] { yub_talk_reg_receive_msgs_cb(nullptr, nullptr, nullptr); },
       [] { yub_talk_reg_receive_msgs_cb("{", JsonExt, nullptr); yub_talk_reg_receive_msgs_cb(nullptr, nullptr, nullptr); }},
      {"yub_talk_reg_notification_filter_cb", [] { yub_talk_reg_notification_filter_cb(nullptr, nullptr, nullptr); },
       [] {
         // The filter is registered with a broken extension text and taken out again with null.
         // Left in place, it would still be asked about notifications by whatever runs later on
         // the same start.
         yub_talk_reg_notification_filter_cb("{", Filter, nullptr);
         yub_talk_reg_notification_filter_cb(nullptr, nullptr, nullptr);
       }},
      {"yub_talk_reg_message_filter_cb", [] { yub_talk_reg_message_filter_cb(nullptr, nullptr, nullptr); },
       [] { yub_talk_reg_message_filter_cb("{", Filter, nullptr); yub_talk_reg_message_filter_cb(nullptr, nullptr, nullptr); }},
      {"yub_talk_create_retweet_msg",
       [] { Free(yub_talk_create_retweet_msg(nullptr, nullptr, 0, nullptr, nullptr, 0)); },
       [] {
         // The function builds a new message text and returns it, so each result goes through Free
         // even when the input was unusable. The shared text is used as the source message, its id
         // and two further texts at once, with the lowest 64-bit number as the time.
         for (const char* json : kHostileJson)
           Free(yub_talk_create_retweet_msg(json, json, -1, json, json, INT64_MIN));
         Free(yub_talk_create_retweet_msg("{\"msg_type\":\"1\",\"msg_attach\":{},\"local_res_path\":[]}", "'", 99,
                                          "'", "{\"push_enable\":\"x\"}", 0));
         Free(yub_talk_create_retweet_msg(DeepNesting().c_str(), "n", 0, "b", DeepNesting().c_str(), 0));
       }},
      {"yub_talk_get_attachment_path_from_msg",
       [] {
         // For a null message the result is an empty text, not a null pointer, and it still has to
         // be freed. Hosts can therefore use the result as a string without a test, and this also
         // holds while the library is not initialised or the door is closed.
         char* path = yub_talk_get_attachment_path_from_msg(nullptr);
         EXPECT_STREQ(path, "");
         Free(path);
       },
       [] {
         for (const char* json : kHostileJson)
           Free(yub_talk_get_attachment_path_from_msg(json));
         // An attachment without a local path, so that the path has to be worked out from other
         // fields. Its md5 is "../../../etc/passwd", which would lead out of the folder if it were
         // used as a file name unchecked.
         char* path = yub_talk_get_attachment_path_from_msg(
             "{\"msg_type\":1,\"msg_attach\":\"{\\\"md5\\\":\\\"../../../etc/passwd\\\"}\"}");
         // The search is for ".." anywhere in the result, which allows any fallback, an empty path
         // included, as long as no upward step survives. Building a std::string from the pointer
         // needs it to be non-null, the same rule the null case checks.
         EXPECT_EQ(std::string(path).find(".."), std::string::npos);
         Free(path);
       }},
      {"yub_talk_reg_receive_broadcast_cb", [] { yub_talk_reg_receive_broadcast_cb(nullptr, nullptr, nullptr); },
       [] { yub_talk_reg_receive_broadcast_cb("{", JsonExt, nullptr); }},
      {"yub_talk_reg_receive_broadcast_msgs_cb",
       [] { yub_talk_reg_receive_broadcast_msgs_cb(nullptr, nullptr, nullptr); },
       [] { yub_talk_reg_receive_broadcast_msgs_cb("{", JsonExt, nullptr); }},
      {"yub_talk_recall_msg", [] { yub_talk_recall_msg(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         // Runs from unparseable text to an object that has a message id holding a quote and a
         // comment mark. The callback keeps the failing path complete; it ignores its input
         // because the answer may come after the row.
         for (const char* json : {"{", "[]", "{\"client_msg_id\":{}}", "{\"client_msg_id\":\"'--\"}"})
           yub_talk_recall_msg(json, "'", "{", HistoryResult, nullptr);
         yub_talk_recall_msg(DeepNesting().c_str(), nullptr, nullptr, HistoryResult, nullptr);
       }},
      {"yub_talk_reg_recall_msg_cb", [] { yub_talk_reg_recall_msg_cb(nullptr, nullptr, nullptr); },
       [] { yub_talk_reg_recall_msg_cb("{", HistoryResult, nullptr); yub_talk_reg_recall_msg_cb(nullptr, nullptr, nullptr); }},
      {"yub_team_reg_team_event_cb", [] { yub_team_reg_team_event_cb(nullptr, nullptr, nullptr); },
       [] { yub_team_reg_team_event_cb("{", TeamEvent, nullptr); yub_team_reg_team_event_cb(nullptr, nullptr, nullptr); }},
      {"yub_team_query_all_my_teams_async", [] { yub_team_query_all_my_teams_async(nullptr, nullptr, nullptr); },
       [] { TeamAnswersOnce([](const void* ud) { yub_team_query_all_my_teams_async("{", TeamListAnswer, ud); }); }},
      {"yub_team_query_all_my_teams_info_async",
       [] { yub_team_query_all_my_teams_info_async(nullptr, nullptr, nullptr); },
       [] {
         // One counter per text, so a failure concerns a single call and two answers to one cannot
         // hide a missing answer to another. The lambda copies the pointer, which refers to a
         // string literal and stays valid.
         for (const char* json : kHostileJson)
           TeamAnswersOnce([json](const void* ud) { yub_team_query_all_my_teams_info_async(json, TeamListAnswer, ud); });
         TeamAnswersOnce([](const void* ud) {
           // Two calls share one counter, yet one answer is expected: the second passes no
           // callback, so it cannot count. It gets the user data all the same, to show that this
           // pointer alone does not lead to a write.
           yub_team_query_all_my_teams_info_async("{\"include_invalid\":\"yes\"}", TeamListAnswer, ud);
           yub_team_query_all_my_teams_info_async(DeepNesting().c_str(), nullptr, ud);
         });
       }},
      {"yub_team_query_my_all_member_infos_async",
       [] { yub_team_query_my_all_member_infos_async(nullptr, nullptr, nullptr); },
       [] { TeamAnswersOnce([](const void* ud) { yub_team_query_my_all_member_infos_async("[", TeamListAnswer, ud); }); }},
      {"yub_team_query_team_members_async",
       [] { yub_team_query_team_members_async(nullptr, false, nullptr, nullptr, nullptr); },
       [] {
         // The team id carries SQL and the option that should be a boolean is a list. The answer
         // must still come exactly once, so neither problem may end in silence or in a second,
         // separate error answer.
         TeamAnswersOnce([](const void* ud) {
           yub_team_query_team_members_async("');DROP TABLE team_list;--", true, "{\"include_invalid\":[1]}",
                                             TeamMembersAnswer, ud);
         });
         TeamAnswersOnce([](const void* ud) {
           yub_team_query_team_members_async("-1", false, DeepNesting().c_str(), TeamMembersAnswer, ud);
         });
       }},
      {"yub_team_query_team_member_async",
       [] { yub_team_query_team_member_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         TeamAnswersOnce([](const void* ud) { yub_team_query_team_member_async("%_", "'\\", "{", TeamMemberAnswer, ud); });
       }},
      {"yub_team_query_team_member_block", [] { Free(yub_team_query_team_member_block(nullptr, nullptr)); },
       [] { Free(yub_team_query_team_member_block("18446744073709551616", "';--")); }},
      {"yub_team_query_team_info_block", [] { Free(yub_team_query_team_info_block(nullptr)); },
       [] { Free(yub_team_query_team_info_block("x' OR 1=1 --")); }},
      {"yub_team_query_team_info_async", [] { yub_team_query_team_info_async(nullptr, nullptr, nullptr, nullptr); },
       [] { TeamAnswersOnce([](const void* ud) { yub_team_query_team_info_async("%", "{", TeamInfoAnswer, ud); }); }},
      {"yub_team_query_members_invitor", [] { yub_team_query_members_invitor(nullptr, nullptr, nullptr, nullptr); },
       [] {
         // The team id is the plain "1" throughout, which leaves the list of members as the sole
         // thing wrong. That way the answer concerns the JSON argument and not the id.
         for (const char* json : kHostileJson)
           TeamAnswersOnce([json](const void* ud) { yub_team_query_members_invitor("1", json, TeamInvitorsAnswer, ud); });
         TeamAnswersOnce([](const void* ud) {
           // A list in which one element out of four, "bob", is a usable account. It tests that
           // the other elements are stepped over or refused one by one, without the wrong type of
           // the first bringing down the rest.
           yub_team_query_members_invitor("1", "[{\"a\":1},2,null,\"bob\"]", TeamInvitorsAnswer, ud);
         });
         TeamAnswersOnce([](const void* ud) {
           yub_team_query_members_invitor("1", DeepNesting().c_str(), TeamInvitorsAnswer, ud);
         });
       }},
      {"yub_team_msg_ack_read", [] { yub_team_msg_ack_read(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce([json](const void* ud) { yub_team_msg_ack_read("1", json, "{", TeamCount, ud); });
         TeamAnswersOnce([](const void* ud) {
           // The list holds an object whose fields are mistyped and then a bare number. Looking up
           // a field in the number 7 as if it were an object is the step this is meant to reach.
           yub_team_msg_ack_read("1", "[{\"team_msg_ack\":\"1\",\"server_msg_id\":-1,\"from_id\":[]},7]", nullptr,
                                 TeamCount, ud);
         });
         TeamAnswersOnce([](const void* ud) { yub_team_msg_ack_read("1", DeepNesting().c_str(), nullptr, TeamCount, ud); });
       }},
      {"yub_team_msg_query_unread_list",
       [] { yub_team_msg_query_unread_list(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce([json](const void* ud) { yub_team_msg_query_unread_list("1", json, "{", TeamCount, ud); });
         TeamAnswersOnce([](const void* ud) {
           // The message id has twenty digits: 99999999999999999999 is greater than
           // 18446744073709551615, the largest unsigned 64-bit number. Turning the text into a
           // number therefore overflows, and the call still has to give its one answer.
           yub_team_msg_query_unread_list("1", "{\"team_msg_ack\":1,\"server_msg_id\":\"99999999999999999999\"}",
                                          nullptr, TeamCount, ud);
         });
       }},
      {"yub_team_query_teams_info_by_keyword",
       [] { yub_team_query_teams_info_by_keyword(nullptr, nullptr, nullptr, nullptr); },
       [] {
         // Each keyword stands for one risk: an empty search, the two LIKE wildcards, the escape
         // character by itself and a quote that would close the SQL text.
         for (const char* keyword : {"", "%", "_", "\\", "' OR 1=1 --"})
           TeamAnswersOnce([keyword](const void* ud) {
             // Here the callback comes before the extension text. The super-team search further
             // down takes the extension first, so a call cannot be copied from one to the other
             // without swapping these arguments.
             yub_team_query_teams_info_by_keyword(keyword, TeamListAnswer, "{", ud);
           });
       }},
      {"yub_sysmsg_send_custom_notification", [] { yub_sysmsg_send_custom_notification(nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           yub_sysmsg_send_custom_notification(json, json);
         // Valid JSON with a receiver that is an object and a sender that is a quote, so the call
         // gets past parsing and has to convert the fields. The function takes no callback; the
         // row checks that it returns.
         yub_sysmsg_send_custom_notification("{\"msg_type\":103,\"to_account\":{},\"from_account\":\"'\"}", "{");
         yub_sysmsg_send_custom_notification(DeepNesting().c_str(), nullptr);
       }},
      {"yub_sysmsg_reg_custom_notification_ack_cb",
       [] { yub_sysmsg_reg_custom_notification_ack_cb(nullptr, nullptr, nullptr); },
       [] { yub_sysmsg_reg_custom_notification_ack_cb("{", Text, nullptr); }},
      {"yub_sysmsg_reg_sysmsg_cb", [] { yub_sysmsg_reg_sysmsg_cb(nullptr, nullptr, nullptr); },
       [] { yub_sysmsg_reg_sysmsg_cb("{", JsonExt, nullptr); }},
      {"yub_user_reg_special_relationship_changed_cb",
       [] { yub_user_reg_special_relationship_changed_cb(nullptr, nullptr, nullptr); },
       [] { yub_user_reg_special_relationship_changed_cb("{", UserRelationChange, nullptr); }},
      {"yub_user_set_black", [] { yub_user_set_black(nullptr, true, nullptr, nullptr, nullptr); },
       [] { yub_user_set_black("');DROP TABLE uinfo;--", false, "{", UserOpt, nullptr); }},
      {"yub_user_set_mute", [] { yub_user_set_mute(nullptr, true, nullptr, nullptr, nullptr); },
       [] { yub_user_set_mute("'", false, "[", UserOpt, nullptr); }},
      {"yub_user_get_mute_blacklist", [] { yub_user_get_mute_blacklist(nullptr, nullptr, nullptr); },
       [] { yub_user_get_mute_blacklist("{", UserResult, nullptr); }},
      {"yub_user_reg_user_name_card_changed_cb",
       [] { yub_user_reg_user_name_card_changed_cb(nullptr, nullptr, nullptr); },
       [] { yub_user_reg_user_name_card_changed_cb("{", UserCards, nullptr); }},
      {"yub_user_get_user_name_card", [] { yub_user_get_user_name_card(nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           yub_user_get_user_name_card(json, "{", UserCards, nullptr);
         yub_user_get_user_name_card(DeepNesting().c_str(), nullptr, UserCards, nullptr);
         // After C++ unescaping the JSON is a list of a text made of a quote, the LIKE wildcards
         // and a backslash, then a number, then an object. The first element is a legal account as
         // far as JSON goes and must be treated as a value, while the other two have the wrong
         // type.
         yub_user_get_user_name_card("[\"'%_\\\\\", 1, {}]", nullptr, UserCards, nullptr);
       }},
      {"yub_user_get_user_name_card_online",
       [] { yub_user_get_user_name_card_online(nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           yub_user_get_user_name_card_online(json, "{", UserCards, nullptr);
       }},
      {"yub_user_update_my_user_name_card",
       [] { yub_user_update_my_user_name_card(nullptr, nullptr, nullptr, nullptr); },
       [] {
         // Tries every shared text as the whole profile. The call after the loop is an object with
         // a gender that is text and a name that is an object, so the fields are read one by one
         // and fail on their types.
         for (const char* json : kHostileJson)
           yub_user_update_my_user_name_card(json, "{", UserUpdate, nullptr);
         yub_user_update_my_user_name_card("{\"gender\":\"x\",\"name\":{}}", nullptr, UserUpdate, nullptr);
       }},
      {"yub_user_query_by_keyword", [] { yub_user_query_by_keyword(nullptr, nullptr, nullptr, nullptr); },
       [] { yub_user_query_by_keyword("%' OR 1=1;--\\_", "{", UserCards, nullptr); }},
      {"yub_user_update_push_token", [] { yub_user_update_push_token(nullptr, nullptr, 0); },
       [] { yub_user_update_push_token("{", "'", 1); }},
      {"yub_robot_reg_changed_callback", [] { yub_robot_reg_changed_callback(nullptr, nullptr, nullptr); },
       [] { yub_robot_reg_changed_callback("{", RobotChange, nullptr); }},
      {"yub_robot_query_all_robots_block", [] { Free(yub_robot_query_all_robots_block(nullptr)); },
       [] { Free(yub_robot_query_all_robots_block("{")); }},
      {"yub_robot_query_robot_by_accid_block", [] { Free(yub_robot_query_robot_by_accid_block(nullptr, nullptr)); },
       [] { Free(yub_robot_query_robot_by_accid_block("'", "{")); }},
      {"yub_robot_get_robots_async", [] { yub_robot_get_robots_async(0, nullptr, nullptr, nullptr); },
       [] { yub_robot_get_robots_async(-1, "{", RobotQuery, nullptr); }},
      {"yub_client_reg_sync_multiport_push_config_cb",
       [] { yub_client_reg_sync_multiport_push_config_cb(nullptr, nullptr, nullptr); },
       [] { yub_client_reg_sync_multiport_push_config_cb("{", PushConfig, nullptr); }},
      {"yub_client_set_multiport_push_config",
       [] { yub_client_set_multiport_push_config(nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           yub_client_set_multiport_push_config(json, "{", PushConfig, nullptr);
         // The switch is the text "1" and not a number, a likely slip on the host's side, and the
         // time field is a list. The callback is passed so that the refusal can be reported.
         yub_client_set_multiport_push_config("{\"switch_open\":\"1\",\"fromh\":[]}", nullptr, PushConfig,
                                              nullptr);
       }},
      {"yub_client_get_multiport_push_config",
       [] { yub_client_get_multiport_push_config(nullptr, nullptr, nullptr); },
       [] { yub_client_get_multiport_push_config("{", PushConfig, nullptr); }},
      // Recent sessions, system messages, server-side sessions: before login
      // there is no store or service, and every call still answers.
      {"yub_session_reg_change_cb", [] { yub_session_reg_change_cb(nullptr, nullptr, nullptr); },
       [] {
         // The callback is set and then cleared, which tries both the storing and the removal
         // path. Clearing it also keeps session changes caused later on this start from being
         // reported to this row's function.
         yub_session_reg_change_cb("{", SessionChange, nullptr);
         yub_session_reg_change_cb(nullptr, nullptr, nullptr);
       }},
      {"yub_session_reg_badge_count_cb", [] { yub_session_reg_badge_count_cb(nullptr, nullptr, nullptr); },
       [] {
         yub_session_reg_badge_count_cb("{", SessionBadge, nullptr);
         yub_session_reg_badge_count_cb(nullptr, nullptr, nullptr);
       }},
      {"yub_session_query_last_few_session_async",
       [] { yub_session_query_last_few_session_async(0, nullptr, nullptr, nullptr); },
       [] { yub_session_query_last_few_session_async(-1, DeepNesting().c_str(), SessionList, nullptr); }},
      {"yub_session_query_all_recent_session_async",
       [] { yub_session_query_all_recent_session_async(nullptr, nullptr, nullptr); },
       [] { yub_session_query_all_recent_session_async("{", SessionList, nullptr); }},
      {"yub_session_query_all_recent_session_with_last_msg_excluded_type_async",
       [] { yub_session_query_all_recent_session_with_last_msg_excluded_type_async(nullptr, nullptr, 0, nullptr); },
       [] { yub_session_query_all_recent_session_with_last_msg_excluded_type_async("{", SessionList, -7, nullptr); }},
      {"yub_session_delete_recent_session_async",
       [] { yub_session_delete_recent_session_async(0, nullptr, nullptr, nullptr, nullptr); },
       [] { yub_session_delete_recent_session_async(99, "');DROP TABLE sessiondata;--#0", "{", SessionChange, nullptr); }},
      {"yub_session_delete_all_recent_session_async",
       [] { yub_session_delete_all_recent_session_async(nullptr, nullptr, nullptr); },
       [] { yub_session_delete_all_recent_session_async("{", SessionChange, nullptr); }},
      {"yub_session_set_unread_count_zero_async",
       [] { yub_session_set_unread_count_zero_async(0, nullptr, nullptr, nullptr, nullptr); },
       [] { yub_session_set_unread_count_zero_async(-1, "a#b'", "{", SessionChange, nullptr); }},
      {"yub_session_set_top", [] { yub_session_set_top(0, nullptr, false, nullptr, nullptr, nullptr); },
       [] { yub_session_set_top(5, "%_\\", true, "{", SessionChange, nullptr); }},
      {"yub_session_set_extend_data",
       [] { yub_session_set_extend_data(0, nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         // The first text is 4097 plain characters, so nothing but its length is unusual; the
         // second is short and full of SQL. Splitting the two shows which property made a failing
         // call fail.
         yub_session_set_extend_data(0, "x", std::string(4097, 'e').c_str(), "{", SessionChange, nullptr);
         yub_session_set_extend_data(0, "x", "');DROP TABLE sessiondata;--", "{", SessionChange, nullptr);
       }},
      {"yub_session_reset_all_unread_count_async",
       [] { yub_session_reset_all_unread_count_async(nullptr, nullptr, nullptr); },
       [] { yub_session_reset_all_unread_count_async("{", SessionChange, nullptr); }},
      {"yub_session_query_sessiondata_by_id_async",
       [] { yub_session_query_sessiondata_by_id_async(0, nullptr, nullptr, nullptr, nullptr); },
       [] { yub_session_query_sessiondata_by_id_async(1, "'", "{", HistoryText, nullptr); }},
      {"yub_sysmsg_query_msg_async", [] { yub_sysmsg_query_msg_async(0, 0, nullptr, nullptr, nullptr); },
       [] { yub_sysmsg_query_msg_async(-5, INT64_MIN, "{", SessionList, nullptr); }},
      {"yub_sysmsg_query_unread_count", [] { yub_sysmsg_query_unread_count(nullptr, nullptr, nullptr); },
       [] { yub_sysmsg_query_unread_count("{", SysmsgOpt, nullptr); }},
      {"yub_sysmsg_set_status_async", [] { yub_sysmsg_set_status_async(0, 0, nullptr, nullptr, nullptr); },
       [] { yub_sysmsg_set_status_async(-1, -9, "{", SysmsgOptEx, nullptr); }},
      {"yub_sysmsg_read_all_async", [] { yub_sysmsg_read_all_async(nullptr, nullptr, nullptr); },
       [] { yub_sysmsg_read_all_async("{", SysmsgOpt, nullptr); }},
      {"yub_sysmsg_delete_async", [] { yub_sysmsg_delete_async(0, nullptr, nullptr, nullptr); },
       [] { yub_sysmsg_delete_async(INT64_MAX, "{", SysmsgOptEx, nullptr); }},
      {"yub_sysmsg_delete_all_async", [] { yub_sysmsg_delete_all_async(nullptr, nullptr, nullptr); },
       [] { yub_sysmsg_delete_all_async("{", SysmsgOpt, nullptr); }},
      {"yub_sysmsg_set_logs_status_by_type_async",
       [] { yub_sysmsg_set_logs_status_by_type_async(0, 0, nullptr, nullptr, nullptr); },
       [] { yub_sysmsg_set_logs_status_by_type_async(-1, 3, "{", SysmsgOpt, nullptr); }},
      {"yub_sysmsg_delete_logs_by_type_async",
       [] { yub_sysmsg_delete_logs_by_type_async(0, nullptr, nullptr, nullptr); },
       [] { yub_sysmsg_delete_logs_by_type_async(1000, "{", SysmsgOpt, nullptr); }},
      {"yub_session_online_service_query_session_list",
       [] { yub_session_online_service_query_session_list(0, 0, false, 0, nullptr, nullptr); },
       [] { yub_session_online_service_query_session_list(UINT64_MAX, 0, true, -1, HistoryText, nullptr); }},
      {"yub_session_online_service_query_session",
       [] { yub_session_online_service_query_session(0, nullptr, nullptr, nullptr); },
       [] { yub_session_online_service_query_session(7, "a|b|c", HistoryText, nullptr); }},
      {"yub_session_online_service_update_session",
       [] { yub_session_online_service_update_session(0, nullptr, nullptr, nullptr, nullptr); },
       [] { yub_session_online_service_update_session(5, "|", DeepNesting().c_str(), Code, nullptr); }},
      {"yub_session_online_service_delete_session",
       [] { yub_session_online_service_delete_session(nullptr, nullptr, nullptr); },
       [] {
         // The argument should be a list of sessions to delete. The texts try a broken one, a
         // wrong root, and lists whose elements are a number, an object with a mistyped field,
         // null and another list. An element that cannot be read must not turn into a request to
         // delete something else.
         for (const char* json : {"{", "{}", "[1]", "[{\"delete_session_type\":\"x\"}]", "[null]", "[[]]"})
           yub_session_online_service_delete_session(json, Code, nullptr);
         yub_session_online_service_delete_session(DeepNesting().c_str(), Code, nullptr);
       }},
      {"yub_session_online_service_reg_session_changed",
       [] { yub_session_online_service_reg_session_changed(nullptr, nullptr); },
       [] {
         yub_session_online_service_reg_session_changed(Text, nullptr);
         yub_session_online_service_reg_session_changed(nullptr, nullptr);
       }},
      {"yub_signaling_reg_online_notify_cb", [] { yub_signaling_reg_online_notify_cb(nullptr, nullptr); },
       [] {
         // Set and then cleared, like the other registrations. The signalling ones take just the
         // callback and the user data, with no extension text in front.
         yub_signaling_reg_online_notify_cb(SignalNotice, nullptr);
         yub_signaling_reg_online_notify_cb(nullptr, nullptr);
       }},
      {"yub_signaling_reg_mutil_client_sync_notify_cb",
       [] { yub_signaling_reg_mutil_client_sync_notify_cb(nullptr, nullptr); },
       [] {
         // The odd spelling belongs to the exported name, so it has to stay the same in the row's
         // name and in the calls. Correcting it in the string alone would make the row fail as not
         // exported.
         yub_signaling_reg_mutil_client_sync_notify_cb(SignalNotice, nullptr);
         yub_signaling_reg_mutil_client_sync_notify_cb(nullptr, nullptr);
       }},
      {"yub_signaling_reg_offline_notify_cb", [] { yub_signaling_reg_offline_notify_cb(nullptr, nullptr); },
       [] {
         // Offline notices arrive as an array of pointers with a count, where online ones arrive
         // as a single pointer, hence the different callback.
         yub_signaling_reg_offline_notify_cb(SignalNotices, nullptr);
         yub_signaling_reg_offline_notify_cb(nullptr, nullptr);
       }},
      {"yub_signaling_reg_channels_sync_cb", [] { yub_signaling_reg_channels_sync_cb(nullptr, nullptr); },
       [] {
         yub_signaling_reg_channels_sync_cb(SignalChannels, nullptr);
         yub_signaling_reg_channels_sync_cb(nullptr, nullptr);
       }},
      {"yub_signaling_reg_members_sync_cb", [] { yub_signaling_reg_members_sync_cb(nullptr, nullptr); },
       [] {
         yub_signaling_reg_members_sync_cb(SignalChannel, nullptr);
         yub_signaling_reg_members_sync_cb(nullptr, nullptr);
       }},
      {"yub_signaling_create", [] { yub_signaling_create(nullptr, nullptr, nullptr); },
       [] {
         // The structure stores the bare pointer, so the nested text needs a named string that
         // lives until the call is over. Writing DeepNesting().c_str() inside the braces would
         // leave the pointer dangling by the next statement.
         const std::string deep = DeepNesting();
         // The members are filled by position, here and in the signalling rows below, so a field
         // added in the middle of the library's structure would shift these values. Passing a
         // non-null structure with null texts inside also tests a different case from with_nulls,
         // where the structure itself is null.
         const YUBSignalingCreateParam param{INT32_MIN, nullptr, deep.c_str()};
         yub_signaling_create(&param, SignalOpt, nullptr);
       }},
      {"yub_signaling_close", [] { yub_signaling_close(nullptr, nullptr, nullptr); },
       [] {
         const YUBSignalingCloseParam param{"../../etc", nullptr, true};
         yub_signaling_close(&param, SignalOpt, nullptr);
       }},
      {"yub_signaling_join", [] { yub_signaling_join(nullptr, nullptr, nullptr); },
       [] {
         // No channel id, a truncated extension and the largest unsigned 64-bit number as an id.
         // Converted to a signed type, UINT64_MAX becomes -1, so a check made after such a
         // conversion would see a different value.
         const YUBSignalingJoinParam param{nullptr, "{", UINT64_MAX, true};
         yub_signaling_join(&param, SignalOpt, nullptr);
       }},
      {"yub_signaling_leave", [] { yub_signaling_leave(nullptr, nullptr, nullptr); },
       [] {
         const YUBSignalingLeaveParam param{"", nullptr, false};
         yub_signaling_leave(&param, SignalOpt, nullptr);
       }},
      {"yub_signaling_query_channel_info", [] { yub_signaling_query_channel_info(nullptr, nullptr, nullptr); },
       [] {
         const YUBSignalingQueryInfoParam param{"%' OR 1=1 --"};
         yub_signaling_query_channel_info(&param, SignalOpt, nullptr);
       }},
      {"yub_signaling_call", [] { yub_signaling_call(nullptr, nullptr, nullptr); },
       [] {
         // Nearly every text is null and both the offline flag and the push part are switched on,
         // so the code that builds the push section has to run with nothing to put in it. The
         // inner braces fill the nested push structure.
         const YUBSignalingCallParam param{-1,      nullptr, nullptr, UINT64_MAX, nullptr,
                                           nullptr, "[[",    true,    {true, nullptr, nullptr, nullptr, true}};
         yub_signaling_call(&param, SignalOpt, nullptr);
       }},
      {"yub_signaling_invite", [] { yub_signaling_invite(nullptr, nullptr, nullptr); },
       [] {
         const YUBSignalingInviteParam param{nullptr, nullptr, nullptr, nullptr, true,
                                             {true, nullptr, "\xff\xfe", nullptr, true}};
         yub_signaling_invite(&param, SignalOpt, nullptr);
       }},
      {"yub_signaling_cancel_invite", [] { yub_signaling_cancel_invite(nullptr, nullptr, nullptr); },
       [] {
         const YUBSignalingCancelInviteParam param{nullptr, "", nullptr, "{", false};
         yub_signaling_cancel_invite(&param, SignalOpt, nullptr);
       }},
      {"yub_signaling_reject", [] { yub_signaling_reject(nullptr, nullptr, nullptr); },
       [] {
         const YUBSignalingRejectParam param{"c", nullptr, nullptr, nullptr, true};
         yub_signaling_reject(&param, SignalOpt, nullptr);
       }},
      {"yub_signaling_accept", [] { yub_signaling_accept(nullptr, nullptr, nullptr); },
       [] {
         // Two flags are set and an id of UINT64_MAX is given while all the texts are null.
         // Joining as part of accepting needs more fields than a plain accept, so that branch
         // meets the missing values too.
         const YUBSignalingAcceptParam param{nullptr, nullptr, nullptr, nullptr, true, true, UINT64_MAX, nullptr};
         yub_signaling_accept(&param, SignalOpt, nullptr);
       }},
      {"yub_signaling_control", [] { yub_signaling_control(nullptr, nullptr, nullptr); },
       [] {
         const std::string deep = DeepNesting();
         const YUBSignalingControlParam param{nullptr, nullptr, deep.c_str()};
         yub_signaling_control(&param, SignalOpt, nullptr);
       }},
      {"yub_reg_received_http_msg_cb", [] { yub_reg_received_http_msg_cb(nullptr, nullptr, nullptr); },
       [] {
         // The callback comes first in this registration and the extension second, the reverse of
         // the yub_client and yub_talk registrations. The second call clears it again.
         yub_reg_received_http_msg_cb(ProxyMessage, "{", nullptr);
         yub_reg_received_http_msg_cb(nullptr, nullptr, nullptr);
       }},
      {"yub_pass_through_proxy_send_http_request",
       [] { yub_pass_through_proxy_send_http_request(nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         // One string serves as both the path and the body, so it is built once and kept in a
         // variable. The header text consists of line breaks alone: CR LF CR LF ends an HTTP
         // header block, so copied raw into a request it would cut the headers short.
         const std::string deep = DeepNesting();
         yub_pass_through_proxy_send_http_request("../../etc", deep.c_str(), INT32_MIN, "\r\n\r\n", deep.c_str(),
                                                  "{", ProxyAnswer, nullptr);
       }},
      // Team operations: without a team service every call is answered once,
      // before it returns (10414, 414 or 20001).
      {"yub_team_create_team_async",
       [] { yub_team_create_team_async(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         // The same bad text is used for the team's properties and for the list of members, so it
         // does not matter which is parsed first. Answering once per argument would be two answers
         // and fail the count.
         for (const char* json : kHostileJson)
           TeamAnswersOnce([json](const void* ud) { yub_team_create_team_async(json, json, "'", "{", TeamCount, ud); });
         TeamAnswersOnce([](const void* ud) {
           yub_team_create_team_async(DeepNesting().c_str(), DeepNesting().c_str(), nullptr, nullptr, TeamCount, ud);
         });
         TeamAnswersOnce([](const void* ud) {
           // The properties are fine here and the members are not: a list holding a list and an
           // object. This reaches the member check, which a call with broken properties might
           // never get to.
           yub_team_create_team_async("{\"type\":1}", "[[1],{}]", nullptr, nullptr, TeamCount, ud);
         });
       }},
      {"yub_team_invite_async", [] { yub_team_invite_async(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce([json](const void* ud) { yub_team_invite_async("1", json, json, "{", TeamCount, ud); });
       }},
      {"yub_team_invite_async2",
       [] { yub_team_invite_async2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         TeamAnswersOnce([](const void* ud) {
           yub_team_invite_async2("1", DeepNesting().c_str(), "", "'", "{", TeamCount, ud);
         });
       }},
      {"yub_team_kick_async", [] { yub_team_kick_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce([json](const void* ud) { yub_team_kick_async("1", json, "{", TeamCount, ud); });
       }},
      {"yub_team_leave_async", [] { yub_team_leave_async(nullptr, nullptr, nullptr, nullptr); },
       [] { TeamAnswersOnce([](const void* ud) { yub_team_leave_async("'", "{", TeamCount, ud); }); }},
      {"yub_team_dismiss_async", [] { yub_team_dismiss_async(nullptr, nullptr, nullptr, nullptr); },
       [] { TeamAnswersOnce([](const void* ud) { yub_team_dismiss_async("", "{", TeamCount, ud); }); }},
      {"yub_team_update_team_info_async",
       [] { yub_team_update_team_info_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce([json](const void* ud) { yub_team_update_team_info_async("1", json, "{", TeamCount, ud); });
         TeamAnswersOnce([](const void* ud) {
           // Parses as an object, but a field that should be a number is text and the name is an
           // object. Without a team service the answer comes early, and it must still be a single
           // one.
           yub_team_update_team_info_async("1", "{\"join_mode\":\"x\",\"name\":{}}", nullptr, TeamCount, ud);
         });
       }},
      {"yub_team_apply_join_async", [] { yub_team_apply_join_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] { TeamAnswersOnce([](const void* ud) { yub_team_apply_join_async("1", "'", "{", TeamCount, ud); }); }},
      {"yub_team_pass_join_apply_async",
       [] { yub_team_pass_join_apply_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] { TeamAnswersOnce([](const void* ud) { yub_team_pass_join_apply_async("1", "", "{", TeamCount, ud); }); }},
      {"yub_team_reject_join_apply_async",
       [] { yub_team_reject_join_apply_async(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         TeamAnswersOnce([](const void* ud) { yub_team_reject_join_apply_async("1", "a", "'", "{", TeamCount, ud); });
       }},
      {"yub_team_add_managers_async",
       [] { yub_team_add_managers_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce([json](const void* ud) { yub_team_add_managers_async("1", json, "{", TeamCount, ud); });
       }},
      {"yub_team_remove_managers_async",
       [] { yub_team_remove_managers_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce([json](const void* ud) { yub_team_remove_managers_async("1", json, "{", TeamCount, ud); });
       }},
      {"yub_team_transfer_team_async",
       [] { yub_team_transfer_team_async(nullptr, nullptr, false, nullptr, nullptr, nullptr); },
       [] {
         TeamAnswersOnce([](const void* ud) { yub_team_transfer_team_async("1", "'", true, "{", TeamCount, ud); });
       }},
      {"yub_team_update_my_property_async",
       [] { yub_team_update_my_property_async(nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce([json](const void* ud) { yub_team_update_my_property_async(json, "{", TeamCount, ud); });
         TeamAnswersOnce([](const void* ud) {
           // The team id is a list and the bit field is 1e300, which no integer can hold.
           // Converting a floating-point value outside the target's range is undefined in C++, so
           // such a number has to be checked before it is converted.
           yub_team_update_my_property_async("{\"tid\":[],\"bits\":1e300}", nullptr, TeamCount, ud);
         });
       }},
      {"yub_team_update_other_nick_async",
       [] { yub_team_update_other_nick_async(nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce([json](const void* ud) { yub_team_update_other_nick_async(json, "{", TeamCount, ud); });
       }},
      {"yub_team_accept_invitation_async",
       [] { yub_team_accept_invitation_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] { TeamAnswersOnce([](const void* ud) { yub_team_accept_invitation_async("1", "'", "{", TeamCount, ud); }); }},
      {"yub_team_reject_invitation_async",
       [] { yub_team_reject_invitation_async(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         TeamAnswersOnce([](const void* ud) { yub_team_reject_invitation_async("1", "'", "", "{", TeamCount, ud); });
       }},
      {"yub_team_query_team_info_online_async",
       [] { yub_team_query_team_info_online_async(nullptr, nullptr, nullptr, nullptr); },
       [] { TeamAnswersOnce([](const void* ud) { yub_team_query_team_info_online_async("'", "{", TeamCount, ud); }); }},
      {"yub_team_mute_member_async",
       [] { yub_team_mute_member_async(nullptr, nullptr, false, nullptr, nullptr, nullptr); },
       [] { TeamAnswersOnce([](const void* ud) { yub_team_mute_member_async("1", "'", true, "{", TeamCount, ud); }); }},
      {"yub_team_mute_async", [] { yub_team_mute_async(nullptr, false, nullptr, nullptr, nullptr); },
       [] { TeamAnswersOnce([](const void* ud) { yub_team_mute_async("1", true, "{", TeamCount, ud); }); }},
      {"yub_team_query_mute_list_online_async",
       [] { yub_team_query_mute_list_online_async(nullptr, nullptr, nullptr, nullptr); },
       [] {
         // Once with an empty team id and once with a plausible one, so both the argument check
         // and the check for the service get their turn. Each must give its one answer.
         TeamAnswersOnce([](const void* ud) { yub_team_query_mute_list_online_async("", "{", MuteListCount, ud); });
         TeamAnswersOnce([](const void* ud) { yub_team_query_mute_list_online_async("1", "{", MuteListCount, ud); });
       }},
      // Super-team functions: without a super-team service every call is
      // answered once, before it returns.
      {"yub_super_team_reg_team_event_cb", [] { yub_super_team_reg_team_event_cb(nullptr, nullptr, nullptr); },
       [] {
         yub_super_team_reg_team_event_cb("{", TeamEvent, nullptr);
         yub_super_team_reg_team_event_cb(nullptr, nullptr, nullptr);
       }},
      {"yub_super_team_invite_async",
       [] { yub_super_team_invite_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce([json](const void* ud) { yub_super_team_invite_async("1", json, "{", TeamCount, ud); });
       }},
      {"yub_super_team_invite_async2",
       [] { yub_super_team_invite_async2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         // The text is held in a variable because the lambda captures it by reference. That works
         // since TeamAnswersOnce calls the lambda at once and waits before returning, while the
         // string is still in scope.
         const std::string long_text(5001, 'x');
         TeamAnswersOnce([&long_text](const void* ud) {
           yub_super_team_invite_async2("1", "[\"a\"]", long_text.c_str(), "'", "{", TeamCount, ud);
         });
         // The super-team version of the deep-nesting case. The temporary string dies as soon as
         // the call returns, so anything the library wanted to keep would have to be copied by
         // then.
         TeamAnswersOnce([](const void* ud) {
           yub_super_team_invite_async2("1", DeepNesting().c_str(), "", "'", "{", TeamCount, ud);
         });
       }},
      {"yub_super_team_kick_async", [] { yub_super_team_kick_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce([json](const void* ud) { yub_super_team_kick_async("1", json, "{", TeamCount, ud); });
       }},
      {"yub_super_team_leave_async", [] { yub_super_team_leave_async(nullptr, nullptr, nullptr, nullptr); },
       [] { TeamAnswersOnce([](const void* ud) { yub_super_team_leave_async("'", "{", TeamCount, ud); }); }},
      {"yub_super_team_update_team_info_async",
       [] { yub_super_team_update_team_info_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce(
               [json](const void* ud) { yub_super_team_update_team_info_async("1", json, "{", TeamCount, ud); });
         TeamAnswersOnce([](const void* ud) {
           // A small well-formed object, in contrast to the loop above. It makes sure that the
           // single answer is not just a by-product of rejecting the JSON.
           yub_super_team_update_team_info_async("1", "{\"mute_type\":1}", nullptr, TeamCount, ud);
         });
       }},
      {"yub_super_team_update_my_property_async",
       [] { yub_super_team_update_my_property_async(nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce(
               [json](const void* ud) { yub_super_team_update_my_property_async(json, "{", TeamCount, ud); });
       }},
      {"yub_super_team_apply_join_async",
       [] { yub_super_team_apply_join_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         const std::string long_text(5001, 'x');
         TeamAnswersOnce([&long_text](const void* ud) {
           yub_super_team_apply_join_async("1", long_text.c_str(), "{", TeamCount, ud);
         });
       }},
      {"yub_super_team_pass_join_apply_async",
       [] { yub_super_team_pass_join_apply_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] { TeamAnswersOnce([](const void* ud) { yub_super_team_pass_join_apply_async("1", "", "{", TeamCount, ud); }); }},
      {"yub_super_team_reject_join_apply_async",
       [] { yub_super_team_reject_join_apply_async(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         // 5001 quotes, where the neighbouring rows use 5001 plain letters. This joins the two
         // risks of length and quoting: if each quote were doubled for SQL, the text would grow to
         // 10002 characters.
         const std::string long_text(5001, '\'');
         TeamAnswersOnce([&long_text](const void* ud) {
           yub_super_team_reject_join_apply_async("1", "a", long_text.c_str(), "{", TeamCount, ud);
         });
       }},
      {"yub_super_team_add_managers_async",
       [] { yub_super_team_add_managers_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce([json](const void* ud) { yub_super_team_add_managers_async("1", json, "{", TeamCount, ud); });
       }},
      {"yub_super_team_remove_managers_async",
       [] { yub_super_team_remove_managers_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce(
               [json](const void* ud) { yub_super_team_remove_managers_async("1", json, "{", TeamCount, ud); });
       }},
      {"yub_super_team_transfer_team_async",
       [] { yub_super_team_transfer_team_async(nullptr, nullptr, false, nullptr, nullptr, nullptr); },
       [] {
         TeamAnswersOnce(
             [](const void* ud) { yub_super_team_transfer_team_async("1", "'", true, "{", TeamCount, ud); });
       }},
      {"yub_super_team_update_other_nick_async",
       [] { yub_super_team_update_other_nick_async(nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce(
               [json](const void* ud) { yub_super_team_update_other_nick_async(json, "{", TeamCount, ud); });
         TeamAnswersOnce([](const void* ud) {
           // Both fields have the right type, but the object does not say which member is meant.
           // Parsing succeeds, so a missing field has to lead to the one answer as surely as a
           // broken text does.
           yub_super_team_update_other_nick_async("{\"tid\":\"1\",\"nick\":\"n\"}", nullptr, TeamCount, ud);
         });
       }},
      {"yub_super_team_accept_invitation_async",
       [] { yub_super_team_accept_invitation_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         TeamAnswersOnce([](const void* ud) { yub_super_team_accept_invitation_async("1", "'", "{", TeamCount, ud); });
       }},
      {"yub_super_team_reject_invitation_async",
       [] { yub_super_team_reject_invitation_async(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         const std::string long_text(5001, 'x');
         TeamAnswersOnce([&long_text](const void* ud) {
           yub_super_team_reject_invitation_async("1", "'", long_text.c_str(), "{", TeamCount, ud);
         });
       }},
      {"yub_super_team_mute_member_async",
       [] { yub_super_team_mute_member_async(nullptr, nullptr, false, nullptr, nullptr, nullptr); },
       [] {
         TeamAnswersOnce([](const void* ud) { yub_super_team_mute_member_async("1", "'", true, "{", TeamCount, ud); });
       }},
      {"yub_super_team_mute_async", [] { yub_super_team_mute_async(nullptr, false, nullptr, nullptr, nullptr); },
       [] { TeamAnswersOnce([](const void* ud) { yub_super_team_mute_async("1", true, "{", TeamCount, ud); }); }},
      {"yub_super_team_query_team_info_online_async",
       [] { yub_super_team_query_team_info_online_async(nullptr, nullptr, nullptr, nullptr); },
       [] {
         TeamAnswersOnce([](const void* ud) { yub_super_team_query_team_info_online_async("'", "{", TeamCount, ud); });
       }},
      {"yub_super_team_query_all_my_teams_async",
       [] { yub_super_team_query_all_my_teams_async(nullptr, nullptr, nullptr); },
       [] {
         TeamAnswersOnce([](const void* ud) { yub_super_team_query_all_my_teams_async("{", TeamListAnswer, ud); });
       }},
      {"yub_super_team_query_all_my_teams_info_async",
       [] { yub_super_team_query_all_my_teams_info_async(nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           TeamAnswersOnce(
               [json](const void* ud) { yub_super_team_query_all_my_teams_info_async(json, TeamListAnswer, ud); });
         TeamAnswersOnce([](const void* ud) {
           yub_super_team_query_all_my_teams_info_async(DeepNesting().c_str(), TeamListAnswer, ud);
         });
       }},
      {"yub_super_team_query_teams_info_by_keyword_async",
       [] { yub_super_team_query_teams_info_by_keyword_async(nullptr, nullptr, nullptr, nullptr); },
       [] {
         for (const char* keyword : {"", "%", "_", "'); DROP TABLE team_info; --"})
           TeamAnswersOnce([keyword](const void* ud) {
             // The extension text comes before the callback here, unlike in the team search, where
             // the callback is second.
             yub_super_team_query_teams_info_by_keyword_async(keyword, "{", TeamListAnswer, ud);
           });
       }},
      {"yub_super_team_query_my_all_member_infos_async",
       [] { yub_super_team_query_my_all_member_infos_async(nullptr, nullptr, nullptr); },
       [] {
         TeamAnswersOnce(
             [](const void* ud) { yub_super_team_query_my_all_member_infos_async("[", TeamListAnswer, ud); });
       }},
      {"yub_super_team_query_team_members_async",
       [] { yub_super_team_query_team_members_async(nullptr, false, nullptr, nullptr, nullptr); },
       [] {
         TeamAnswersOnce([](const void* ud) {
           // The id carries SQL and all four options have the wrong type or range, 1e300 as a
           // count among them. Every option is read on its own, so one object tries several
           // conversions in a single call.
           yub_super_team_query_team_members_async(
               "');DROP TABLE team_user;--", true,
               "{\"include_invalid\":[1],\"anchor_join_time\":\"x\",\"max_count\":1e300,\"anchor_accid\":{}}",
               SuperTeamMembersAnswer, ud);
         });
         TeamAnswersOnce([](const void* ud) {
           yub_super_team_query_team_members_async("-1", false, DeepNesting().c_str(), SuperTeamMembersAnswer, ud);
         });
       }},
      {"yub_super_team_query_team_member_async",
       [] { yub_super_team_query_team_member_async(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         TeamAnswersOnce(
             [](const void* ud) { yub_super_team_query_team_member_async("%_", "'\\", "{", TeamMemberAnswer, ud); });
       }},
      {"yub_super_team_query_team_member_block", [] { Free(yub_super_team_query_team_member_block(nullptr, nullptr)); },
       [] { Free(yub_super_team_query_team_member_block("18446744073709551616", "';--")); }},
      {"yub_super_team_query_team_info_block", [] { Free(yub_super_team_query_team_info_block(nullptr)); },
       [] { Free(yub_super_team_query_team_info_block("x' OR 1=1 --")); }},
      {"yub_super_team_query_team_info_async",
       [] { yub_super_team_query_team_info_async(nullptr, nullptr, nullptr, nullptr); },
       [] {
         TeamAnswersOnce([](const void* ud) { yub_super_team_query_team_info_async("%", "{", TeamInfoAnswer, ud); });
       }},
      {"yub_plugin_chatroom_request_enter_async",
       [] { yub_plugin_chatroom_request_enter_async(0, nullptr, nullptr, nullptr); },
       [] {
         // The lowest room number goes with a deeply nested text and -1 with a truncated one.
         // EnterData ignores its input, so an answer coming after the row has ended does no harm.
         yub_plugin_chatroom_request_enter_async(INT64_MIN, DeepNesting().c_str(), EnterData, nullptr);
         yub_plugin_chatroom_request_enter_async(-1, "{", EnterData, nullptr);
       }},
      {"yub_ulk_init_config", [] { yub_ulk_init_config(nullptr, nullptr, nullptr, nullptr); },
       [] {
         const std::string deep = DeepNesting();
         yub_ulk_init_config(deep.c_str(), UlkInit, "{", nullptr);
         // A raw literal, so the quotes need no escaping. The list holds an object whose name is
         // an object and whose survival time is 1e300, followed by the bare number 7, which has no
         // fields to read.
         yub_ulk_init_config(R"([{"yub_ulk_tag_name":{},"yub_ulk_tag_survival_time":1e300},7])", UlkInit, nullptr,
                             nullptr);
       }},
      {"yub_ulk_reg_download_cb", [] { yub_ulk_reg_download_cb(nullptr, nullptr); },
       [] {
         // Download and upload callbacks are registered in separate rows, and both are cleared
         // again, so a transfer event that comes up later finds no function from here.
         yub_ulk_reg_download_cb(UlkDownload, nullptr);
         yub_ulk_reg_download_cb(nullptr, nullptr);
       }},
      {"yub_ulk_reg_upload_cb", [] { yub_ulk_reg_upload_cb(nullptr, nullptr); },
       [] {
         yub_ulk_reg_upload_cb(UlkUpload, nullptr);
         yub_ulk_reg_upload_cb(nullptr, nullptr);
       }},
      {"yub_ulk_download_media", [] { yub_ulk_download_media(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         // In a raw literal the backslashes stay as they are, so the attachment is a JSON string
         // that itself contains JSON. The line break between two members is plain JSON white
         // space. The address uses the file scheme: a downloader that honoured it would copy a
         // local file instead of fetching one.
         yub_ulk_download_media(R"({"msg_type":6,"msg_attach":"{\"url\":\"file:///etc/passwd\",\"md5\":\"../../x\"}",
             "local_res_path":""})", UlkDownload, nullptr, Progress, nullptr);
         yub_ulk_download_media(DeepNesting().c_str(), UlkDownload, nullptr, nullptr, nullptr);
       }},
      {"yub_ulk_download_media_ex",
       [] {
         // Ten nulls, because the extended form takes a message, an extension and four pairs of
         // callback and user data.
         yub_ulk_download_media_ex(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
       },
       [] {
         yub_ulk_download_media_ex(R"({"msg_type":"1","msg_attach":"{\"url\":\"ftp://x/../..\"}"})", "{",
                                   UlkDownload, nullptr, Progress, nullptr, UlkSpeed, nullptr, Progress, nullptr);
       }},
      {"yub_ulk_stop_download_media", [] { yub_ulk_stop_download_media(nullptr); },
       [] { yub_ulk_stop_download_media(R"({"res_id":{},"client_msg_id":[1]})"); }},
      {"yub_ulk_upload", [] { yub_ulk_upload(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] { yub_ulk_upload("/nonexistent/../../etc/passwd", UlkUpload, nullptr, Progress, nullptr); }},
      {"yub_ulk_upload2", [] { yub_ulk_upload2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] { yub_ulk_upload2("", "%' OR 1=1 --", UlkUpload, nullptr, Progress, nullptr); }},
      {"yub_ulk_upload_ex",
       [] { yub_ulk_upload_ex(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         // The file name is relative and the working folder is the empty "cwd" made in SetUp, so
         // "missing" cannot name a real file. The options are an object with wrong types here and
         // a list in the next call.
         yub_ulk_upload_ex("missing", R"({"task_id":{},"continue_trans":"yes","upload_type":1e300})", UlkUpload,
                           nullptr, Progress, nullptr, UlkSpeed, nullptr, Progress, nullptr);
         yub_ulk_upload_ex("missing", "[1,2]", UlkUpload, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr);
       }},
      {"yub_ulk_upload_ex2",
       [] {
         yub_ulk_upload_ex2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr);
       },
       [] {
         yub_ulk_upload_ex2("missing", "", DeepNesting().c_str(), UlkUpload, nullptr, Progress, nullptr, UlkSpeed,
                            nullptr, Progress, nullptr);
       }},
      {"yub_ulk_stop_upload_ex", [] { yub_ulk_stop_upload_ex(nullptr); },
       [] { yub_ulk_stop_upload_ex("../../etc"); }},
      {"yub_ulk_download", [] { yub_ulk_download(nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] { yub_ulk_download("file:///etc/passwd", UlkDownload, nullptr, Progress, nullptr); }},
      {"yub_ulk_download_ex",
       [] {
         yub_ulk_download_ex(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
       },
       [] {
         // The options ask for the result to be saved two folders up and give a file size of -1.
         // The scheme is one a web client does not serve, so the call should end without a
         // transfer and without creating the target.
         yub_ulk_download_ex("gopher://x", R"({"saveas_filepath":"../../escaped","download_filesize":-1,"task_id":[]})",
                             UlkDownload, nullptr, Progress, nullptr, UlkSpeed, nullptr, Progress, nullptr);
       }},
      {"yub_ulk_stop_download_ex", [] { yub_ulk_stop_download_ex(nullptr); },
       [] { yub_ulk_stop_download_ex("%"); }},
      {"yub_ulk_set_quick_trans", [] { yub_ulk_set_quick_trans(0); },
       [] {
         // An extreme value first and then 1, so that the extreme one is not what stays set for
         // the rest of this start.
         yub_ulk_set_quick_trans(INT32_MIN);
         yub_ulk_set_quick_trans(1);
       }},
      {"yub_ulk_safeurl_to_originurl", [] { yub_ulk_safeurl_to_originurl(nullptr, nullptr, nullptr, nullptr); },
       [] { yub_ulk_safeurl_to_originurl("http://x/?_im_url=1", "{", UlkSafeUrl, nullptr); }},
      {"yub_export_backup_to_remote", [] { (void)yub_export_backup_to_remote(nullptr); },
       [] {
         // The empty braces zero the whole structure, callbacks and paths included. This differs
         // from the null case: the pointer passes a null check and the members have to be checked
         // one by one. The result is dropped on purpose, as the cast to void in the next step
         // shows.
         YUBLogsBackupExportInfo info{};
         (void)yub_export_backup_to_remote(&info);
       }},
      {"yub_import_backup_from_remote", [] { (void)yub_import_backup_from_remote(nullptr); },
       [] {
         YUBLogsBackupImportInfo info{};
         (void)yub_import_backup_from_remote(&info);
       }},
      {"yub_cancel_export_backup_to_remote", [] { yub_cancel_export_backup_to_remote(); },
       [] { yub_cancel_export_backup_to_remote(); }},
      {"yub_cancel_import_backup_from_remote", [] { yub_cancel_import_backup_from_remote(); },
       [] { yub_cancel_import_backup_from_remote(); }},
      {"yub_doctrans_reg_notify_cb", [] { yub_doctrans_reg_notify_cb(nullptr, nullptr, nullptr); },
       [] {
         // The nested text goes in with a real callback, then a broken one goes in with null, so
         // the registration ends up cleared.
         yub_doctrans_reg_notify_cb(DeepNesting().c_str(), HistoryText, nullptr);
         yub_doctrans_reg_notify_cb("{", nullptr, nullptr);
       }},
      {"yub_doctrans_get_info", [] { yub_doctrans_get_info(nullptr, nullptr, nullptr, nullptr); },
       [] { yub_doctrans_get_info(std::string(1 << 16, '\xff').c_str(), "{", HistoryText, nullptr); }},
      {"yub_doctrans_get_info_list", [] { yub_doctrans_get_info_list(nullptr, 0, nullptr, nullptr, nullptr); },
       [] {
         // A negative limit and then the largest 32-bit one, together with an odd and an empty
         // starting id. Adding 1 to INT32_MAX overflows a signed int, so arithmetic on the limit
         // would show here.
         yub_doctrans_get_info_list("x", -1, "[", HistoryText, nullptr);
         yub_doctrans_get_info_list("", INT32_MAX, nullptr, HistoryText, nullptr);
       }},
      {"yub_doctrans_del_info", [] { yub_doctrans_del_info(nullptr, nullptr, nullptr, nullptr); },
       [] { yub_doctrans_del_info("../x", "null", HistoryText, nullptr); }},
      {"yub_doctrans_get_source_file_url", [] { Free(yub_doctrans_get_source_file_url(nullptr, 0)); },
       [] {
         // The id contains %s and %n. Used as a printf format these would read arguments that are
         // not there, and %n would write through one; as a plain value they are just characters in
         // the address. The result belongs to the caller and is freed.
         Free(yub_doctrans_get_source_file_url("%s%n", 2));
         Free(yub_doctrans_get_source_file_url("p", INT32_MIN));
       }},
      {"yub_doctrans_get_page_url", [] { Free(yub_doctrans_get_page_url(nullptr, 0, 0, 0)); },
       [] {
         // The page numbers lie at both ends of the 32-bit range, where subtracting or adding one
         // overflows. The next call pairs an id of 1 << 20 characters, one mebibyte, with negative
         // numbers, which a fixed-size buffer for the address would not hold.
         Free(yub_doctrans_get_page_url("%s%n%s", 10, INT32_MIN, INT32_MAX));
         Free(yub_doctrans_get_page_url(std::string(1 << 20, 'p').c_str(), 11, -1, -1));
       }},
  };
}

using testing_support::FilesUnder;

// Gives each test a working folder and a data home inside the fixture's temporary folder, so that
// a stray file can be found afterwards. The working folder and XDG_DATA_HOME belong to the whole
// process, so tests using this class cannot share a process in parallel, and both have to be put
// back.
class CApiRobustness : public YubInitFixture {
 protected:
  // Creates the folders before moving into them, since current_path throws when the target does
  // not exist, and notes the old values before replacing them.
  void SetUp() override {
    // A data folder of the system's kind and a working folder, both ours.
    std::filesystem::create_directories(temp_.Append("cwd"));
    std::filesystem::create_directories(temp_.Append("xdg"));
    // Has to be read before the move on the next line; afterwards the old folder could no longer
    // be asked for.
    old_cwd_ = std::filesystem::current_path().string();
    std::filesystem::current_path(temp_.Append("cwd"));
    // The pointer from getenv may become invalid once the variable is changed, so its text is
    // copied into a string before setenv runs below.
    const char* old = std::getenv("XDG_DATA_HOME");
    old_xdg_ = old ? old : "";
    // Tells a variable that was unset from one that was set to an empty text. In both cases
    // old_xdg_ is empty, and TearDown has to treat them differently.
    had_xdg_ = old != nullptr;
    setenv("XDG_DATA_HOME", temp_.Append("xdg").c_str(), 1);
  }
  // The base class goes first, while the folders are still redirected, so anything it writes while
  // closing down stays inside the temporary folder. The working folder is left before temp_ is
  // destroyed along with the fixture, so the process does not sit in a folder that may be removed.
  void TearDown() override {
    YubInitFixture::TearDown();
    std::filesystem::current_path(old_cwd_);
    // Restores the earlier state exactly: the old value if there was one, even an empty one, and
    // otherwise no variable at all.
    if (had_xdg_)
      setenv("XDG_DATA_HOME", old_xdg_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }

  // Nothing appears in the working folder or beside the data folders.
  void ExpectNothingWrittenOutside() {
    EXPECT_TRUE(FilesUnder(temp_.Append("cwd")).empty());
    // Looks at the direct children of the temporary folder. A file written to "../escape" from one
    // of the data folders would appear here as "escape", match none of the three names and be
    // reported with its path.
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "cwd" || name == "xdg" || name == "yub_data") << entry.path();
    }
  }

  std::string old_cwd_;
  std::string old_xdg_;
  // Starts as false so that the member has a defined value even before SetUp has looked at the
  // environment.
  bool had_xdg_ = false;
};

// Compares the table with the shared library in both directions, so the table can neither fall
// behind a new export nor keep a name that is gone or misspelt. No library function from the table
// is called here.
TEST_F(CApiRobustness, EveryExportedFunctionHasARow) {
  std::set<std::string> rows;
  for (const Row& row : Rows())
    rows.insert(row.name);
  // The path is a macro supplied from outside this source, and the names are read from the built
  // library itself. A function that is declared in a header but not exported therefore does not
  // count as present.
  const std::set<std::string> exported = testing_support::ExportedFunctions(YUB_TEST_SHARED_LIBRARY);
  // Stops the test if no names were found. With an empty set the loop over the exports would have
  // nothing to check and would pass without having compared anything.
  ASSERT_FALSE(exported.empty());
  for (const std::string& name : exported)
    EXPECT_TRUE(rows.count(name)) << name << " is exported but has no row";
  // The reverse check catches typing slips in the table, such as a name with a letter missing,
  // which would otherwise look like coverage.
  for (const std::string& name : rows)
    EXPECT_TRUE(exported.count(name)) << name << " has a row but is not exported";
}

// Runs the null half of each row against a library that has not been started. The hostile halves
// are left out because many of them wait for answers from a running library.
TEST_F(CApiRobustness, NullPointersBeforeInitialisation) {
  // The table is a temporary, but binding it in the range-for keeps it alive for the whole loop,
  // so the reference to each row stays valid.
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    row.with_nulls();
    // A row may have started the library (init with NULLs): start afresh.
    SetLogined(false);
    // Done after each row and not once at the end, or a library started by one row would still be
    // running for the next and the state under test would be lost. Most rows start nothing, so the
    // clean-up must also be harmless on a stopped library.
    Cleanup();
  }
  ExpectNothingWrittenOutside();
}

TEST_F(CApiRobustness, NullPointersAndHostileInputWhileInitialised) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    // A new start for each row keeps callbacks and settings stored in the library from passing
    // between rows. It is an ASSERT because, without a running library, the rest of the loop would
    // test the wrong state and hostile rows would wait for answers in vain.
    ASSERT_TRUE(Init());
    // Nulls first, then hostile input on the same start. The login row depends on this order,
    // since its null half redirects the endpoints before the first login. A registration with null
    // also comes before one with a real callback.
    row.with_nulls();
    row.hostile();
    SetLogined(false);
    Cleanup();
  }
  ExpectNothingWrittenOutside();
}

// While a clean-up runs, no function but the version's gets in: none writes
// its entry line (each writes it first thing once in), and each returns.
TEST_F(CApiRobustness, NoCallGetsInWhileACleanupRuns) {
  ASSERT_TRUE(Init());
  // The start itself may have written such entries, so the test compares with a count taken
  // beforehand, not with zero.
  const int lines_before = CountOccurrences(ReadMainLog(), "[api]");
  yub::capi::Door& door = yub::capi::Door::Get();
  // Closes the door by hand, which puts the library in the state of a running clean-up without
  // taking anything down. That makes the state last as long as the loop needs, where a real
  // clean-up on another thread would leave it to timing. If the door cannot be closed, the rest
  // would prove nothing, hence the ASSERT.
  ASSERT_TRUE(door.Close());
  for (const Row& row : Rows()) {
    // Skips by a part of the name; in the present table that matches yub_client_version alone. A
    // later export with "version" in its name would be skipped too.
    if (std::string(row.name).find("version") != std::string::npos)
      continue;
    SCOPED_TRACE(row.name);
    // Only the null halves run, because they wait for nothing: a refused call may give no answer,
    // and a hostile half would sit until its poll gave up. Some carry expectations, which also pin
    // down what a refused call returns: a non-null account text, false from the friendship query
    // and an empty attachment path.
    row.with_nulls();
  }
  // Opens the door again so that the clean-up done by the fixture can get in. It comes before the
  // log is read, and it has to stay after the loop, or the remaining rows would be let through and
  // write their lines.
  door.Finish(yub::capi::Door::After::kOpen);
  // Equal counts mean that none of the calls in the loop got as far as its entry line. Returning
  // at all is the other half of the test: a call that blocked on the closed door would hang the
  // loop.
  EXPECT_EQ(CountOccurrences(ReadMainLog(), "[api]"), lines_before);
}

// Starts a stopped library with each bad text as its settings. Both a refusal and a start are
// accepted for the shared texts; what is ruled out is a start reported as successful whose
// functions do not work.
TEST_F(CApiRobustness, HostileInitialisationJsonNeverStartsHalfway) {
  for (const char* json : kHostileJson) {
    SCOPED_TRACE(json);
    const bool started = Init(json);
    // Either refused, or started with a usable library.
    if (started) {
      // A simple call serves as proof of life: right after a start nobody has logged in, so the
      // state must be "not logged in". The null argument is allowed, as the row for this function
      // shows.
      EXPECT_EQ(yub_client_get_login_state(nullptr), kYUBLoginStateUnLogin);
    }
    // Runs after a refusal too, so that anything a failed start left behind is gone before the
    // next text is tried.
    Cleanup();
  }
  // Stricter than the loop: the deeply nested text has to be refused, not merely survived. By the
  // JSON grammar it is valid, so the refusal has to come from a limit on depth or from the root
  // being an array.
  EXPECT_FALSE(Init(DeepNesting().c_str()));
  ExpectNothingWrittenOutside();
}

}  // namespace

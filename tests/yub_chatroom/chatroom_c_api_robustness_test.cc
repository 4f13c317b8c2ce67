// Every exported function of the chatroom library, called with NULL pointers
// and with hostile input, before and after yub_chatroom_init: no crash, an
// answer, and nothing written outside the data folder. A function the
// library exports without a row here fails the suite.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "net/proxy/proxy_conf.h"
#include "support/exported_functions.h"
#include "support/files_under.h"
#include "support/scoped_temp_dir.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"

namespace {

// Well-formed JSON text of 200,000 bytes, nested 100,000 levels deep: a parser that recurses for
// each bracket without a depth limit would run out of stack on it. It is returned by value, so a
// caller passing `DeepNesting().c_str()` has the text only until that call returns.
std::string DeepNesting() { return std::string(100000, '[') + std::string(100000, ']'); }

// Both tests run `with_nulls` and then `hostile`, once without an init and once after
// `yub_chatroom_init`. A row must therefore hold in both states and leave no callback or proxy
// setting behind for the rows after it.
struct Row {
  // Must be spelled exactly as the exported symbol, odd spellings included, because
  // EveryExportedFunctionHasARow compares it with the library's own names.
  const char* name;
  std::function<void()> with_nulls;
  std::function<void()> hostile;
};

// Sets a known proxy first, so that a call which wrongly cleared or replaced it would show. Two
// snapshots are compared rather than the literals, so the check does not depend on the form in
// which "proxy.local" was stored. User and password are not compared.
void ExpectProxyUnchangedBy(const std::function<void()>& call) {
  yub_chatroom_set_proxy(kYUBChatRoomProxySocks5, "proxy.local", 1080, "u", "p");
  const net::ProxyConfig before = net::ProxyConf::GetInstance()->GetConfig();
  call();
  const net::ProxyConfig after = net::ProxyConf::GetInstance()->GetConfig();
  EXPECT_EQ(after.type, before.type);
  EXPECT_EQ(after.host, before.host);
  EXPECT_EQ(after.port, before.port);
  // The configuration is one instance for the whole process, so it is put back to no proxy before
  // the next row.
  yub_chatroom_set_proxy(kYUBChatRoomProxyNone, nullptr, 0, nullptr, nullptr);
}

// These three callbacks do nothing: their rows only need a non-null pointer of the right type to
// register and then take away again.
void EnterResult(int64_t, int, int, const char*, const char*, const void*) {}
void ExitResult(int64_t, int, int, const char*, const void*) {}
void LinkCondition(int64_t, int, const char*, const void*) {}
// Handed to `yub_sdk_docallback_async`, which must return false and drop it. Running the task at
// all fails the test.
void Task(const void*) { ADD_FAILURE() << "a task ran without a callback thread"; }

// Answers of the message functions to a room that was never entered.
std::atomic<int> g_message_answers{0};
// Here `ext` is expected to be NULL, while the other answer callbacks expect an empty string.
// `msg` only has to be non-null.
void SendAck(int64_t, int code, const char* msg, const char* ext, const void*) {
  EXPECT_EQ(code, 20000);
  EXPECT_NE(msg, nullptr);
  EXPECT_EQ(ext, nullptr);
  ++g_message_answers;
}
void RoomText(int64_t, const char*, const char*, const void*) {}
// Shared by the history and robot rows. EXPECT_STREQ tells NULL from "", so both texts must be
// real empty strings. These rows pass no user data, hence the global counter.
void Result(int64_t, int code, const char* result, const char* ext, const void*) {
  EXPECT_EQ(code, 20000);
  EXPECT_STREQ(result, "");
  EXPECT_STREQ(ext, "");
  ++g_message_answers;
}

// Empty and cut-off text, valid JSON of the wrong kind, objects whose values have unexpected
// types, and bytes that are not UTF-8. The expected counts use std::size of this array, so an
// added entry needs no other change.
const char* const kHostileJson[] = {
    "", "{", "[]", "null", "\"text\"", "{\"start\":-1,\"limit\":\"x\",\"msgtypes\":{}}",
    "{\"client_msg_id\":{},\"msg_type\":1e300,\"history_save\":[],\"body\":7}", "\xff\xfe",
};

// Room operations on rooms never entered: answered 20000 at once, whatever
// the arguments.
void ExpectNoRoomResult(int64_t, int code, const char* result, const char* ext, const void* user_data) {
  EXPECT_EQ(code, 20000);
  EXPECT_STREQ(result, "");
  EXPECT_STREQ(ext, "");
  // The user data is the caller's plain int counter, passed as a const pointer and cast back here.
  // It is not atomic, so this relies on the answer coming on the calling thread.
  ++*static_cast<int*>(const_cast<void*>(user_data));
}
// The same check for operations whose callback carries no result text.
void ExpectNoRoomPlain(int64_t, int code, const char* ext, const void* user_data) {
  EXPECT_EQ(code, 20000);
  EXPECT_STREQ(ext, "");
  ++*static_cast<int*>(const_cast<void*>(user_data));
}
// Calls `operation` on hostile room ids with hostile texts; each call is
// answered once.
void ExpectEachAnsweredOnce(const std::function<void(int64_t room, const char* text, int* answers)>& operation) {
  // Both long texts are kept in locals because the loop below holds only their `c_str()` pointers.
  const std::string deep = DeepNesting();
  // One mebibyte of a byte that never occurs in UTF-8, so the text is both very long and
  // undecodable.
  const std::string huge(1 << 20, '\xff');
  int answers = 0;
  int calls = 0;
  // Four rooms with six texts each make 24 calls.
  for (int64_t room : {int64_t{0}, int64_t{-1}, INT64_MAX, INT64_MIN}) {
    for (const char* text : {"", "{", "[]", "{\"key\":\"\\u0000\"}", deep.c_str(), huge.c_str()}) {
      operation(room, text, &answers);
      // Compared after every call, so a missing or doubled answer is reported at the very pair
      // that caused it. The answer must arrive before `operation` returns: after the third call,
      // for example, `answers` must already be 3. The counter lives on this stack frame, so it
      // could not take an answer after the function ends.
      EXPECT_EQ(answers, ++calls);
    }
  }
}

// `yub_chatroom_enter` must return false for each of these. They include text of odd length,
// letters outside the hex digits, a JSON object and bytes that are not UTF-8.
const char* const kHostileEnterData[] = {
    "", "0", "zz", "0123456789abcdef0123456789abcdef0", "00000000000000000000000000000000",
    "{\"1\":\"k\"}", "\xff\xfe",
};

// The address entries give a list where the other gives a string, and a string holding a list with
// a number, an object, a host without a port and a lone colon. The path entries climb with ".." or
// are relative. A folder made from "relative/folder" would land in the fixture's `cwd` and be
// found there.
const char* const kHostileAnonymity[] = {
    "{", "[]", "null", "{\"log_level\":-1,\"app_key\":{},\"address\":[\"127.0.0.1:1\"]}",
    "{\"address\":\"[1,{},\\\"x\\\",\\\"127.0.0.1\\\",\\\":\\\"]\"}",
    "{\"app_data_path\":\"../../outside\"}", "{\"app_data_path\":\"relative/folder\"}",
    "{\"app_data_path\":\"/tmp/../etc\"}", "{\"log_level\":1e300,\"random_id\":\"x\"}",
};

// One row per exported function; later functions add theirs here.
std::vector<Row> Rows() {
  // The list is built anew on each call and the rows run in this order.
  return {
      {"yub_chatroom_reg_enter_cb", [] { yub_chatroom_reg_enter_cb(nullptr, nullptr, nullptr); },
       [] {
         // Registers a real callback along with broken JSON, then takes it away with NULL so that
         // no later row can reach it. The other registration rows follow the same pattern.
         yub_chatroom_reg_enter_cb("{", EnterResult, nullptr);
         yub_chatroom_reg_enter_cb(nullptr, nullptr, nullptr);
       }},
      {"yub_chatroom_reg_exit_cb", [] { yub_chatroom_reg_exit_cb(nullptr, nullptr, nullptr); },
       [] {
         yub_chatroom_reg_exit_cb("{", ExitResult, nullptr);
         yub_chatroom_reg_exit_cb(nullptr, nullptr, nullptr);
       }},
      {"yub_chatroom_reg_link_condition_cb", [] { yub_chatroom_reg_link_condition_cb(nullptr, nullptr, nullptr); },
       [] {
         yub_chatroom_reg_link_condition_cb("{", LinkCondition, nullptr);
         yub_chatroom_reg_link_condition_cb(nullptr, nullptr, nullptr);
       }},
      {"yub_chatroom_enter", [] { EXPECT_FALSE(yub_chatroom_enter(1, nullptr, nullptr)); },
       [] {
         for (const char* data : kHostileEnterData)
           EXPECT_FALSE(yub_chatroom_enter(INT64_MIN, data, "{")) << data;
         // Both temporaries live until the end of the full expression, which is long enough for
         // the call to read them.
         EXPECT_FALSE(yub_chatroom_enter(2, std::string(1 << 20, 'a').c_str(), DeepNesting().c_str()));
       }},
      {"yub_chatroom_enter_with_anoymity",
       [] {
         // The return value is left unchecked with NULL arguments. The exit that follows ends
         // whatever the call may have begun for room 1.
         yub_chatroom_enter_with_anoymity(1, nullptr, nullptr);
         yub_chatroom_exit(1);
       },
       [] {
         // Each text gets a room id of its own, so no attempt can be taken for a repeat of an
         // earlier one. The nine entries use rooms 100 to 108 and the last call uses 109.
         int64_t room = 100;
         for (const char* anonymity : kHostileAnonymity)
           yub_chatroom_enter_with_anoymity(room++, anonymity, DeepNesting().c_str());
         // The one refusal asserted in this row. From the working directory `cwd`, "../x" would be
         // a new entry beside it in the temporary folder, which ExpectNothingWrittenOutside
         // reports.
         EXPECT_FALSE(yub_chatroom_enter_with_anoymity(room++, "{\"app_data_path\":\"../x\"}", nullptr));
       }},
      {"yub_chatroom_exit", [] { yub_chatroom_exit(0); },
       [] {
         // Leaves rooms that no row enters. There is no return value to check, so passing means
         // coming back.
         for (int64_t room : {int64_t{-1}, INT64_MAX, INT64_MIN})
           yub_chatroom_exit(room);
       }},
      {"yub_sdk_docallback_async", [] { EXPECT_FALSE(yub_sdk_docallback_async(nullptr, nullptr)); },
       [] { EXPECT_FALSE(yub_sdk_docallback_async(Task, nullptr)); }},
      {"yub_chatroom_init", [] { yub_chatroom_init(nullptr); },
       [] {
         // In the initialised test the library is already up here, so this row also covers init
         // called again without a cleanup between.
         yub_chatroom_init("{");
         yub_chatroom_init(DeepNesting().c_str());
       }},
      {"yub_chatroom_cleanup", [] { yub_chatroom_cleanup(); },
       [] {
         // Covers cleanup with nothing to clean up: the second call follows the first directly,
         // and the test's own cleanup comes after both.
         yub_chatroom_cleanup();
         yub_chatroom_cleanup();
       }},
      {"yub_chatroom_get_login_state", [] { EXPECT_EQ(yub_chatroom_get_login_state(0), kYUBChatRoomLoginStateUnLogined); },
       [] {
         // 60 is an ordinary id that no row enters, so it must read as not logged in just like the
         // extreme ones.
         for (int64_t room : {int64_t{-1}, INT64_MAX, INT64_MIN, int64_t{60}})
           EXPECT_EQ(yub_chatroom_get_login_state(room), kYUBChatRoomLoginStateUnLogined);
       }},
      {"yub_chatroom_set_proxy",
       [] {
         // A valid type and port with a NULL host. Nothing is asserted about the outcome, and the
         // next call resets it.
         yub_chatroom_set_proxy(kYUBChatRoomProxyHttp11, nullptr, 8080, nullptr, nullptr);
         yub_chatroom_set_proxy(kYUBChatRoomProxyNone, nullptr, 0, nullptr, nullptr);
       },
       [] {
         // Type numbers the function must refuse, leaving the earlier proxy in force.
         for (int type : {-1, 2, 3, 7, INT_MAX, INT_MIN})
           ExpectProxyUnchangedBy([type] { yub_chatroom_set_proxy(type, "h", 1, "u", "p"); });
         // -1 and 65536 lie just outside the port range. Cut down to 16 bits they would become
         // 65535 and 0 and look acceptable, so the check has to be made on the full int.
         for (int port : {-1, 65536, INT_MAX, INT_MIN})
           ExpectProxyUnchangedBy([port] { yub_chatroom_set_proxy(kYUBChatRoomProxyHttp11, "h", port, "u", "p"); });
         const std::string huge(1 << 20, 'x');
         // The highest valid port, with oversized texts and a line break as the user name. Only
         // returning without a crash is required, so the proxy is reset afterwards.
         yub_chatroom_set_proxy(kYUBChatRoomProxySocks5, huge.c_str(), 65535, "\r\n", huge.c_str());
         yub_chatroom_set_proxy(kYUBChatRoomProxyNone, nullptr, 0, nullptr, nullptr);
       }},
      {"yub_chatroom_set_msgs_batch_report", [] { yub_chatroom_set_msgs_batch_report(false); },
       [] {
         yub_chatroom_set_msgs_batch_report(true);
         yub_chatroom_set_msgs_batch_report(false);
       }},
      // Room messages and history.
      {"yub_chatroom_reg_send_msg_ack_cb", [] { yub_chatroom_reg_send_msg_ack_cb(nullptr, nullptr, nullptr); },
       [] {
         yub_chatroom_reg_send_msg_ack_cb("{", SendAck, nullptr);
         yub_chatroom_reg_send_msg_ack_cb(nullptr, nullptr, nullptr);
       }},
      {"yub_chatroom_reg_receive_msg_cb", [] { yub_chatroom_reg_receive_msg_cb(nullptr, nullptr, nullptr); },
       [] {
         yub_chatroom_reg_receive_msg_cb("{", RoomText, nullptr);
         yub_chatroom_reg_receive_msg_cb(nullptr, nullptr, nullptr);
       }},
      {"yub_chatroom_reg_receive_msgs_cb", [] { yub_chatroom_reg_receive_msgs_cb(nullptr, nullptr, nullptr); },
       [] {
         yub_chatroom_reg_receive_msgs_cb("{", RoomText, nullptr);
         yub_chatroom_reg_receive_msgs_cb(nullptr, nullptr, nullptr);
       }},
      {"yub_chatroom_reg_receive_notification_cb",
       [] { yub_chatroom_reg_receive_notification_cb(nullptr, nullptr, nullptr); },
       [] {
         yub_chatroom_reg_receive_notification_cb("{", RoomText, nullptr);
         yub_chatroom_reg_receive_notification_cb(nullptr, nullptr, nullptr);
       }},
      {"yub_chatroom_send_msg", [] { yub_chatroom_send_msg(1, nullptr); },
       [] {
         // The counter is shared by several rows, so each use starts it from zero.
         g_message_answers = 0;
         yub_chatroom_reg_send_msg_ack_cb(nullptr, SendAck, nullptr);
         for (const char* json : kHostileJson)
           yub_chatroom_send_msg(INT64_MIN, json);
         yub_chatroom_send_msg(INT64_MAX, DeepNesting().c_str());
         // Unregistered before the count is read, so the callback does not stay behind for later
         // rows.
         yub_chatroom_reg_send_msg_ack_cb(nullptr, nullptr, nullptr);
         // Eight texts from the list and the deeply nested one make nine sends, each acknowledged
         // exactly once. The acknowledgements must have come by now, as nothing here waits for
         // them.
         EXPECT_EQ(g_message_answers, static_cast<int>(std::size(kHostileJson)) + 1);
       }},
      {"yub_chatroom_get_msg_history_online_async",
       [] {
         // Without a callback there is nobody to answer, so the call only has to return. The
         // second call shows that NULL parameters still get exactly one answer when a callback is
         // given.
         yub_chatroom_get_msg_history_online_async(1, nullptr, nullptr, nullptr, nullptr);
         g_message_answers = 0;
         yub_chatroom_get_msg_history_online_async(1, nullptr, nullptr, Result, nullptr);
         EXPECT_EQ(g_message_answers, 1);
       },
       [] {
         g_message_answers = 0;
         for (const char* json : kHostileJson)
           yub_chatroom_get_msg_history_online_async(-1, json, "{", Result, nullptr);
         yub_chatroom_get_msg_history_online_async(0, DeepNesting().c_str(), nullptr, Result, nullptr);
         EXPECT_EQ(g_message_answers, static_cast<int>(std::size(kHostileJson)) + 1);
       }},
      // Room operations.
      {"yub_chatroom_get_members_online_async",
       [] { yub_chatroom_get_members_online_async(0, nullptr, nullptr, nullptr, nullptr); },
       [] {
         // `answers` travels as the user data and comes back to the callback, which counts on it.
         // The same text fills every string parameter, so each is tried with each bad value. The
         // rows below work alike and differ in the callback type their function takes.
         ExpectEachAnsweredOnce([](int64_t room, const char* text, int* answers) {
           yub_chatroom_get_members_online_async(room, text, text, ExpectNoRoomResult, answers);
         });
       }},
      {"yub_chatroom_get_members_by_ids_online_async",
       [] { yub_chatroom_get_members_by_ids_online_async(0, nullptr, nullptr, nullptr, nullptr); },
       [] {
         ExpectEachAnsweredOnce([](int64_t room, const char* text, int* answers) {
           yub_chatroom_get_members_by_ids_online_async(room, text, text, ExpectNoRoomResult, answers);
         });
       }},
      {"yub_chatroom_set_member_attribute_async",
       [] { yub_chatroom_set_member_attribute_async(0, nullptr, nullptr, nullptr, nullptr); },
       [] {
         ExpectEachAnsweredOnce([](int64_t room, const char* text, int* answers) {
           yub_chatroom_set_member_attribute_async(room, text, text, ExpectNoRoomResult, answers);
         });
       }},
      {"yub_chatroom_get_info_async", [] { yub_chatroom_get_info_async(0, nullptr, nullptr, nullptr); },
       [] {
         ExpectEachAnsweredOnce([](int64_t room, const char* text, int* answers) {
           yub_chatroom_get_info_async(room, text, ExpectNoRoomResult, answers);
         });
       }},
      {"yub_chatroom_kick_member_async",
       [] { yub_chatroom_kick_member_async(0, nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         ExpectEachAnsweredOnce([](int64_t room, const char* text, int* answers) {
           yub_chatroom_kick_member_async(room, text, text, text, ExpectNoRoomPlain, answers);
         });
       }},
      {"yub_chatroom_temp_mute_member_async",
       [] { yub_chatroom_temp_mute_member_async(0, nullptr, 0, false, nullptr, nullptr, nullptr, nullptr); },
       [] {
         // The room id is also passed as the number after the member text, so that argument goes
         // through zero, -1 and both 64-bit extremes as well.
         ExpectEachAnsweredOnce([](int64_t room, const char* text, int* answers) {
           yub_chatroom_temp_mute_member_async(room, text, room, true, text, text, ExpectNoRoomResult, answers);
         });
       }},
      {"yub_chatroom_update_room_info_async",
       [] { yub_chatroom_update_room_info_async(0, nullptr, false, nullptr, nullptr, nullptr, nullptr); },
       [] {
         ExpectEachAnsweredOnce([](int64_t room, const char* text, int* answers) {
           yub_chatroom_update_room_info_async(room, text, true, text, text, ExpectNoRoomPlain, answers);
         });
       }},
      {"yub_chatroom_update_my_role_async",
       [] { yub_chatroom_update_my_role_async(0, nullptr, false, nullptr, nullptr, nullptr, nullptr); },
       [] {
         ExpectEachAnsweredOnce([](int64_t room, const char* text, int* answers) {
           yub_chatroom_update_my_role_async(room, text, true, text, text, ExpectNoRoomPlain, answers);
         });
       }},
      {"yub_chatroom_queue_offer_async",
       [] { yub_chatroom_queue_offer_async(0, nullptr, nullptr, nullptr, nullptr, nullptr); },
       [] {
         ExpectEachAnsweredOnce([](int64_t room, const char* text, int* answers) {
           yub_chatroom_queue_offer_async(room, text, text, text, ExpectNoRoomPlain, answers);
         });
       }},
      {"yub_chatroom_queue_poll_async", [] { yub_chatroom_queue_poll_async(0, nullptr, nullptr, nullptr, nullptr); },
       [] {
         ExpectEachAnsweredOnce([](int64_t room, const char* text, int* answers) {
           yub_chatroom_queue_poll_async(room, text, text, ExpectNoRoomResult, answers);
         });
       }},
      {"yub_chatroom_queue_list_async", [] { yub_chatroom_queue_list_async(0, nullptr, nullptr, nullptr); },
       [] {
         ExpectEachAnsweredOnce([](int64_t room, const char* text, int* answers) {
           yub_chatroom_queue_list_async(room, text, ExpectNoRoomResult, answers);
         });
       }},
      {"yub_chatroom_queue_header_async", [] { yub_chatroom_queue_header_async(0, nullptr, nullptr, nullptr); },
       [] {
         ExpectEachAnsweredOnce([](int64_t room, const char* text, int* answers) {
           yub_chatroom_queue_header_async(room, text, ExpectNoRoomResult, answers);
         });
       }},
      {"yub_chatroom_queue_drop_async", [] { yub_chatroom_queue_drop_async(0, nullptr, nullptr, nullptr); },
       [] {
         ExpectEachAnsweredOnce([](int64_t room, const char* text, int* answers) {
           yub_chatroom_queue_drop_async(room, text, ExpectNoRoomPlain, answers);
         });
       }},
      {"yub_chatroom_batch_upate_async",
       [] { yub_chatroom_batch_upate_async(0, nullptr, false, nullptr, nullptr, nullptr, nullptr); },
       [] {
         // Unlike the two update functions above, this one answers with a result text, hence
         // ExpectNoRoomResult.
         ExpectEachAnsweredOnce([](int64_t room, const char* text, int* answers) {
           yub_chatroom_batch_upate_async(room, text, true, text, text, ExpectNoRoomResult, answers);
         });
       }},
      // Robots.
      {"yub_chatroom_get_robots_async",
       [] {
         yub_chatroom_get_robots_async(1, 0, nullptr, nullptr, nullptr);
         g_message_answers = 0;
         yub_chatroom_get_robots_async(1, 0, nullptr, Result, nullptr);
         EXPECT_EQ(g_message_answers, 1);
       },
       [] {
         g_message_answers = 0;
         for (int64_t room : {int64_t{-1}, INT64_MAX, INT64_MIN})
           yub_chatroom_get_robots_async(room, INT64_MIN, "{", Result, nullptr);
         // One answer for each of the three rooms, even with INT64_MIN as the second argument.
         EXPECT_EQ(g_message_answers, 3);
       }},
      {"yub_chatroom_query_all_robots_block",
       [] {
         // The returned buffer belongs to the caller, who must release it with `free`. It is never
         // NULL, even for an unknown room, where it holds an empty string. ASSERT_NE leaves only
         // this lambda, so the remaining rows still run.
         char* robots = yub_chatroom_query_all_robots_block(0);
         ASSERT_NE(robots, nullptr);
         EXPECT_STREQ(robots, "");
         free(robots);
       },
       [] {
         for (int64_t room : {int64_t{-1}, INT64_MAX, INT64_MIN}) {
           char* robots = yub_chatroom_query_all_robots_block(room);
           ASSERT_NE(robots, nullptr);
           free(robots);
         }
       }},
      {"yub_chatroom_query_robot_by_accid_block",
       [] {
         char* robot = yub_chatroom_query_robot_by_accid_block(0, nullptr);
         ASSERT_NE(robot, nullptr);
         free(robot);
       },
       [] {
         // The malformed JSON texts serve here as account ids. Each call must still return a
         // buffer of its own to free.
         for (const char* accid : kHostileJson) {
           char* robot = yub_chatroom_query_robot_by_accid_block(INT64_MIN, accid);
           ASSERT_NE(robot, nullptr);
           free(robot);
         }
       }},
  };
}

using testing_support::FilesUnder;

class ChatroomCApiRobustness : public ::testing::Test {
 protected:
  // Gives the test a working directory and an XDG data folder inside the temporary folder, so that
  // files written to either can be told apart. The old directory is noted before the change
  // because TearDown has to return to it.
  void SetUp() override {
    std::filesystem::create_directories(temp_.Append("cwd"));
    std::filesystem::create_directories(temp_.Append("xdg"));
    old_cwd_ = std::filesystem::current_path().string();
    std::filesystem::current_path(temp_.Append("cwd"));
    setenv("XDG_DATA_HOME", temp_.Append("xdg").c_str(), 1);
  }
  void TearDown() override {
    // Cleanup comes first, while the working directory and data folder are still those the library
    // ran with.
    yub_chatroom_cleanup();
    std::filesystem::current_path(old_cwd_);
  }

  // A file written through a relative path shows up in `cwd`, and one written through "../" shows
  // up as a third name beside `cwd` and `xdg`. The contents of `xdg` are not examined, since the
  // library may write there.
  void ExpectNothingWrittenOutside() {
    EXPECT_TRUE(FilesUnder(temp_.Append("cwd")).empty());
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "cwd" || name == "xdg") << entry.path();
    }
  }

  // Destroyed with the fixture, after TearDown has already moved the process out of it.
  testing_support::ScopedTempDir temp_;
  std::string old_cwd_;
};

// The proxy's host is resolved once when it is set, as the IM library's
// setting does: links and requests then need no lookup through it.
TEST(ChatroomProxy, HostIsResolvedWhenSet) {
  // The spaces around the host and user are deliberate: " u " must be stored as "u", and "
  // localhost " must still resolve.
  yub_chatroom_set_proxy(kYUBChatRoomProxyHttp11, " localhost ", 3128, " u ", "p");
  const net::ProxyConfig set = net::ProxyConf::GetInstance()->GetConfig();
  // Which loopback address comes back depends on the machine's resolver, so both the IPv4 and the
  // IPv6 form are accepted.
  EXPECT_TRUE(set.host == "127.0.0.1" || set.host == "::1") << set.host;
  EXPECT_EQ(set.port, 3128);
  EXPECT_EQ(set.user, "u");
  yub_chatroom_set_proxy(kYUBChatRoomProxyNone, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(net::ProxyConf::GetInstance()->GetConfig().type, net::kProxyNone);
}

TEST_F(ChatroomCApiRobustness, EveryExportedFunctionHasARow) {
  std::set<std::string> rows;
  for (const Row& row : Rows())
    rows.insert(row.name);
  const std::set<std::string> exported = testing_support::ExportedFunctions(YUB_TEST_SHARED_LIBRARY);
  // With an empty set the first loop below would check nothing, so failing to read the library's
  // symbols stops the test here.
  ASSERT_FALSE(exported.empty());
  for (const std::string& name : exported)
    EXPECT_TRUE(rows.count(name)) << name << " is exported but has no row";
  // The reverse direction catches a row left behind after its function was renamed or is no longer
  // exported.
  for (const std::string& name : rows)
    EXPECT_TRUE(exported.count(name)) << name << " has a row but is not exported";
}

TEST_F(ChatroomCApiRobustness, NullPointersAndHostileInputBeforeInitialisation) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    row.with_nulls();
    row.hostile();
    // Some rows start the library themselves, `yub_chatroom_init` above all. Cleaning up after
    // each one keeps the next row in the uninitialised state.
    yub_chatroom_cleanup();
  }
  // Checked after the last cleanup, so files written while shutting down count too.
  ExpectNothingWrittenOutside();
}

TEST_F(ChatroomCApiRobustness, NullPointersAndHostileInputWhileInitialised) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    // Done anew for each row, since the cleanup row and the cleanup below both take the library
    // down. The row then meets a running library whatever came before it.
    yub_chatroom_init(nullptr);
    row.with_nulls();
    row.hostile();
    yub_chatroom_cleanup();
  }
  ExpectNothingWrittenOutside();
}

}  // namespace

// Every exported function that takes a result callback, called while no
// account is logged in and with texts that do not read: the host hears one
// answer, on a thread of the library, after its call returned. The host holds
// a lock around each call, as a host guarding its own state does; an answer
// given inside the call, on the host's thread, is counted instead of taking
// that lock. The few functions whose answer the library promises inside the
// call say so in their row. A function the public headers declare with a
// callback and no row here fails the suite.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/time/time.h"
#include "support/poll_until.h"
#include "support/yub/yub_init_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_sdk.h"

namespace {

using testing_support::kPollLimit;
using testing_support::PollUntil;
using testing_support::YubInitFixture;

// What one call's answers looked like.
struct Probe {
  // Held by the host around its call.
  std::timed_mutex call_lock;
  // Set before the call starts, as an answer may come at once and Record compares its own thread
  // with this one.
  std::thread::id caller;
  // Becomes true while the lock is still held, so whoever gets the lock after the call also sees
  // it.
  bool returned = false;  // under call_lock

  // The counters are atomic because library threads raise them while the test thread polls. Each
  // answer adds one to this total and at most one to the counters below, which record what was
  // wrong with it or, for a row answered in its call, what was promised.
  std::atomic<int> answers{0};
  std::atomic<int> on_caller_thread{0};
  std::atomic<int> before_return{0};
  std::atomic<int> lock_never_free{0};

  // Sorts one answer by the thread it came on and by whether the host's lock could be taken. It
  // runs inside the library's callback, so it only counts and leaves the judgement to the test
  // thread.
  void Record() {
    // The thread has to be compared before the lock is tried: trying a timed_mutex that the same
    // thread already owns is undefined.
    if (std::this_thread::get_id() == caller) {
      // Inside the call: the host's lock is held by this very thread.
      ++on_caller_thread;
    } else if (call_lock.try_lock_for(kPollLimit)) {
      // CallHolding keeps the lock from before the call until `returned` is set. Getting the lock
      // therefore means standing outside that span, and the flag tells on which side.
      if (!returned)
        ++before_return;
      // Given back before the total is raised, so a poller that sees the answer finds the lock
      // free.
      call_lock.unlock();
    } else {
      // The wait ran out with the lock still held. That is what happens when the call itself waits
      // for its answer: a real host would hang here, while the test gets a count.
      ++lock_never_free;
    }
    // Raised last, because the tests poll this counter. Once it is above zero, the counter that
    // classifies the answer has been raised too.
    ++answers;
  }
};

// The host's callback of any shape: the probe is its last argument.
template <typename F>
struct Answer;
// Takes a callback's pointer type apart into its return type and its arguments, so that one body
// can serve every signature.
template <typename R, typename... A>
struct Answer<R (*)(A...)> {
  // Being static, the function has exactly the pointer type the library asks for.
  static R Call(A... args) {
    // The index is the number of arguments less one: for a callback of (int, const char*, const
    // void*) it is 2, the user data. A callback whose last argument is no pointer does not compile
    // here.
    const void* user_data = std::get<sizeof...(A) - 1>(std::forward_as_tuple(args...));
    // The library hands user data back as const. The probe behind it was created non-const, so
    // writing to it after the cast is allowed.
    static_cast<Probe*>(const_cast<void*>(user_data))->Record();
    // Gives a zero value for callbacks that return something and is valid for void as well.
    return R();
  }
};
// Stands in for a callback whose type is not spelled out. When a call passes it, the compiler
// works out F from the parameter and uses the conversion below, so a change in a callback's
// signature needs no change in the rows.
struct AnyAnswer {
  template <typename F>
  operator F() const {  // NOLINT: stands for a callback of any shape
    // Taking the address creates the matching Answer function for this type. No state goes with
    // it, so the probe has to travel as user data.
    return &Answer<F>::Call;
  }
};
constexpr AnyAnswer kAnswer;

// An object that is opened and not closed, so no JSON parser accepts it. The rows pass it wherever
// a function takes a JSON text, extension texts included.
constexpr const char* kBad = "{";

// Where the answer comes.
enum class Comes {
  kAfterCall,  // on a library thread, after the call returned
  kInCall,     // promised inside the call, on the host's thread
};

// One function and how to call it. The name must be spelled exactly as in the public header,
// because the coverage test compares the two.
struct Row {
  const char* name;
  Comes comes;
  // Makes the call with arguments fixed in the row and passes the probe as user data. It must not
  // wait for the answer, since it runs with the probe's lock held.
  std::function<void(Probe*)> call;
};

// The probe's pointer as the host's user_data.
const void* U(Probe* probe) { return probe; }

// The table of calls, built anew each time. A row for a new function needs its exact name, the
// place its answer comes from, and a call that passes kAnswer with U(p) as its user data. Ids are
// short texts such as "x" or "1", as no account is logged in to give them a meaning.
std::vector<Row> Rows() {
  // Short names that keep the rows readable. A row says `in_call` only where the answer is
  // promised inside the call; any other function answering there fails the test.
  const Comes after = Comes::kAfterCall;
  const Comes in_call = Comes::kInCall;
  return {
      // The client family.
      {"yub_client_logout", after, [](Probe* p) { yub_client_logout(0, kBad, kAnswer, U(p)); }},
      {"yub_client_set_multiport_push_config", after,
       [](Probe* p) { yub_client_set_multiport_push_config(kBad, kBad, kAnswer, U(p)); }},
      {"yub_client_get_multiport_push_config", after,
       [](Probe* p) { yub_client_get_multiport_push_config(kBad, kAnswer, U(p)); }},
      {"yub_client_get_server_current_time", after,
       [](Probe* p) { yub_client_get_server_current_time(false, kAnswer, kBad, U(p)); }},
      // Document transcoding.
      {"yub_doctrans_get_info", after, [](Probe* p) { yub_doctrans_get_info("x", kBad, kAnswer, U(p)); }},
      {"yub_doctrans_get_info_list", after,
       [](Probe* p) { yub_doctrans_get_info_list("x", 10, kBad, kAnswer, U(p)); }},
      {"yub_doctrans_del_info", after, [](Probe* p) { yub_doctrans_del_info("x", kBad, kAnswer, U(p)); }},
      // Friends.
      {"yub_friend_request", after, [](Probe* p) { yub_friend_request("x", 1, "hi", kBad, kAnswer, U(p)); }},
      {"yub_friend_delete", after, [](Probe* p) { yub_friend_delete("x", kBad, kAnswer, U(p)); }},
      {"yub_friend_update", after, [](Probe* p) { yub_friend_update(kBad, kBad, kAnswer, U(p)); }},
      {"yub_friend_get_list", after, [](Probe* p) { yub_friend_get_list(kBad, kAnswer, U(p)); }},
      {"yub_friend_get_profile", after, [](Probe* p) { yub_friend_get_profile("x", kBad, kAnswer, U(p)); }},
      {"yub_friend_query_by_keyword", after,
       [](Probe* p) { yub_friend_query_by_keyword("x", kBad, kAnswer, U(p)); }},
      // Global: a proxy of type 0 is answered inside the call.
      {"yub_global_detect_proxy", in_call,
       [](Probe* p) { yub_global_detect_proxy(0, "x", 1, "u", "p", kAnswer, U(p)); }},
      {"yub_global_get_sdk_cache_file_info_async", after,
       [](Probe* p) { yub_global_get_sdk_cache_file_info_async("x", "image", 0, kBad, kAnswer, U(p)); }},
      {"yub_global_del_sdk_cache_file_async", after,
       [](Probe* p) { yub_global_del_sdk_cache_file_async("x", "image", 0, kBad, kAnswer, U(p)); }},
      {"yub_global_sdk_feedback_async", after,
       [](Probe* p) { yub_global_sdk_feedback_async(kBad, kBad, kAnswer, U(p)); }},
      // Message history.
      {"yub_msglog_query_msg_by_id_async", after,
       [](Probe* p) { yub_msglog_query_msg_by_id_async("x", kBad, kAnswer, U(p)); }},
      {"yub_msglog_query_msg_async", after,
       [](Probe* p) { yub_msglog_query_msg_async("x", 0, 10, 0, kBad, kAnswer, U(p)); }},
      {"yub_msglog_query_msg_online_async", after,
       [](Probe* p) { yub_msglog_query_msg_online_async("x", 0, 10, 0, 0, 0, false, false, kBad, kAnswer, U(p)); }},
      {"yub_msglog_query_msg_online_async2", after,
       [](Probe* p) {
         // All fields are zero. This function takes its query behind the user data, so the probe
         // is not the last argument of the call, though it still is the last one of the callback.
         YUBOnlineMsgQueryInfo info{};
         yub_msglog_query_msg_online_async2("x", kAnswer, U(p), info);
       }},
      {"yub_msglog_query_msg_by_keyword_online_async", after,
       [](Probe* p) {
         // Zeroed like the query above, and passed last as well; the keyword is an argument of its
         // own.
         YUBKeywordMsgQueryInfo info{};
         yub_msglog_query_msg_by_keyword_online_async("x", "k", kAnswer, U(p), info);
       }},
      {"yub_msglog_query_the_message_of_the_specified_type_async", after,
       [](Probe* p) {
         yub_msglog_query_the_message_of_the_specified_type_async(0, "x", 10, 0, 0, "", false, kBad, kBad, kAnswer,
                                                                   U(p));
       }},
      {"yub_msglog_query_msg_by_options_async", after,
       [](Probe* p) {
         yub_msglog_query_msg_by_options_async(0, kBad, 10, 0, 0, "", false, 0, "x", kBad, kAnswer, U(p));
       }},
      {"yub_msglog_batch_status_read_async", after,
       [](Probe* p) { yub_msglog_batch_status_read_async("x", 0, kBad, kAnswer, U(p)); }},
      {"yub_msglog_set_status_async", after,
       [](Probe* p) { yub_msglog_set_status_async("x", 1, kBad, kAnswer, U(p)); }},
      {"yub_msglog_set_sub_status_async", after,
       [](Probe* p) { yub_msglog_set_sub_status_async("x", 1, kBad, kAnswer, U(p)); }},
      {"yub_msglog_insert_msglog_async", after,
       [](Probe* p) { yub_msglog_insert_msglog_async("x", kBad, false, kBad, kAnswer, U(p)); }},
      {"yub_msglog_batch_status_delete_async", after,
       [](Probe* p) { yub_msglog_batch_status_delete_async("x", 0, kBad, kAnswer, U(p)); }},
      {"yub_msglog_delete_by_session_type_async", after,
       [](Probe* p) { yub_msglog_delete_by_session_type_async(false, 0, kBad, kAnswer, U(p)); }},
      {"yub_msglog_delete_async", after, [](Probe* p) { yub_msglog_delete_async("x", 0, "y", kBad, kAnswer, U(p)); }},
      {"yub_msglog_delete_all_async", after,
       [](Probe* p) { yub_msglog_delete_all_async(false, kBad, kAnswer, U(p)); }},
      {"yub_msglog_delete_by_time_async", after,
       [](Probe* p) { yub_msglog_delete_by_time_async("x", 0, 0, 1, kBad, kAnswer, U(p)); }},
      {"yub_msglog_export_db_async", after,
       [](Probe* p) { yub_msglog_export_db_async("", kBad, kAnswer, U(p)); }},
      {"yub_msglog_import_db_async", after,
       [](Probe* p) { yub_msglog_import_db_async("", kBad, kAnswer, U(p), nullptr, nullptr); }},
      {"yub_msglog_update_localext_async", after,
       [](Probe* p) { yub_msglog_update_localext_async("x", kBad, kBad, kAnswer, U(p)); }},
      {"yub_msglog_read_all_async", after, [](Probe* p) { yub_msglog_read_all_async(kBad, kAnswer, U(p)); }},
      {"yub_msglog_delete_history_online_async", after,
       [](Probe* p) { yub_msglog_delete_history_online_async("x", true, kBad, kAnswer, U(p)); }},
      {"yub_msglog_send_receipt_async", after,
       [](Probe* p) { yub_msglog_send_receipt_async(kBad, kBad, kAnswer, U(p)); }},
      // Pass-through proxy and plug-in: the enter data's refusal comes inside
      // the call.
      {"yub_pass_through_proxy_send_http_request", after,
       [](Probe* p) { yub_pass_through_proxy_send_http_request("x", "/", 1, kBad, kBad, kBad, kAnswer, U(p)); }},
      {"yub_plugin_chatroom_request_enter_async", in_call,
       [](Probe* p) { yub_plugin_chatroom_request_enter_async(1, kBad, kAnswer, U(p)); }},
      {"yub_robot_get_robots_async", after, [](Probe* p) { yub_robot_get_robots_async(0, kBad, kAnswer, U(p)); }},
      // Recent sessions.
      {"yub_session_query_last_few_session_async", after,
       [](Probe* p) { yub_session_query_last_few_session_async(10, kBad, kAnswer, U(p)); }},
      {"yub_session_query_all_recent_session_async", after,
       [](Probe* p) { yub_session_query_all_recent_session_async(kBad, kAnswer, U(p)); }},
      {"yub_session_query_all_recent_session_with_last_msg_excluded_type_async", after,
       [](Probe* p) { yub_session_query_all_recent_session_with_last_msg_excluded_type_async(kBad, kAnswer, 0, U(p)); }},
      {"yub_session_delete_recent_session_async", after,
       [](Probe* p) { yub_session_delete_recent_session_async(0, "x", kBad, kAnswer, U(p)); }},
      {"yub_session_delete_all_recent_session_async", after,
       [](Probe* p) { yub_session_delete_all_recent_session_async(kBad, kAnswer, U(p)); }},
      {"yub_session_set_unread_count_zero_async", after,
       [](Probe* p) { yub_session_set_unread_count_zero_async(0, "x", kBad, kAnswer, U(p)); }},
      {"yub_session_set_top", after, [](Probe* p) { yub_session_set_top(0, "x", true, kBad, kAnswer, U(p)); }},
      {"yub_session_set_extend_data", after,
       [](Probe* p) { yub_session_set_extend_data(0, "x", kBad, kBad, kAnswer, U(p)); }},
      {"yub_session_reset_all_unread_count_async", after,
       [](Probe* p) { yub_session_reset_all_unread_count_async(kBad, kAnswer, U(p)); }},
      {"yub_session_query_sessiondata_by_id_async", after,
       [](Probe* p) { yub_session_query_sessiondata_by_id_async(0, "x", kBad, kAnswer, U(p)); }},
      {"yub_session_online_service_query_session_list", after,
       [](Probe* p) { yub_session_online_service_query_session_list(0, 0, false, 10, kAnswer, U(p)); }},
      {"yub_session_online_service_query_session", after,
       [](Probe* p) { yub_session_online_service_query_session(0, "x", kAnswer, U(p)); }},
      {"yub_session_online_service_update_session", after,
       [](Probe* p) { yub_session_online_service_update_session(0, "x", kBad, kAnswer, U(p)); }},
      {"yub_session_online_service_delete_session", after,
       [](Probe* p) { yub_session_online_service_delete_session(kBad, kAnswer, U(p)); }},
      // Signalling: no parameters at all.
      {"yub_signaling_create", after, [](Probe* p) { yub_signaling_create(nullptr, kAnswer, U(p)); }},
      {"yub_signaling_close", after, [](Probe* p) { yub_signaling_close(nullptr, kAnswer, U(p)); }},
      {"yub_signaling_join", after, [](Probe* p) { yub_signaling_join(nullptr, kAnswer, U(p)); }},
      {"yub_signaling_leave", after, [](Probe* p) { yub_signaling_leave(nullptr, kAnswer, U(p)); }},
      {"yub_signaling_query_channel_info", after,
       [](Probe* p) { yub_signaling_query_channel_info(nullptr, kAnswer, U(p)); }},
      {"yub_signaling_call", after, [](Probe* p) { yub_signaling_call(nullptr, kAnswer, U(p)); }},
      {"yub_signaling_invite", after, [](Probe* p) { yub_signaling_invite(nullptr, kAnswer, U(p)); }},
      {"yub_signaling_cancel_invite", after, [](Probe* p) { yub_signaling_cancel_invite(nullptr, kAnswer, U(p)); }},
      {"yub_signaling_reject", after, [](Probe* p) { yub_signaling_reject(nullptr, kAnswer, U(p)); }},
      {"yub_signaling_accept", after, [](Probe* p) { yub_signaling_accept(nullptr, kAnswer, U(p)); }},
      {"yub_signaling_control", after, [](Probe* p) { yub_signaling_control(nullptr, kAnswer, U(p)); }},
      // Events.
      {"yub_publish_event", after, [](Probe* p) { yub_publish_event(kBad, kBad, kAnswer, U(p)); }},
      {"yub_subscribe_event", after, [](Probe* p) { yub_subscribe_event(1, 60, 0, kBad, kBad, kAnswer, U(p)); }},
      {"yub_unsubscribe_event", after, [](Probe* p) { yub_unsubscribe_event(1, kBad, kBad, kAnswer, U(p)); }},
      {"yub_batch_unsubscribe_event", after,
       [](Probe* p) { yub_batch_unsubscribe_event(1, kBad, kAnswer, U(p)); }},
      {"yub_query_subscribe_event", after,
       [](Probe* p) { yub_query_subscribe_event(1, kBad, kBad, kAnswer, U(p)); }},
      {"yub_batch_query_subscribe_event", after,
       [](Probe* p) { yub_batch_query_subscribe_event(1, kBad, kAnswer, U(p)); }},
      // Super-teams.
      {"yub_super_team_invite_async", after,
       [](Probe* p) { yub_super_team_invite_async("1", kBad, kBad, kAnswer, U(p)); }},
      {"yub_super_team_invite_async2", after,
       [](Probe* p) { yub_super_team_invite_async2("1", kBad, "x", kBad, kBad, kAnswer, U(p)); }},
      {"yub_super_team_kick_async", after,
       [](Probe* p) { yub_super_team_kick_async("1", kBad, kBad, kAnswer, U(p)); }},
      {"yub_super_team_leave_async", after, [](Probe* p) { yub_super_team_leave_async("1", kBad, kAnswer, U(p)); }},
      {"yub_super_team_update_team_info_async", after,
       [](Probe* p) { yub_super_team_update_team_info_async("1", kBad, kBad, kAnswer, U(p)); }},
      {"yub_super_team_update_my_property_async", after,
       [](Probe* p) { yub_super_team_update_my_property_async(kBad, kBad, kAnswer, U(p)); }},
      {"yub_super_team_apply_join_async", after,
       [](Probe* p) { yub_super_team_apply_join_async("1", "x", kBad, kAnswer, U(p)); }},
      {"yub_super_team_pass_join_apply_async", after,
       [](Probe* p) { yub_super_team_pass_join_apply_async("1", "x", kBad, kAnswer, U(p)); }},
      {"yub_super_team_reject_join_apply_async", after,
       [](Probe* p) { yub_super_team_reject_join_apply_async("1", "x", "y", kBad, kAnswer, U(p)); }},
      {"yub_super_team_add_managers_async", after,
       [](Probe* p) { yub_super_team_add_managers_async("1", kBad, kBad, kAnswer, U(p)); }},
      {"yub_super_team_remove_managers_async", after,
       [](Probe* p) { yub_super_team_remove_managers_async("1", kBad, kBad, kAnswer, U(p)); }},
      {"yub_super_team_transfer_team_async", after,
       [](Probe* p) { yub_super_team_transfer_team_async("1", "x", false, kBad, kAnswer, U(p)); }},
      {"yub_super_team_update_other_nick_async", after,
       [](Probe* p) { yub_super_team_update_other_nick_async(kBad, kBad, kAnswer, U(p)); }},
      {"yub_super_team_accept_invitation_async", after,
       [](Probe* p) { yub_super_team_accept_invitation_async("1", "x", kBad, kAnswer, U(p)); }},
      {"yub_super_team_reject_invitation_async", after,
       [](Probe* p) { yub_super_team_reject_invitation_async("1", "x", "y", kBad, kAnswer, U(p)); }},
      {"yub_super_team_mute_member_async", after,
       [](Probe* p) { yub_super_team_mute_member_async("1", "x", true, kBad, kAnswer, U(p)); }},
      {"yub_super_team_mute_async", after,
       [](Probe* p) { yub_super_team_mute_async("1", true, kBad, kAnswer, U(p)); }},
      {"yub_super_team_query_team_info_online_async", after,
       [](Probe* p) { yub_super_team_query_team_info_online_async("1", kBad, kAnswer, U(p)); }},
      {"yub_super_team_query_all_my_teams_async", after,
       [](Probe* p) { yub_super_team_query_all_my_teams_async(kBad, kAnswer, U(p)); }},
      {"yub_super_team_query_all_my_teams_info_async", after,
       [](Probe* p) { yub_super_team_query_all_my_teams_info_async(kBad, kAnswer, U(p)); }},
      {"yub_super_team_query_teams_info_by_keyword_async", after,
       [](Probe* p) { yub_super_team_query_teams_info_by_keyword_async("x", kBad, kAnswer, U(p)); }},
      {"yub_super_team_query_my_all_member_infos_async", after,
       [](Probe* p) { yub_super_team_query_my_all_member_infos_async(kBad, kAnswer, U(p)); }},
      {"yub_super_team_query_team_members_async", after,
       [](Probe* p) { yub_super_team_query_team_members_async("1", true, kBad, kAnswer, U(p)); }},
      {"yub_super_team_query_team_member_async", after,
       [](Probe* p) { yub_super_team_query_team_member_async("1", "x", kBad, kAnswer, U(p)); }},
      {"yub_super_team_query_team_info_async", after,
       [](Probe* p) { yub_super_team_query_team_info_async("1", kBad, kAnswer, U(p)); }},
      // System messages.
      {"yub_sysmsg_query_msg_async", after, [](Probe* p) { yub_sysmsg_query_msg_async(10, 0, kBad, kAnswer, U(p)); }},
      {"yub_sysmsg_query_unread_count", after, [](Probe* p) { yub_sysmsg_query_unread_count(kBad, kAnswer, U(p)); }},
      {"yub_sysmsg_set_status_async", after,
       [](Probe* p) { yub_sysmsg_set_status_async(1, 1, kBad, kAnswer, U(p)); }},
      {"yub_sysmsg_read_all_async", after, [](Probe* p) { yub_sysmsg_read_all_async(kBad, kAnswer, U(p)); }},
      {"yub_sysmsg_delete_async", after, [](Probe* p) { yub_sysmsg_delete_async(1, kBad, kAnswer, U(p)); }},
      {"yub_sysmsg_delete_all_async", after, [](Probe* p) { yub_sysmsg_delete_all_async(kBad, kAnswer, U(p)); }},
      {"yub_sysmsg_set_logs_status_by_type_async", after,
       [](Probe* p) { yub_sysmsg_set_logs_status_by_type_async(0, 1, kBad, kAnswer, U(p)); }},
      {"yub_sysmsg_delete_logs_by_type_async", after,
       [](Probe* p) { yub_sysmsg_delete_logs_by_type_async(0, kBad, kAnswer, U(p)); }},
      // Talk: a send is answered through the acknowledgement callback; a
      // recall of a text that is no JSON object is answered inside the call.
      {"yub_talk_send_msg", after,
       [](Probe* p) {
         // The send has no parameter for its result, so the callback must be registered before it.
         // The registration is not bound to one message: it stays in place with this probe as its
         // user data after the row has run.
         yub_talk_reg_ack_cb(nullptr, kAnswer, U(p));
         // The text cannot be read as a message, and still the host must get an acknowledgement
         // for it.
         yub_talk_send_msg(kBad, kBad, nullptr, nullptr);
       }},
      {"yub_talk_recall_msg", in_call, [](Probe* p) { yub_talk_recall_msg(kBad, "x", kBad, kAnswer, U(p)); }},
      // Teams.
      {"yub_team_create_team_async", after,
       [](Probe* p) { yub_team_create_team_async(kBad, kBad, "x", kBad, kAnswer, U(p)); }},
      {"yub_team_invite_async", after, [](Probe* p) { yub_team_invite_async("1", kBad, "x", kBad, kAnswer, U(p)); }},
      {"yub_team_invite_async2", after,
       [](Probe* p) { yub_team_invite_async2("1", kBad, "x", kBad, kBad, kAnswer, U(p)); }},
      {"yub_team_kick_async", after, [](Probe* p) { yub_team_kick_async("1", kBad, kBad, kAnswer, U(p)); }},
      {"yub_team_leave_async", after, [](Probe* p) { yub_team_leave_async("1", kBad, kAnswer, U(p)); }},
      {"yub_team_dismiss_async", after, [](Probe* p) { yub_team_dismiss_async("1", kBad, kAnswer, U(p)); }},
      {"yub_team_update_team_info_async", after,
       [](Probe* p) { yub_team_update_team_info_async("1", kBad, kBad, kAnswer, U(p)); }},
      {"yub_team_apply_join_async", after,
       [](Probe* p) { yub_team_apply_join_async("1", "x", kBad, kAnswer, U(p)); }},
      {"yub_team_pass_join_apply_async", after,
       [](Probe* p) { yub_team_pass_join_apply_async("1", "x", kBad, kAnswer, U(p)); }},
      {"yub_team_reject_join_apply_async", after,
       [](Probe* p) { yub_team_reject_join_apply_async("1", "x", "y", kBad, kAnswer, U(p)); }},
      {"yub_team_add_managers_async", after,
       [](Probe* p) { yub_team_add_managers_async("1", kBad, kBad, kAnswer, U(p)); }},
      {"yub_team_remove_managers_async", after,
       [](Probe* p) { yub_team_remove_managers_async("1", kBad, kBad, kAnswer, U(p)); }},
      {"yub_team_transfer_team_async", after,
       [](Probe* p) { yub_team_transfer_team_async("1", "x", false, kBad, kAnswer, U(p)); }},
      {"yub_team_update_my_property_async", after,
       [](Probe* p) { yub_team_update_my_property_async(kBad, kBad, kAnswer, U(p)); }},
      {"yub_team_update_other_nick_async", after,
       [](Probe* p) { yub_team_update_other_nick_async(kBad, kBad, kAnswer, U(p)); }},
      {"yub_team_accept_invitation_async", after,
       [](Probe* p) { yub_team_accept_invitation_async("1", "x", kBad, kAnswer, U(p)); }},
      {"yub_team_reject_invitation_async", after,
       [](Probe* p) { yub_team_reject_invitation_async("1", "x", "y", kBad, kAnswer, U(p)); }},
      {"yub_team_query_team_info_online_async", after,
       [](Probe* p) { yub_team_query_team_info_online_async("1", kBad, kAnswer, U(p)); }},
      {"yub_team_mute_member_async", after,
       [](Probe* p) { yub_team_mute_member_async("1", "x", true, kBad, kAnswer, U(p)); }},
      {"yub_team_mute_async", after, [](Probe* p) { yub_team_mute_async("1", true, kBad, kAnswer, U(p)); }},
      {"yub_team_query_mute_list_online_async", after,
       [](Probe* p) { yub_team_query_mute_list_online_async("1", kBad, kAnswer, U(p)); }},
      {"yub_team_query_all_my_teams_async", after,
       [](Probe* p) { yub_team_query_all_my_teams_async(kBad, kAnswer, U(p)); }},
      {"yub_team_query_all_my_teams_info_async", after,
       [](Probe* p) { yub_team_query_all_my_teams_info_async(kBad, kAnswer, U(p)); }},
      {"yub_team_query_my_all_member_infos_async", after,
       [](Probe* p) { yub_team_query_my_all_member_infos_async(kBad, kAnswer, U(p)); }},
      {"yub_team_query_team_members_async", after,
       [](Probe* p) { yub_team_query_team_members_async("1", true, kBad, kAnswer, U(p)); }},
      {"yub_team_query_team_member_async", after,
       [](Probe* p) { yub_team_query_team_member_async("1", "x", kBad, kAnswer, U(p)); }},
      {"yub_team_query_team_info_async", after,
       [](Probe* p) { yub_team_query_team_info_async("1", kBad, kAnswer, U(p)); }},
      {"yub_team_query_members_invitor", after,
       [](Probe* p) { yub_team_query_members_invitor("1", kBad, kAnswer, U(p)); }},
      {"yub_team_query_teams_info_by_keyword", after,
       [](Probe* p) { yub_team_query_teams_info_by_keyword("x", kAnswer, kBad, U(p)); }},
      {"yub_team_msg_ack_read", after, [](Probe* p) { yub_team_msg_ack_read("1", kBad, kBad, kAnswer, U(p)); }},
      {"yub_team_msg_query_unread_list", after,
       [](Probe* p) { yub_team_msg_query_unread_list("1", kBad, kBad, kAnswer, U(p)); }},
      // Tools: with no word list held the text comes back inside the call.
      {"yub_tool_filter_client_antispam_async", in_call,
       [](Probe* p) { yub_tool_filter_client_antispam_async("x", "*", "", kBad, kAnswer, U(p)); }},
      {"yub_tool_get_audio_text_async", after,
       [](Probe* p) { yub_tool_get_audio_text_async(kBad, kBad, kAnswer, U(p)); }},
      // Object storage.
      {"yub_ulk_init_config", after, [](Probe* p) { yub_ulk_init_config(kBad, kAnswer, kBad, U(p)); }},
      {"yub_ulk_download_media", after,
       [](Probe* p) { yub_ulk_download_media(kBad, kAnswer, U(p), nullptr, nullptr); }},
      {"yub_ulk_download_media_ex", after,
       [](Probe* p) {
         // Just the result callback and its user data are given. With everything behind them null,
         // a count on the probe can come from the result alone.
         yub_ulk_download_media_ex(kBad, kBad, kAnswer, U(p), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
       }},
      {"yub_ulk_upload", after, [](Probe* p) { yub_ulk_upload("", kAnswer, U(p), nullptr, nullptr); }},
      {"yub_ulk_upload2", after, [](Probe* p) { yub_ulk_upload2("", "x", kAnswer, U(p), nullptr, nullptr); }},
      {"yub_ulk_upload_ex", after,
       [](Probe* p) {
         yub_ulk_upload_ex("", kBad, kAnswer, U(p), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
       }},
      {"yub_ulk_upload_ex2", after,
       [](Probe* p) {
         yub_ulk_upload_ex2("", "x", kBad, kAnswer, U(p), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
       }},
      {"yub_ulk_download", after, [](Probe* p) { yub_ulk_download("", kAnswer, U(p), nullptr, nullptr); }},
      {"yub_ulk_download_ex", after,
       [](Probe* p) {
         yub_ulk_download_ex("", kBad, kAnswer, U(p), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
       }},
      {"yub_ulk_safeurl_to_originurl", after,
       [](Probe* p) { yub_ulk_safeurl_to_originurl("", kBad, kAnswer, U(p)); }},
      // Users.
      {"yub_user_set_black", after, [](Probe* p) { yub_user_set_black("x", true, kBad, kAnswer, U(p)); }},
      {"yub_user_set_mute", after, [](Probe* p) { yub_user_set_mute("x", true, kBad, kAnswer, U(p)); }},
      {"yub_user_get_mute_blacklist", after, [](Probe* p) { yub_user_get_mute_blacklist(kBad, kAnswer, U(p)); }},
      {"yub_user_get_user_name_card", after,
       [](Probe* p) { yub_user_get_user_name_card(kBad, kBad, kAnswer, U(p)); }},
      {"yub_user_get_user_name_card_online", after,
       [](Probe* p) { yub_user_get_user_name_card_online(kBad, kBad, kAnswer, U(p)); }},
      {"yub_user_update_my_user_name_card", after,
       [](Probe* p) { yub_user_update_my_user_name_card(kBad, kBad, kAnswer, U(p)); }},
      {"yub_user_query_by_keyword", after, [](Probe* p) { yub_user_query_by_keyword("x", kBad, kAnswer, U(p)); }},
  };
}

// Functions with a callback that are rows of their own tests below: the
// login (its steps) and the clean-up that waits (it ends the library).
const std::set<std::string> kOwnTests = {"yub_client_login", "yub_client_cleanup2"};

// Every function the public headers declare with a callback parameter that
// is not a registration.
std::set<std::string> FunctionsTakingAResultCallback() {
  // A set, so a function declared in more than one header counts once.
  std::set<std::string> names;
  // Group 1 is the function's name, group 2 its parameter list. Leaving out semicolons, braces and
  // "#" keeps a match inside one declaration, so it cannot run on into the next one or into a
  // preprocessor line. Line breaks are allowed, which lets a declaration span several lines. The
  // name must be followed by a parenthesis, so a return type that starts with yub_ is passed over.
  const std::regex declaration(R"(YUB_SDK_EXPORT\s+[^;{}#]*?\b(yub_\w+)\s*\(([^;{}#]*?)\)\s*;)");
  // The macro has to be a string literal, since the folder name is joined to it at compile time.
  // Folders below this one are not entered, so headers placed there would go unchecked.
  for (const auto& entry : std::filesystem::directory_iterator(YUB_TEST_INCLUDE_DIR "/yub_sdk")) {
    std::ifstream in(entry.path());
    std::stringstream text;
    // The whole header is read at once, because a search line by line would miss declarations that
    // are broken over several lines.
    text << in.rdbuf();
    const std::string header = text.str();
    // The iterator points into `header` and refers to `declaration`; both must outlive the loop,
    // which a temporary string would not.
    for (std::sregex_iterator it(header.begin(), header.end(), declaration), end; it != end; ++it) {
      const std::string name = (*it)[1];
      // A callback is recognised by "_cb_func" in its type name, so a callback type named
      // otherwise would escape the check. Names with "_reg_" are left out: they store a callback
      // for later events, and no single answer belongs to the call.
      if ((*it)[2].str().find("_cb_func") != std::string::npos && name.find("_reg_") == std::string::npos)
        names.insert(name);
    }
  }
  return names;
}

// Gives the tests the library's start and end from the base fixture and one way to make a call
// under the host's lock. Each test calls Init itself, so it can change settings before the library
// starts.
class AnswersAfterCall : public YubInitFixture {
 protected:
  // Calls `row` holding the probe's lock, as a host holding its own lock
  // around the call would.
  static void CallHolding(const Row& row, Probe* probe) {
    // Held until this function returns, which covers the call and the setting of the flag below.
    std::lock_guard<std::timed_mutex> hold(probe->call_lock);
    // Must come before the call; otherwise an answer given inside it would look like one from
    // another thread and would try the lock this thread holds.
    probe->caller = std::this_thread::get_id();
    row.call(probe);
    // Set under the lock, so a library thread waiting for it in Record finds the flag true as soon
    // as it gets in.
    probe->returned = true;
  }
};

TEST_F(AnswersAfterCall, EveryFunctionTakingAResultCallbackHasARow) {
  // Starting with the functions tested on their own makes them count as covered. The reverse check
  // at the end then also makes sure that they still exist in the headers.
  std::set<std::string> rows(kOwnTests);
  for (const Row& row : Rows())
    EXPECT_TRUE(rows.insert(row.name).second) << row.name << " has two rows";
  // Taken from the headers as they are now, so a function added there fails this test until it
  // gets a row.
  const std::set<std::string> declared = FunctionsTakingAResultCallback();
  // Guards the comparison itself: if the folder or the pattern no longer fitted, few or no names
  // would be found, and the loop over them would pass without checking anything.
  ASSERT_GT(declared.size(), 100u);
  // The two loops compare both ways: this one finds functions without a row, the next finds rows
  // whose function was renamed, removed or no longer takes a callback.
  for (const std::string& name : declared)
    EXPECT_TRUE(rows.count(name)) << name << " takes a callback but has no row";
  for (const std::string& name : rows)
    EXPECT_TRUE(declared.count(name)) << name << " has a row but takes no result callback";
}

TEST_F(AnswersAfterCall, WithoutALoginAndWithUnreadableTextsEachCallIsAnsweredOnceAfterItReturned) {
  // The log upload waits to gather lines; nothing here needs it to.
  yub::Timing().sdk_log_pack_delay = base::TimeDelta();
  // Both delays are set before Init, so the library starts with them. They outlive this test's
  // library, which is why they are put back at the end.
  yub::Timing().sdk_log_pack_delay_with_text = base::TimeDelta();
  ASSERT_TRUE(Init());
  // Kept in one vector, as its order ties each row to the probe with the same index.
  const std::vector<Row> rows = Rows();
  // A probe holds a mutex and atomics and cannot be moved. Behind a pointer it also keeps its
  // address while the vector grows, and that address is what the library holds as user data.
  std::vector<std::unique_ptr<Probe>> probes;
  // All calls are made before the test waits for any answer, so the rows share one wait instead of
  // adding up one each.
  for (const Row& row : rows) {
    probes.push_back(std::make_unique<Probe>());
    CallHolding(row, probes.back().get());
  }
  // An expectation and not an assertion: if a row stays silent, the checks below still run and
  // name it, and the library is still cleaned up.
  EXPECT_TRUE(PollUntil([&rows, &probes] {
    // One answer for each row is enough to go on. Whether a second one follows can be told only
    // after the clean-up.
    for (size_t i = 0; i < rows.size(); ++i)
      if (probes[i]->answers.load() == 0)
        return false;
    return true;
  }));
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const Probe& probe = *probes[i];
    if (row.comes == Comes::kInCall) {
      // Exactly one on this thread: zero would mean that the promised answer came from elsewhere
      // or not at all.
      EXPECT_EQ(probe.on_caller_thread.load(), 1) << row.name << " promises its answer inside the call";
    } else {
      EXPECT_EQ(probe.on_caller_thread.load(), 0) << row.name << " answered on the host's thread, inside the call";
      EXPECT_EQ(probe.before_return.load(), 0) << row.name << " answered before the call returned";
    }
    // Holds for both kinds of row. An answer inside the call does not try the lock, so it cannot
    // raise this counter either.
    EXPECT_EQ(probe.lock_never_free.load(), 0) << row.name << " answered while the call waited for the answer";
  }
  // Nothing runs in the library once it is cleaned up: what was counted by
  // now is every answer there will be.
  Cleanup();
  // Puts the shortened delays back for later tests in the same process, after the clean-up, so no
  // running library sees them change.
  yub::ResetTimingForTesting();
  // Checked last, when a late second answer would have been counted. Zero shows a host left
  // waiting, two a host told twice.
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(probes[i]->answers.load(), 1) << rows[i].name;
}

// A text that reads is acknowledged "not logged in" before any login, as
// every other operation answers then.
TEST_F(AnswersAfterCall, AValidTextSentBeforeAnyLoginIsAcknowledgedNotLoggedIn) {
  ASSERT_TRUE(Init());
  // The lock is needed because acknowledgements arrive on a library thread while the test thread
  // looks at the list.
  struct Ack {
    std::mutex lock;
    std::vector<std::string> texts;
  } acks;
  // The lambda captures nothing, as it must turn into a plain function pointer; the list reaches
  // it as user data.
  yub_talk_reg_ack_cb(
      nullptr,
      [](const char* text, const void* user_data) {
        auto* into = static_cast<Ack*>(const_cast<void*>(user_data));
        std::lock_guard<std::mutex> hold(into->lock);
        // A null text is stored as an empty one, so the acknowledgement still counts and fails on
        // its content below instead of crashing here.
        into->texts.emplace_back(text ? text : "");
      },
      &acks);
  // The message's own id is a word that appears nowhere else, so finding it in the acknowledgement
  // ties the answer to this message.
  yub_talk_send_msg(R"({"msg_type":0,"to_type":0,"to_accid":"peer","client_msg_id":"before-login","msg_body":"hi"})",
                    nullptr, nullptr, nullptr);
  ASSERT_TRUE(PollUntil([&acks] {
    std::lock_guard<std::mutex> hold(acks.lock);
    return !acks.texts.empty();
  }));
  // After this no library thread adds to the list, so the lines below read it without the lock and
  // the count is final.
  Cleanup();
  // An assertion, because taking the front of an empty vector is undefined.
  ASSERT_EQ(acks.texts.size(), 1u);
  const std::string& ack = acks.texts.front();
  // The spaces around the colon are optional, so the test does not depend on how the JSON is laid
  // out. The word boundary at the end keeps a longer number that begins with the same digits from
  // matching.
  EXPECT_TRUE(std::regex_search(ack, std::regex("\"rescode\"\\s*:\\s*" + std::to_string(kYUBResNotLogined) + "\\b")))
      << ack;
  EXPECT_NE(ack.find("before-login"), std::string::npos) << ack;
}

// What an operation that cannot start tells the host: the code, and the
// text its callback carries beside it.
struct Heard {
  // Guards the three fields below, which a library thread writes while the test thread polls.
  std::mutex lock;
  int answers = 0;
  int code = 0;
  std::string text;

  // Every adapter in Refusals ends here, whatever the shape of its callback. A later answer
  // overwrites the code and the text but still raises the count, so a repeated answer shows up
  // there.
  static void Record(const void* user_data, int code, const char* text) {
    auto* into = static_cast<Heard*>(const_cast<void*>(user_data));
    std::lock_guard<std::mutex> hold(into->lock);
    ++into->answers;
    into->code = code;
    // A null is written out as a word, so it cannot pass for the empty text that several rows
    // expect.
    into->text = text ? text : "(null)";
  }
  // For use while the library runs. After the clean-up the fields can be read directly.
  int Answers() {
    std::lock_guard<std::mutex> hold(lock);
    return answers;
  }
};

// One operation that cannot start: the call, the code it must report, and a check of its own for
// the text, as the texts differ too much for a plain comparison.
struct Refusal {
  const char* name;
  std::function<void(Heard*)> call;
  int code;
  std::function<void(const std::string&)> check_text;
};

void IsEmpty(const std::string& text) { EXPECT_EQ(text, ""); }

// Builds the table and the adapters that fit each callback's arguments to Heard::Record. The
// adapters capture nothing, so they still turn into function pointers when a row's own lambda
// holds a copy of them.
std::vector<Refusal> Refusals() {
  // The unnamed argument is the extension text, which these rows do not check.
  const auto robots = [](int code, const char* robots, const char*, const void* user_data) {
    Heard::Record(user_data, code, robots);
  };
  // This callback reports a result type instead of an error code. It is stored as the code, and
  // the reason for the failure is looked for in the JSON text.
  const auto scenes = [](YUBUlkInitConfigResultType type, const char* json, const char*, const void* user_data) {
    Heard::Record(user_data, type, json);
  };
  const auto origin = [](int code, const char* url, const void* user_data) { Heard::Record(user_data, code, url); };
  // The file path; the call and resource ids are empty too.
  const auto download = [](int code, const char* path, const char* call_id, const char* res_id, const char*,
                           const void* user_data) {
    // Joins the three texts, so one check for an empty result covers them all. Each must be a real
    // string: a null would be undefined here.
    Heard::Record(user_data, code, std::string(path).append(call_id).append(res_id).c_str());
  };
  return {
      {"yub_robot_get_robots_async", [robots](Heard* h) { yub_robot_get_robots_async(0, "", robots, h); },
       kYUBResNotLogined, [](const std::string& text) { EXPECT_EQ(text, "null\n"); }},
      // Each scene named fails for the reason: all failed.
      {"yub_ulk_init_config",
       [scenes](Heard* h) {
         // A readable list with one scene, so the refusal comes from the lack of a login and not
         // from the text.
         yub_ulk_init_config(R"([{"yub_ulk_tag_name":"photos","yub_ulk_tag_survival_time":60}])", scenes, "", h);
       },
       kYUBUlkInitConfigResultAllFailed,
       [](const std::string& text) {
         // The code must follow the colon directly, so this check relies on the library writing
         // the JSON without spaces. The word boundary rules out longer numbers.
         EXPECT_TRUE(std::regex_search(text, std::regex(R"("yub_ulk_init_config_errcode":)" +
                                                        std::to_string(kYUBResNotLogined) + "\\b")))
             << text;
         EXPECT_NE(text.find(R"("yub_ulk_tag_name":"photos")"), std::string::npos) << text;
         // With one scene that failed, the answer must not carry a list of successes, not even an
         // empty one.
         EXPECT_EQ(text.find("yub_ulk_init_config_succeed"), std::string::npos) << text;
       }},
      {"yub_ulk_safeurl_to_originurl",
       [origin](Heard* h) { yub_ulk_safeurl_to_originurl("http://x/?_im_url=1", "", origin, h); }, kYUBResNotLogined,
       IsEmpty},
      // A message that is not a JSON object names no attachment.
      {"yub_ulk_download_media", [download](Heard* h) { yub_ulk_download_media(kBad, download, h, nullptr, nullptr); },
       kYUBResMsgNotConvertible, IsEmpty},
      {"yub_ulk_download_media_ex",
       [download](Heard* h) {
         // Valid JSON, but an array and not an object. The row before sends text that is no JSON
         // at all, and both must end in the same code.
         yub_ulk_download_media_ex("[]", "", download, h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
       },
       kYUBResMsgNotConvertible, IsEmpty},
  };
}

// Operations that need a login, or a message to read, and get neither tell
// the host why, once: none leaves it waiting for an answer that never comes.
TEST_F(AnswersAfterCall, OperationsThatCannotStartAnswerWhy) {
  ASSERT_TRUE(Init());
  const std::vector<Refusal> refusals = Refusals();
  // Held by pointer for the same reason as the probes: the mutex cannot be moved, and the library
  // keeps the address.
  std::vector<std::unique_ptr<Heard>> heard;
  for (const Refusal& refusal : refusals) {
    // Created before the call, since the answer may arrive before the call has returned.
    heard.push_back(std::make_unique<Heard>());
    refusal.call(heard.back().get());
  }
  // Waits through the locked reader until each operation has answered at least once.
  EXPECT_TRUE(PollUntil([&heard] {
    for (const auto& one : heard)
      if (one->Answers() == 0)
        return false;
    return true;
  }));
  // Ends the library first, so that an answer given twice is in the count and the fields can be
  // read without the lock.
  Cleanup();
  for (size_t i = 0; i < refusals.size(); ++i) {
    SCOPED_TRACE(refusals[i].name);
    EXPECT_EQ(heard[i]->answers, 1);
    EXPECT_EQ(heard[i]->code, refusals[i].code);
    refusals[i].check_text(heard[i]->text);
  }
}

// The login answers each of its steps; none comes inside the call.
TEST_F(AnswersAfterCall, ALoginToNowhereAnswersAfterItsCall) {
  ASSERT_TRUE(Init());
  Probe probe;
  // The row is a temporary that lives until the call is done, which is long enough because the
  // library keeps only the probe. The byte FF is not valid UTF-8, so the login gets texts it
  // cannot use.
  CallHolding({"yub_client_login", Comes::kAfterCall,
               [](Probe* p) { yub_client_login(kBad, "\xff", "", kBad, kAnswer, U(p)); }},
              &probe);
  // Waits for the first step only; the login may report more, so the number of answers is not
  // checked.
  ASSERT_TRUE(PollUntil([&probe] { return probe.answers.load() > 0; }));
  // No callback is given, so the logout adds nothing to the probe.
  yub_client_logout(1, nullptr, nullptr, nullptr);
  Cleanup();
  // Read after the clean-up, so steps reported late are judged as well.
  EXPECT_EQ(probe.on_caller_thread.load(), 0);
  EXPECT_EQ(probe.before_return.load(), 0);
}

// The clean-up that waits answers once the library is gone: on the host's
// thread, inside the call, as it promises.
TEST_F(AnswersAfterCall, TheWaitingCleanupAnswersInsideItsCall) {
  ASSERT_TRUE(Init());
  // This function takes a callback but no user data, and a lambda with captures would not turn
  // into a function pointer. A static variable can be used without a capture.
  static Probe* probe = nullptr;
  Probe own;
  probe = &own;
  // Set by hand, as CallHolding is not used here. An answer on this thread is counted without
  // touching the lock.
  own.caller = std::this_thread::get_id();
  // Ends the library itself, so no Cleanup follows in this test.
  yub_client_cleanup2([](const char*, const void*) { probe->Record(); });
  // Read at once, without polling: the answer must be there when the call returns.
  EXPECT_EQ(own.answers.load(), 1);
  EXPECT_EQ(own.on_caller_thread.load(), 1);
}

}  // namespace

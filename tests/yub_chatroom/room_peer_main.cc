// yub_chatroom_peer: another member of a room in its own process, entered
// anonymously through the chatroom library's C interface, for suites where a
// peer matters:
//   yub_chatroom_peer DATA_DIR ADDRESS RSA_MODULE ROOM_ID NICK
// It says what it hears as lines on standard output:
//   entered ROOM_ID           the room's login succeeded
//   link CONDITION            a link-condition report
//   recv MESSAGE_JSON         a room message of another member (one line)
//   ack CODE CLIENT_MSG_ID    the outcome of one of its sends
//   history CODE JSON         a history answer (one line)
//   exit CODE REASON EXT      it was put out of the room or left it
//   op NAME CODE JSON         the answer of a room operation (one line)
// and takes commands as lines on standard input:
//   send CLIENT_MSG_ID TEXT   a text message (type 0)
//   sendjson MESSAGE_JSON     any message
//   history QUERY_JSON
//   offer KEY VALUE [EXT_JSON]  a queue element
//   poll [KEY]                the queue's element KEY (none: the first)
//   kick ACCOUNT              puts a member out
//   attribute ATTRIBUTE_JSON  sets or clears a member's attribute
//   role ROLE_JSON            changes its own record, with a notice
//   roominfo ROOM_JSON        changes the room's information, with a notice
//   members QUERY_JSON        a page of members
//   end COUNT                 sends COUNT text messages and returns from main
//                             at once, without leaving the room or cleaning
//                             up, as many hosts end
//   cleanupbesidesenders      from then on every callback runs under one
//                             host mutex; three threads send without a pause
//                             while main cleans up; an ack given inside a
//                             send's own call while that clean-up runs
//                             calls yub_chatroom_cleanup there, holding the
//                             mutex. Once the clean-up has returned and the
//                             senders stopped it says
//                               cleanup IN_CALL REFUSED LATER
//                             (acks given inside a send's call, inner
//                             clean-ups that returned while the outer one
//                             still ran, and those that returned after it:
//                             refused or not, a moment apart cannot tell)
//                             and returns from main
//   quit
// Once main has returned, a callback of the library is a fault: it is written
// to standard error and the peer aborts.
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/core/global_config.h"
#include "core/core/private_server_setting.h"
#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"

namespace {

std::mutex g_print_lock;

// Set as main returns: the exit handlers run from then on, and the host's
// own objects are going.
std::atomic<bool> g_main_returned{false};

void RefuseAfterMain(const std::string& kind) {
  if (!g_main_returned.load())
    return;
  std::fprintf(stderr, "room peer: %s callback after main returned\n", kind.c_str());
  std::abort();
}

// The client ids of the sends still waiting for their acknowledgement, kept
// as many C++ hosts keep them: in a function-local static, made at the first
// send once the room was entered, so the exit handlers destroy it before
// anything the library made at the entry.
std::mutex g_pending_lock;
std::map<std::string, int64_t>& PendingSends() {
  static std::map<std::string, int64_t> pending;
  return pending;
}

void Print(const std::string& kind, const std::string& text) {
  RefuseAfterMain(kind);
  std::string line = kind + " " + text;
  for (char& c : line) {
    if (c == '\n' || c == '\r' || c == '\t')
      c = ' ';
  }
  std::lock_guard<std::mutex> hold(g_print_lock);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Compact(const char* json) {
  Json::Value value;
  if (!json || !base::extension::ParseJson(json, value))
    return json ? json : "";
  return base::extension::WriteCompactJson(value);
}

void OnEnter(int64_t room_id, int step, int code, const char*, const char*, const void*) {
  if (step == kYUBChatRoomEnterStepRoomAuthOver && code == 200)
    Print("entered", std::to_string(room_id));
}

void OnLink(int64_t, int condition, const char*, const void*) { Print("link", std::to_string(condition)); }

void OnReceive(int64_t, const char* msg, const char*, const void*) { Print("recv", Compact(msg)); }

// The host of "cleanupbesidesenders": its callbacks share one mutex, as a
// host that hands what it hears to its own state under one lock does.
std::atomic<bool> g_one_host_lock{false};
std::mutex g_host_lock;
// The clean-up main runs, and what the acks given inside a send's call did.
std::atomic<bool> g_cleanup_running{false};
std::atomic<int> g_in_call_acks{0};
std::atomic<int> g_inner_refused{0};
std::atomic<int> g_inner_later{0};
// A send of this thread is under way: an ack now is given inside its call.
thread_local bool t_sending = false;

void CleanUpInsideTheAnswer() {
  if (!t_sending || !g_cleanup_running.load())
    return;
  g_in_call_acks.fetch_add(1);
  yub_chatroom_cleanup();
  // Refused, it returns at once; let in, it waits for the clean-up main
  // runs, which cannot end while this thread holds the host's mutex.
  (g_cleanup_running.load() ? g_inner_refused : g_inner_later).fetch_add(1);
}

void OnAck(int64_t, int code, const char* msg, const char*, const void*) {
  RefuseAfterMain("ack");
  std::unique_lock<std::mutex> host;
  if (g_one_host_lock.load()) {
    host = std::unique_lock<std::mutex>(g_host_lock);
    // The host takes its time with each answer, so answers wait for the
    // library's thread while the clean-up runs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (std::chrono::steady_clock::now() < until) {
    }
    CleanUpInsideTheAnswer();
    return;
  }
  Json::Value value;
  (void)base::extension::ParseJson(msg ? msg : "", value);
  {
    std::lock_guard<std::mutex> hold(g_pending_lock);
    PendingSends().erase(value.isObject() ? value["client_msg_id"].asString() : std::string());
  }
  Print("ack", std::to_string(code) + " " + (value.isObject() ? value["client_msg_id"].asString() : ""));
}

void OnHistory(int64_t, int code, const char* result, const char*, const void*) {
  Print("history", std::to_string(code) + " " + Compact(result));
}

void OnExit(int64_t, int code, int reason, const char* ext, const void*) {
  Print("exit", std::to_string(code) + " " + std::to_string(reason) + " " + (ext ? ext : ""));
}

// The answer of a room operation, named by its user_data.
void OnOperation(int64_t, int code, const char* result, const char*, const void* name) {
  Print("op", std::string(static_cast<const char*>(name)) + " " + std::to_string(code) + " " + Compact(result));
}
void OnPlainOperation(int64_t room_id, int code, const char* ext, const void* name) {
  OnOperation(room_id, code, "", ext, name);
}

// A room operation's command: its words after the verb.
void Operation(int64_t room_id, const std::string& verb, const std::string& rest) {
  const size_t gap = rest.find(' ');
  const std::string first = rest.substr(0, gap);
  const std::string second = gap == std::string::npos ? std::string() : rest.substr(gap + 1);
  if (verb == "offer") {
    const size_t ext_gap = second.find(' ');
    const std::string ext = ext_gap == std::string::npos ? std::string() : second.substr(ext_gap + 1);
    yub_chatroom_queue_offer_async(room_id, first.c_str(), second.substr(0, ext_gap).c_str(), ext.c_str(),
                                   OnPlainOperation, "offer");
  } else if (verb == "poll") {
    yub_chatroom_queue_poll_async(room_id, first.c_str(), nullptr, OnOperation, "poll");
  } else if (verb == "kick") {
    yub_chatroom_kick_member_async(room_id, first.c_str(), "", nullptr, OnPlainOperation, "kick");
  } else if (verb == "attribute") {
    yub_chatroom_set_member_attribute_async(room_id, rest.c_str(), nullptr, OnOperation, "attribute");
  } else if (verb == "role") {
    yub_chatroom_update_my_role_async(room_id, rest.c_str(), true, "peer", nullptr, OnPlainOperation, "role");
  } else if (verb == "roominfo") {
    yub_chatroom_update_room_info_async(room_id, rest.c_str(), true, "peer", nullptr, OnPlainOperation, "roominfo");
  } else if (verb == "members") {
    yub_chatroom_get_members_online_async(room_id, rest.c_str(), nullptr, OnOperation, "members");
  }
}

// The development server's key, as a host configured for it would have it.
void ConfigureHandshake(const std::string& rsa_module) {
  auto* config = base::core::GlobalConfig::GetInstance();
  config->nego_key_neca_ = 1;
  config->comm_neca_ = 1;
  config->hand_shake_type_ = 1;
  auto* setting = base::core::PrivateServerSetting::GetInstance();
  setting->nego_key_enca_key_parta_ = rsa_module;
  setting->nego_key_enca_key_partb_ = "10001";
  setting->nego_key_enca_key_version_ = 0;
}

// Sends `count` text messages, each kept among the pending sends first.
void SendPending(int64_t room_id, int count) {
  for (int i = 0; i < count; ++i) {
    Json::Value msg;
    msg["client_msg_id"] = "pending-" + std::to_string(i);
    msg["msg_type"] = 0;
    msg["body"] = "pending";
    {
      std::lock_guard<std::mutex> hold(g_pending_lock);
      PendingSends()[msg["client_msg_id"].asString()] = room_id;
    }
    yub_chatroom_send_msg(room_id, base::extension::WriteCompactJson(msg).c_str());
  }
}

// Three threads send until the clean-up main runs has returned.
void CleanupBesideSenders(int64_t room_id) {
  g_one_host_lock = true;
  std::atomic<bool> stop{false};
  std::atomic<long> made{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 3; ++t) {
    senders.emplace_back([&, t] {
      for (long i = 0; !stop.load(); ++i) {
        Json::Value msg;
        msg["client_msg_id"] = "beside-" + std::to_string(t) + "-" + std::to_string(i);
        msg["msg_type"] = 0;
        msg["body"] = "beside";
        const std::string text = base::extension::WriteCompactJson(msg);
        t_sending = true;
        yub_chatroom_send_msg(room_id, text.c_str());
        t_sending = false;
        made.fetch_add(1);
      }
    });
  }
  // Acks wait for the door's thread once the clean-up begins.
  while (made.load() < 2000)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_cleanup_running = true;
  yub_chatroom_cleanup();
  g_cleanup_running = false;
  stop = true;
  for (std::thread& sender : senders)
    sender.join();
  Print("cleanup", std::to_string(g_in_call_acks.load()) + " " + std::to_string(g_inner_refused.load()) + " " +
                       std::to_string(g_inner_later.load()));
}

void Command(int64_t room_id, const std::string& line) {
  const size_t space = line.find(' ');
  const std::string verb = line.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  if (verb == "send") {
    const size_t gap = rest.find(' ');
    Json::Value msg;
    msg["client_msg_id"] = rest.substr(0, gap);
    msg["msg_type"] = 0;
    msg["body"] = gap == std::string::npos ? std::string() : rest.substr(gap + 1);
    yub_chatroom_send_msg(room_id, base::extension::WriteCompactJson(msg).c_str());
  } else if (verb == "sendjson") {
    yub_chatroom_send_msg(room_id, rest.c_str());
  } else if (verb == "history") {
    yub_chatroom_get_msg_history_online_async(room_id, rest.c_str(), nullptr, OnHistory, nullptr);
  } else {
    Operation(room_id, verb, rest);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s DATA_DIR ADDRESS RSA_MODULE ROOM_ID NICK\n", argv[0]);
    return 2;
  }
  const int64_t room_id = std::stoll(argv[4]);
  yub_chatroom::SetReconnectTiming({50, 20});
  yub_chatroom_init(nullptr);
  ConfigureHandshake(argv[3]);
  yub_chatroom_reg_enter_cb(nullptr, OnEnter, nullptr);
  yub_chatroom_reg_link_condition_cb(nullptr, OnLink, nullptr);
  yub_chatroom_reg_receive_msg_cb(nullptr, OnReceive, nullptr);
  yub_chatroom_reg_send_msg_ack_cb(nullptr, OnAck, nullptr);
  yub_chatroom_reg_exit_cb(nullptr, OnExit, nullptr);
  Json::Value addresses(Json::arrayValue);
  addresses.append(argv[2]);
  Json::Value anonymity;
  anonymity["app_key"] = "devappkey";
  anonymity["app_data_path"] = argv[1];
  anonymity["address"] = base::extension::WriteCompactJson(addresses);
  Json::Value info;
  info["nick"] = argv[5];
  info["random_id"] = 1;
  if (!yub_chatroom_enter_with_anoymity(room_id, base::extension::WriteCompactJson(anonymity).c_str(),
                                        base::extension::WriteCompactJson(info).c_str())) {
    Print("enter", "refused");
    yub_chatroom_cleanup();
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
    if (line == "cleanupbesidesenders") {
      CleanupBesideSenders(room_id);
      g_main_returned = true;
      return 0;
    }
    if (line.rfind("end ", 0) == 0) {
      SendPending(room_id, std::atoi(line.c_str() + 4));
      g_main_returned = true;
      return 0;
    }
    Command(room_id, line);
  }
  yub_chatroom_cleanup();
  g_main_returned = true;
  return 0;
}

// Another member of a live room, in its own process with its own IM and
// chatroom libraries, over their public C interfaces only:
// vorlin_room_peer DATA_DIR SETTINGS_JSON ACCOUNT, with the account's token in
// YUB_PEER_TOKEN (a command line is readable by every user of the machine)
// Logs ACCOUNT in (prints "ready"), then takes commands on standard input:
//   "enter <room_id> <nick>"  asks the IM library for the room's enter data and
//                             enters; prints "entered <room_id>" or
//                             "enter-failed <room_id> <code>", and waits for
//                             that before the next command;
//   "role <role>"             enters next time as <role> ("teacher",
//                             "assistant"), said in the member's extension;
//   "send <id> <text>"        sends a text with the client message id <id>;
//                             prints "ack <id> <code>" when it is answered;
//   "exit"                    leaves the room; prints "exited <code> <reason>";
//   "quit".
// Every message of another member is printed as "receive <id> <from> <text>".
// The demo run (scripts/run.sh) uses it as the lesson's scripted member.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>

#include <json/json.h>

#include "support/yub/peer_program.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"
#include "yub_sdk/yub_plugin.h"

namespace {

using testing_support::PeerPrint;

constexpr auto kWait = std::chrono::seconds(20);

// What the command loop waits for, set from the libraries' threads.
struct Waits {
  std::mutex lock;
  std::condition_variable changed;
  bool logged_in = false;
  bool answered = false;  // the enter data, or the entry's outcome
  int code = 0;
  std::string enter_data;
};
Waits waits;

int64_t g_room = 0;
std::string g_role;

void Answer(int code, const std::string& enter_data = std::string()) {
  std::lock_guard<std::mutex> hold(waits.lock);
  waits.answered = true;
  waits.code = code;
  waits.enter_data = enter_data;
  waits.changed.notify_all();
}

// Waits for the next answer; false when none came in time.
bool AwaitAnswer() {
  std::unique_lock<std::mutex> hold(waits.lock);
  const bool came = waits.changed.wait_for(hold, kWait, [] { return waits.answered; });
  waits.answered = false;
  return came;
}

void OnEnterData(int code, const char* enter_data, const char*, const void*) {
  Answer(code, enter_data ? enter_data : "");
}

void OnEnter(int64_t room_id, int step, int code, const char*, const char*, const void*) {
  if (step == kYUBChatRoomEnterStepRoomAuthOver && code == 200) {
    PeerPrint("entered", std::to_string(room_id).c_str());
    Answer(code);
  } else if (code != 200 && code != 20003) {
    Answer(code);
  }
}

void OnExit(int64_t, int code, int reason, const char*, const void*) {
  PeerPrint("exited", (std::to_string(code) + " " + std::to_string(reason)).c_str());
}

Json::Value Parse(const char* json) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(json ? json : "");
  if (!Json::parseFromStream(builder, in, &value, &errors) || !value.isObject()) return Json::Value(Json::objectValue);
  return value;
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

void OnReceive(int64_t, const char* json, const char*, const void*) {
  const Json::Value msg = Parse(json);
  PeerPrint("receive", (msg["client_msg_id"].asString() + " " + msg["from_id"].asString() + " " +
                        msg["body"].asString()).c_str());
}

void OnAck(int64_t, int code, const char* json, const char*, const void*) {
  PeerPrint("ack", (Parse(json)["client_msg_id"].asString() + " " + std::to_string(code)).c_str());
}

// "send <id> <text>": the text is the rest of the line.
void Send(const std::string& command) {
  std::istringstream in(command.substr(5));
  std::string id, text;
  in >> id;
  std::getline(in >> std::ws, text);
  Json::Value msg(Json::objectValue);
  msg["client_msg_id"] = id;
  msg["msg_type"] = 0;
  msg["body"] = text;
  yub_chatroom_send_msg(g_room, Compact(msg).c_str());
}

void Enter(const std::string& command) {
  std::istringstream in(command.substr(6));
  std::string nick;
  in >> g_room;
  std::getline(in >> std::ws, nick);
  {
    std::unique_lock<std::mutex> hold(waits.lock);
    waits.changed.wait_for(hold, kWait, [] { return waits.logged_in; });
  }
  const std::string room = std::to_string(g_room);
  yub_plugin_chatroom_request_enter_async(g_room, "", &OnEnterData, nullptr);
  if (!AwaitAnswer() || waits.code != 200) {
    PeerPrint("enter-failed", (room + " " + std::to_string(waits.code)).c_str());
    return;
  }
  Json::Value info(Json::objectValue);
  if (!nick.empty()) info["nick"] = nick;
  if (!g_role.empty()) {
    Json::Value ext(Json::objectValue);
    ext["role"] = g_role;
    info["ext"] = Compact(ext);
  }
  if (!yub_chatroom_enter(g_room, waits.enter_data.c_str(), Compact(info).c_str()) ||
      !AwaitAnswer() || waits.code != 200)
    PeerPrint("enter-failed", (room + " " + std::to_string(waits.code)).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (const int failed = testing_support::PeerStart(argc, argv)) return failed;
  yub_chatroom_init(nullptr);
  yub_chatroom_reg_enter_cb(nullptr, &OnEnter, nullptr);
  yub_chatroom_reg_exit_cb(nullptr, &OnExit, nullptr);
  yub_chatroom_reg_receive_msg_cb(nullptr, &OnReceive, nullptr);
  yub_chatroom_reg_send_msg_ack_cb(nullptr, &OnAck, nullptr);
  testing_support::PeerLogin(argv, "ready", [] {
    std::lock_guard<std::mutex> hold(waits.lock);
    waits.logged_in = true;
    waits.changed.notify_all();
  });
  const int code = testing_support::PeerServe([](const std::string& command) {
    if (command.rfind("enter ", 0) == 0) Enter(command);
    if (command.rfind("send ", 0) == 0) Send(command);
    if (command.rfind("role ", 0) == 0) g_role = command.substr(5);
    if (command == "exit") yub_chatroom_exit(g_room);
  });
  yub_chatroom_cleanup();
  return code;
}

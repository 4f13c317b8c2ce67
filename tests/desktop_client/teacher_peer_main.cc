// The teacher of the private-chat suite, in its own process with its own IM
// library, over the library's public C interface only:
// vorlin_teacher_peer DATA_DIR SETTINGS_JSON ACCOUNT TOKEN
// Prints "ready" once logged in, "receive <client_msg_id> <body>" for every
// private message it hears of, "ack <client_msg_id> <code>" for each of its
// sends and "read <json>" for each read receipt of the student. Commands on
// standard input: "send <to> <client_msg_id> <text>", "quit".
#include <sstream>
#include <string>

#include <json/json.h>

#include "support/yub/peer_program.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_sdk/yub_talk.h"

namespace {

using testing_support::PeerPrint;

Json::Value Parse(const char* json) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(json ? json : "");
  if (!Json::parseFromStream(builder, in, &value, &errors)) return Json::Value();
  return value;
}

void Heard(const Json::Value& received) {
  const Json::Value& content = received["content"];
  if (!content.isObject()) return;
  PeerPrint("receive", (content["client_msg_id"].asString() + " " + content["msg_body"].asString()).c_str());
}

void OnReceive(const char* json, const char*, const void*) { Heard(Parse(json)); }

void OnReceiveMsgs(const char* json, const char*, const void*) {
  const Json::Value batch = Parse(json);
  if (batch.isArray())
    for (const Json::Value& received : batch) Heard(received);
}

void OnAck(const char* json, const void*) {
  const Json::Value ack = Parse(json);
  PeerPrint("ack", (ack["msg_id"].asString() + " " + std::to_string(ack["rescode"].asInt())).c_str());
}

void OnRead(int, const char* json, const char*, const void*) { PeerPrint("read", json); }

// "send <to> <id> <text>": the text is the rest of the line.
void Send(const std::string& command) {
  std::istringstream in(command.substr(5));
  std::string to, id, text;
  in >> to >> id;
  std::getline(in >> std::ws, text);
  Json::Value msg;
  msg["to_type"] = 0;
  msg["to_accid"] = to;
  msg["msg_type"] = 0;
  msg["msg_body"] = text;
  msg["client_msg_id"] = id;
  // Counted in the student's unread badge, as a teacher's message is.
  msg["push_need_badge"] = 1;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  yub_talk_send_msg(Json::writeString(writer, msg).c_str(), "", nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int failed = testing_support::PeerStart(argc, argv)) return failed;
  yub_talk_reg_receive_cb(nullptr, OnReceive, nullptr);
  yub_talk_reg_receive_msgs_cb(nullptr, OnReceiveMsgs, nullptr);
  yub_talk_reg_ack_cb(nullptr, OnAck, nullptr);
  yub_msglog_reg_status_changed_cb(nullptr, OnRead, nullptr);
  testing_support::PeerLogin(argv, "ready");
  return testing_support::PeerServe([](const std::string& command) {
    if (command.rfind("send ", 0) == 0) Send(command);
  });
}

// The receiving client of the two-process chat suite, in its own process:
// yub_chat_peer DATA_DIR SETTINGS_JSON ACCOUNT TOKEN
// Prints "ready" once logged in, "receive <client_msg_id>" for every message
// it hears of (alone or in a batch), "dup <client_msg_id>" when one comes a
// second time, "complete <distinct> <repeats>" once it has as many distinct
// messages as the "expect N" command asked for, and "report <distinct>
// <repeats>" for the "report" command; "read <client_msg_id>" sends a read
// receipt for that message and prints "receipt <code>"; recall notices are
// printed as "recall <json>"; reads "quit" to leave.
// Link losses are followed by quick relogins.
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <json/json.h>

#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_sdk/yub_talk.h"

namespace {

std::mutex lock;
std::set<std::string> seen;
std::map<std::string, std::string> contents;  // client id -> message JSON
size_t repeats = 0;
size_t expected = 0;
bool completed = false;

void Print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Under `lock`.
void CheckComplete() {
  if (!completed && expected != 0 && seen.size() >= expected) {
    completed = true;
    Print("complete " + std::to_string(seen.size()) + " " + std::to_string(repeats));
  }
}

std::string OneLine(const char* text) {
  std::string line = text ? text : "";
  for (char& c : line)
    if (c == '\n')
      c = ' ';
  return line;
}

void Heard(const Json::Value& received) {
  const std::string id = received["content"]["client_msg_id"].asString();
  std::lock_guard<std::mutex> hold(lock);
  contents[id] = received["content"].toStyledString();
  const bool first = seen.insert(id).second;
  repeats += first ? 0 : 1;
  Print((first ? "receive " : "dup ") + id);
  CheckComplete();
}

void OnReceive(const char* json, const char*, const void*) {
  Json::Value received;
  if (Json::Reader().parse(json ? json : "", received))
    Heard(received);
}

void OnReceiveMsgs(const char* json, const char*, const void*) {
  Json::Value batch;
  if (Json::Reader().parse(json ? json : "", batch) && batch.isArray())
    for (const Json::Value& received : batch)
      Heard(received);
}

void OnReceipt(int code, const char*, const char*, const void*) { Print("receipt " + std::to_string(code)); }

void OnRecall(int, const char* json, const char*, const void*) { Print("recall " + OneLine(json)); }

void OnLogin(const char* text, const void*) {
  Json::Value login;
  if (Json::Reader().parse(text ? text : "", login) && login["login_step"].asInt() == 3 &&
      login["err_code"].asInt() == 200)
    Print("ready");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: yub_chat_peer DATA_DIR SETTINGS_JSON ACCOUNT TOKEN\n");
    return 2;
  }
  yub::YubTiming& timing = yub::Timing();
  timing.login_retry_unit = base::TimeDelta::FromMilliseconds(20);
  timing.prelogin_retry_delay = base::TimeDelta::FromMilliseconds(20);
  timing.network_check_period = base::TimeDelta::FromMilliseconds(50);
  timing.relogin_delay = base::TimeDelta::FromMilliseconds(20);
  timing.sync_delay = base::TimeDelta::FromMilliseconds(10);
  timing.network_alive = [] { return true; };
  if (!yub_client_init(argv[1], nullptr, argv[2])) {
    Print("init failed");
    return 1;
  }
  yub_talk_reg_receive_cb(nullptr, OnReceive, nullptr);
  yub_talk_reg_receive_msgs_cb(nullptr, OnReceiveMsgs, nullptr);
  yub_talk_reg_recall_msg_cb(nullptr, OnRecall, nullptr);
  yub_client_login("", argv[3], argv[4], "", OnLogin, nullptr);
  std::string command;
  while (std::getline(std::cin, command)) {
    if (command == "quit")
      break;
    if (command.rfind("expect ", 0) == 0) {
      std::lock_guard<std::mutex> hold(lock);
      expected = std::stoul(command.substr(7));
      CheckComplete();
    } else if (command.rfind("read ", 0) == 0) {
      std::string content;
      {
        std::lock_guard<std::mutex> hold(lock);
        content = contents[command.substr(5)];
      }
      yub_msglog_send_receipt_async(content.c_str(), nullptr, OnReceipt, nullptr);
    } else if (command == "report") {
      std::lock_guard<std::mutex> hold(lock);
      Print("report " + std::to_string(seen.size()) + " " + std::to_string(repeats));
    }
  }
  yub_client_cleanup2(nullptr);
  return 0;
}

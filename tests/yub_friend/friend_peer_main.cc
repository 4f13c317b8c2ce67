// Another client of the IM library in its own process, for suites whose
// changes must come from someone else: yub_friend_peer DATA_DIR SETTINGS_JSON
// ACCOUNT TOKEN. Prints "device <id>", then one line per notice: "login
// <json>" ("logged-in" after a successful one), "change <type> <json>", "opt <code>", "event <code> <json>",
// "published <code> <json>". Reads commands from standard input:
//   add ACCOUNT VERIFY_TYPE MESSAGE | delete ACCOUNT | update PROFILE_JSON |
//   publish EVENT_JSON | quit
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "core/core/system_info.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_friend.h"
#include "yub_sdk/yub_subscribe_event.h"

namespace {

std::mutex print_lock;

void Print(const std::string& kind, const char* text) {
  std::string line = text ? text : "";
  for (char& c : line)
    if (c == '\n' || c == '\t')
      c = ' ';
  std::lock_guard<std::mutex> hold(print_lock);
  std::printf("%s %s\n", kind.c_str(), line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: yub_friend_peer DATA_DIR SETTINGS_JSON ACCOUNT TOKEN\n");
    return 2;
  }
  if (!yub_client_init(argv[1], nullptr, argv[2])) {
    Print("init", "failed");
    return 1;
  }
  Print("device", base::core::GetLoginDeviceIDEx().c_str());
  yub_friend_reg_changed_cb(
      nullptr, [](int type, const char* json, const char*, const void*) { Print("change " + std::to_string(type), json); },
      nullptr);
  yub_subscribe_event_reg_push_event_cb(
      nullptr, [](int code, const char* json, const char*, const void*) { Print("event " + std::to_string(code), json); },
      nullptr);
  yub_client_login(
      "", argv[3], argv[4], "",
      [](const char* json, const void*) {
        Print("login", json);
        const std::string text = json ? json : "";
        if (text.find("\"login_step\" : 3") != std::string::npos && text.find("\"err_code\" : 200") != std::string::npos)
          Print("logged-in", "");
      },
      nullptr);
  const yub_friend_opt_cb_func opt = [](int code, const char*, const void*) {
    Print("opt", std::to_string(code).c_str());
  };
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string rest;
    std::getline(words >> std::ws, rest);
    if (command == "add") {
      std::istringstream args(rest);
      std::string account, message;
      int verify_type = 0;
      args >> account >> verify_type;
      std::getline(args >> std::ws, message);
      yub_friend_request(account.c_str(), verify_type, message.c_str(), nullptr, opt, nullptr);
    } else if (command == "delete") {
      yub_friend_delete(rest.c_str(), nullptr, opt, nullptr);
    } else if (command == "update") {
      yub_friend_update(rest.c_str(), nullptr, opt, nullptr);
    } else if (command == "publish") {
      yub_publish_event(
          rest.c_str(), nullptr,
          [](int code, int, const char* json, const char*, const void*) {
            Print("published " + std::to_string(code), json);
          },
          nullptr);
    } else if (command == "quit") {
      break;
    }
  }
  yub_client_cleanup2(nullptr);
  return 0;
}

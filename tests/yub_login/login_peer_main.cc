// Another client of the IM library in its own process, for suites that need
// two clients of one account: yub_login_peer DATA_DIR SETTINGS_JSON ACCOUNT TOKEN
// Prints "device <id>" and then one line per login notice ("<kind> <json>");
// reads commands from standard input: "kick <device id>", "quit".
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "core/core/system_info.h"
#include "yub_sdk/yub_client.h"

namespace {

std::mutex print_lock;

void Print(const char* kind, const char* text) {
  std::string line = text ? text : "";
  for (char& c : line)
    if (c == '\n')
      c = ' ';
  std::lock_guard<std::mutex> hold(print_lock);
  std::printf("%s %s\n", kind, line.c_str());
  std::fflush(stdout);
}

#define PEER_NOTICE(kind) [](const char* text, const void*) { Print(kind, text); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: yub_login_peer DATA_DIR SETTINGS_JSON ACCOUNT TOKEN\n");
    return 2;
  }
  if (!yub_client_init(argv[1], nullptr, argv[2])) {
    Print("init", "failed");
    return 1;
  }
  Print("device", base::core::GetLoginDeviceIDEx().c_str());
  yub_client_reg_kickout_cb(nullptr, PEER_NOTICE("kickout"), nullptr);
  yub_client_reg_multispot_login_notify_cb(nullptr, PEER_NOTICE("multispot"), nullptr);
  yub_client_reg_kickout_other_client_cb(nullptr, PEER_NOTICE("kickother"), nullptr);
  yub_client_reg_disconnect_cb(nullptr, PEER_NOTICE("disconnect"), nullptr);
  yub_client_login("", argv[3], argv[4], "", PEER_NOTICE("login"), nullptr);
  std::string command;
  while (std::getline(std::cin, command)) {
    if (command.rfind("kick ", 0) == 0) {
      const std::string json = "{\"device_ids\":[\"" + command.substr(5) + "\"]}";
      yub_client_kick_other_client(json.c_str());
    } else if (command == "quit") {
      break;
    }
  }
  yub_client_cleanup2(nullptr);
  return 0;
}

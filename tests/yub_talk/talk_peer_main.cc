// Another client of the IM library in its own process, for suites that need a
// second account: yub_talk_peer DATA_DIR SETTINGS_JSON ACCOUNT TOKEN
// Prints "device <id>", then one line per login notice ("login <json>", and
// "ready" once logged in) and
// per received message ("receive <json>"); reads "quit" from standard input.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "core/core/system_info.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_talk.h"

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

// The login notice that says the login succeeded.
void OnLogin(const char* text, const void*) {
  Print("login", text);
  std::string compact;
  for (const char* c = text ? text : ""; *c; ++c)
    if (*c != ' ' && *c != '\n')
      compact += *c;
  if (compact.find("\"login_step\":3") != std::string::npos && compact.find("\"err_code\":200") != std::string::npos)
    Print("ready", "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: yub_talk_peer DATA_DIR SETTINGS_JSON ACCOUNT TOKEN\n");
    return 2;
  }
  if (!yub_client_init(argv[1], nullptr, argv[2])) {
    Print("init", "failed");
    return 1;
  }
  Print("device", base::core::GetLoginDeviceIDEx().c_str());
  yub_talk_reg_receive_cb(nullptr, [](const char* json, const char*, const void*) { Print("receive", json); },
                          nullptr);
  yub_client_login("", argv[3], argv[4], "", OnLogin, nullptr);
  std::string command;
  while (std::getline(std::cin, command))
    if (command == "quit")
      break;
  yub_client_cleanup2(nullptr);
  return 0;
}

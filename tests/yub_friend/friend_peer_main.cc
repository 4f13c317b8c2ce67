// Another client of the IM library in its own process, for suites whose
// changes must come from someone else: yub_friend_peer DATA_DIR SETTINGS_JSON
// ACCOUNT TOKEN. Prints "device <id>", then one line per notice: "login
// <json>" ("logged-in" after a successful one), "change <type> <json>", "opt <code>", "event <code> <json>",
// "published <code> <json>". Reads commands from standard input:
//   add ACCOUNT VERIFY_TYPE MESSAGE | delete ACCOUNT | update PROFILE_JSON |
//   publish EVENT_JSON | quit
#include <sstream>
#include <string>

#include "core/core/system_info.h"
#include "support/yub/peer_program.h"
#include "yub_sdk/yub_friend.h"
#include "yub_sdk/yub_subscribe_event.h"

using testing_support::PeerPrint;

int main(int argc, char** argv) {
  if (const int failed = testing_support::PeerStart(argc, argv))
    return failed;
  PeerPrint("device", base::core::GetLoginDeviceIDEx().c_str());
  yub_friend_reg_changed_cb(
      nullptr,
      [](int type, const char* json, const char*, const void*) { PeerPrint("change " + std::to_string(type), json); },
      nullptr);
  yub_subscribe_event_reg_push_event_cb(
      nullptr,
      [](int code, const char* json, const char*, const void*) { PeerPrint("event " + std::to_string(code), json); },
      nullptr);
  testing_support::PeerLogin(argv, "logged-in");
  const yub_friend_opt_cb_func opt = [](int code, const char*, const void*) {
    PeerPrint("opt", std::to_string(code).c_str());
  };
  return testing_support::PeerServe([opt](const std::string& line) {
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
            PeerPrint("published " + std::to_string(code), json);
          },
          nullptr);
    }
  });
}

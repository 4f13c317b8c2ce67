// Another client of the IM library in its own process, for suites that need
// two clients of one account: yub_login_peer DATA_DIR SETTINGS_JSON ACCOUNT TOKEN
// Prints "device <id>", then one line per login notice ("<kind> <json>") and
// per data-sync notice ("sync <item> <status>");
// reads commands from standard input: "kick <device id>", "quit", and "exit",
// which ends the process at once without cleaning the library up, as a host
// that simply ends does.
#include <cstdlib>
#include <string>

#include "core/core/system_info.h"
#include "support/yub/peer_program.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_data_sync.h"

namespace {

using testing_support::PeerPrint;

#define PEER_NOTICE(kind) [](const char* text, const void*) { PeerPrint(kind, text); }

}  // namespace

int main(int argc, char** argv) {
  if (const int failed = testing_support::PeerStart(argc, argv))
    return failed;
  PeerPrint("device", base::core::GetLoginDeviceIDEx().c_str());
  yub_client_reg_kickout_cb(nullptr, PEER_NOTICE("kickout"), nullptr);
  yub_client_reg_multispot_login_notify_cb(nullptr, PEER_NOTICE("multispot"), nullptr);
  yub_client_reg_kickout_other_client_cb(nullptr, PEER_NOTICE("kickother"), nullptr);
  yub_client_reg_disconnect_cb(nullptr, PEER_NOTICE("disconnect"), nullptr);
  yub_data_sync_reg_complete_cb(
      [](int item, int status, const char*, const void*) {
        PeerPrint("sync", (std::to_string(item) + " " + std::to_string(status)).c_str());
      },
      nullptr);
  testing_support::PeerLogin(argv, nullptr);
  return testing_support::PeerServe([](const std::string& command) {
    if (command == "exit")
      std::exit(0);
    if (command.rfind("kick ", 0) == 0) {
      const std::string json = "{\"device_ids\":[\"" + command.substr(5) + "\"]}";
      yub_client_kick_other_client(json.c_str());
    }
  });
}

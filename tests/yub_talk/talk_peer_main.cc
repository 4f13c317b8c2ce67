// Another client of the IM library in its own process, for suites that need a
// second account: yub_talk_peer DATA_DIR SETTINGS_JSON ACCOUNT TOKEN
// Prints "device <id>", then one line per login notice ("login <json>", and
// "ready" once logged in) and
// per received message ("receive <json>") and per attachment or thumbnail
// the library downloaded on its own ("download <code> <path>"); reads "quit"
// from standard input.
#include <string>

#include "core/core/system_info.h"
#include "support/yub/peer_program.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_ulk.h"

using testing_support::PeerPrint;

int main(int argc, char** argv) {
  if (const int failed = testing_support::PeerStart(argc, argv))
    return failed;
  PeerPrint("device", base::core::GetLoginDeviceIDEx().c_str());
  yub_talk_reg_receive_cb(nullptr, [](const char* json, const char*, const void*) { PeerPrint("receive", json); },
                          nullptr);
  yub_ulk_reg_download_cb(
      [](int code, const char* path, const char*, const char*, const char*, const void*) {
        PeerPrint("download", (std::to_string(code) + " " + (path ? path : "")).c_str());
      },
      nullptr);
  testing_support::PeerLogin(argv, "ready");
  return testing_support::PeerServe([](const std::string&) {});
}

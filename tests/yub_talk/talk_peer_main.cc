// Another client of the IM library in its own process, for suites that need a
// second account: yub_talk_peer DATA_DIR SETTINGS_JSON ACCOUNT TOKEN
// Prints "device <id>", then one line per login notice ("login <json>", and
// "ready" once logged in) and
// per received message ("receive <json>") and per attachment or thumbnail
// the library downloaded on its own ("download <code> <path>") and per
// acknowledgement of its own sends ("ack <json>"); reads "send <message
// json>" and "quit" from standard input. With YUB_PEER_FILE_MODES_APPLY set
// in its environment it drops, before any thread starts, what lets a
// privileged process open files their modes forbid: file modes then hold for
// it as for any user.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/core/system_info.h"
#include "support/yub/peer_program.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_ulk.h"

using testing_support::PeerPrint;

namespace {

// Capabilities belong to each thread: dropped by the first, before the
// library starts its own, they are gone from every thread of the process.
bool DropFileModeOverride() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0)
    return false;
  data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("YUB_PEER_FILE_MODES_APPLY") && !DropFileModeOverride()) {
    std::perror("capset");
    return 1;
  }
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
  yub_talk_reg_ack_cb(nullptr, [](const char* json, const void*) { PeerPrint("ack", json); }, nullptr);
  testing_support::PeerLogin(argv, "ready");
  return testing_support::PeerServe([](const std::string& line) {
    const std::string send = "send ";
    if (line.compare(0, send.size(), send) == 0)
      yub_talk_send_msg(line.substr(send.size()).c_str(), nullptr, nullptr, nullptr);
  });
}

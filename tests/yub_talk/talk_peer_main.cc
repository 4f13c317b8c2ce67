// Another client of the IM library in its own process, for suites that need a
// second account: yub_talk_peer DATA_DIR SETTINGS_JSON ACCOUNT TOKEN
// Prints "device <id>", then one line per login notice ("login <json>", and
// "ready" once logged in) and
// per received message ("receive <json>") and per attachment or thumbnail
// the library downloaded on its own ("download <code> <path>") and per
// acknowledgement of its own sends ("ack <json>"); reads "send <message
// json>" and "quit" from standard input. "flood COUNT TO PREFIX" sends COUNT
// texts to the account TO one after the other without a pause (client ids
// PREFIX0, PREFIX1, ...); their acknowledgements are counted, not printed,
// and "answered <count> <not 200>" is printed once each was answered. With
// YUB_PEER_FILE_MODES_APPLY set in its environment it drops, before any
// thread starts, what lets a privileged process open files their modes
// forbid: file modes then hold for it as for any user.
#include <json/json.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>

#include "core/core/system_info.h"
#include "extension/json/json_reader.h"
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

// The texts of the last flood and how many of them were answered.
std::mutex flood_lock;
std::string flood_prefix;
std::atomic<long> to_answer{0};
std::atomic<long> answered{0};
std::atomic<long> failed{0};

bool IsFloodText(const std::string& client_msg_id) {
  std::lock_guard<std::mutex> hold(flood_lock);
  return !flood_prefix.empty() && client_msg_id.compare(0, flood_prefix.size(), flood_prefix) == 0;
}

void OnAck(const char* text, const void*) {
  Json::Value ack;
  if (!base::extension::ParseJson(text ? text : "", ack) || !ack.isObject() ||
      !IsFloodText(ack["msg_id"].asString())) {
    PeerPrint("ack", text ? text : "");
    return;
  }
  if (ack["rescode"].asInt() != 200)
    failed.fetch_add(1);
  if (answered.fetch_add(1) + 1 == to_answer.load())
    PeerPrint("answered", (std::to_string(answered.load()) + " " + std::to_string(failed.load())).c_str());
}

void Flood(long count, const std::string& to, const std::string& prefix) {
  {
    std::lock_guard<std::mutex> hold(flood_lock);
    flood_prefix = prefix;
  }
  answered.store(0);
  failed.store(0);
  to_answer.store(count);
  for (long i = 0; i < count; ++i) {
    Json::Value msg;
    msg["msg_type"] = 0;
    msg["to_type"] = 0;
    msg["to_accid"] = to;
    msg["client_msg_id"] = prefix + std::to_string(i);
    msg["msg_body"] = "text " + std::to_string(i);
    msg["push_need_badge"] = 1;
    yub_talk_send_msg(msg.toStyledString().c_str(), nullptr, nullptr, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("YUB_PEER_FILE_MODES_APPLY") && !DropFileModeOverride()) {
    std::perror("capset");
    return 1;
  }
  if (const int failed_start = testing_support::PeerStart(argc, argv))
    return failed_start;
  PeerPrint("device", base::core::GetLoginDeviceIDEx().c_str());
  yub_talk_reg_receive_cb(nullptr, [](const char* json, const char*, const void*) { PeerPrint("receive", json); },
                          nullptr);
  yub_ulk_reg_download_cb(
      [](int code, const char* path, const char*, const char*, const char*, const void*) {
        PeerPrint("download", (std::to_string(code) + " " + (path ? path : "")).c_str());
      },
      nullptr);
  yub_talk_reg_ack_cb(nullptr, OnAck, nullptr);
  testing_support::PeerLogin(argv, "ready");
  return testing_support::PeerServe([](const std::string& line) {
    const std::string send = "send ";
    if (line.compare(0, send.size(), send) == 0) {
      yub_talk_send_msg(line.substr(send.size()).c_str(), nullptr, nullptr, nullptr);
      return;
    }
    std::istringstream words(line);
    std::string verb;
    long count = 0;
    std::string to;
    std::string prefix;
    if (words >> verb >> count >> to >> prefix && verb == "flood" && count > 0)
      Flood(count, to, prefix);
  });
}

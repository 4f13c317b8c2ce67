// Another client of the IM library in its own process, for suites that need a
// second account: yub_talk_peer DATA_DIR SETTINGS_JSON ACCOUNT TOKEN
// Prints "device <id>", then one line per login notice ("login <json>", and
// "ready" once logged in) and
// per received message ("receive <json>") and per attachment or thumbnail
// the library downloaded on its own ("download <code> <path>"); reads "quit"
// from standard input. "send COUNT TO PREFIX" sends COUNT texts to the
// account TO one after the other without a pause (client ids PREFIX0,
// PREFIX1, ...), and prints "answered <count> <not 200>" once each was
// answered.
#include <json/json.h>

#include <atomic>
#include <sstream>
#include <string>

#include "core/core/system_info.h"
#include "support/yub/peer_program.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_ulk.h"

using testing_support::PeerPrint;

namespace {

// The texts of the last "send" and how many of them were answered.
std::atomic<long> to_answer{0};
std::atomic<long> answered{0};
std::atomic<long> failed{0};

void OnAck(const char* text, const void*) {
  Json::Value ack;
  if (!Json::Reader().parse(text ? text : "", ack) || !ack.isObject())
    return;
  if (ack["rescode"].asInt() != 200)
    failed.fetch_add(1);
  if (answered.fetch_add(1) + 1 == to_answer.load())
    PeerPrint("answered", (std::to_string(answered.load()) + " " + std::to_string(failed.load())).c_str());
}

void SendTexts(long count, const std::string& to, const std::string& prefix) {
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
  if (const int failed_start = testing_support::PeerStart(argc, argv))
    return failed_start;
  PeerPrint("device", base::core::GetLoginDeviceIDEx().c_str());
  yub_talk_reg_receive_cb(nullptr, [](const char* json, const char*, const void*) { PeerPrint("receive", json); },
                          nullptr);
  yub_talk_reg_ack_cb(nullptr, OnAck, nullptr);
  yub_ulk_reg_download_cb(
      [](int code, const char* path, const char*, const char*, const char*, const void*) {
        PeerPrint("download", (std::to_string(code) + " " + (path ? path : "")).c_str());
      },
      nullptr);
  testing_support::PeerLogin(argv, "ready");
  return testing_support::PeerServe([](const std::string& command) {
    std::istringstream words(command);
    std::string verb;
    long count = 0;
    std::string to;
    std::string prefix;
    if (words >> verb >> count >> to >> prefix && verb == "send" && count > 0)
      SendTexts(count, to, prefix);
  });
}

// The receiving client of the two-process chat suite, in its own process:
// yub_chat_peer DATA_DIR SETTINGS_JSON ACCOUNT TOKEN
// Prints "login <json>" per login notice and "ready" once logged in, "receive <client_msg_id>" for every message
// it hears of (alone or in a batch), "dup <client_msg_id>" when one comes a
// second time, "complete <distinct> <repeats>" once it has as many distinct
// messages as the "expect N" command asked for, and "report <distinct>
// <repeats>" for the "report" command; "read <client_msg_id>" sends a read
// receipt for that message and prints "receipt <code>"; recall notices are
// printed as "recall <json>"; "logout" logs out and prints "logout <json>"
// with its answer, "login" logs in again and prints "ready" once back; reads
// "quit" to leave. "die_at N" makes it end itself with SIGKILL inside the
// receive callback of the N-th message this process hears first, once that
// one is kept in DATA_DIR.heard; "refresh" makes every receive ask for the
// history of the sender's session, as a host showing the conversation would;
// "history <account>" prints "history <rows> <ids>": the local history's rows
// of that one-to-one session and their client ids, comma-separated.
// Link losses are followed by quick relogins. What the host heard is also
// kept in DATA_DIR.heard, one client id a line, and read back at start: a
// later process of the same receiver prints "dup" for what an earlier one
// heard, as a host that shows its user every text once would tell, and its
// <distinct> counts those too (its <repeats> only its own).
#include <signal.h>

#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <json/json.h>

#include "support/yub/peer_program.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_sdk/yub_talk.h"

namespace {

using testing_support::PeerPrint;

std::mutex lock;
std::set<std::string> seen;
std::map<std::string, std::string> contents;  // client id -> message JSON
size_t repeats = 0;
size_t expected = 0;
bool completed = false;
size_t heard_here = 0;  // first heard by this process
size_t die_at = 0;      // 0: never
bool refresh = false;
std::ofstream heard_file;  // under `lock`

// The ids an earlier process of this receiver heard, and the file opened for
// the ids this one hears.
void LoadHeard(const std::string& path) {
  std::ifstream earlier(path);
  std::string id;
  while (std::getline(earlier, id))
    if (!id.empty())
      seen.insert(id);
  heard_file.open(path, std::ios::app);
}

// "<seen> <repeats>"; under `lock`.
std::string Counts() { return std::to_string(seen.size()) + " " + std::to_string(repeats); }

// Under `lock`.
void CheckComplete() {
  if (!completed && expected != 0 && seen.size() >= expected) {
    completed = true;
    PeerPrint("complete", Counts().c_str());
  }
}

void OnHistory(int, const char*, int, const char* result, const char*, const void*) {
  Json::Value history;
  std::string ids;
  if (Json::Reader().parse(result ? result : "", history))
    for (const Json::Value& msg : history["content"])
      ids += (ids.empty() ? "" : ",") + msg["client_msg_id"].asString();
  PeerPrint("history", (std::to_string(history["content"].size()) + " " + ids).c_str());
}

void OnRefreshed(int, const char*, int, const char*, const char*, const void*) {}

void Heard(const Json::Value& received) {
  const std::string id = received["content"]["client_msg_id"].asString();
  std::lock_guard<std::mutex> hold(lock);
  contents[id] = received["content"].toStyledString();
  const bool first = seen.insert(id).second;
  repeats += first ? 0 : 1;
  if (first) {
    heard_file << id << std::endl;
    ++heard_here;
  }
  PeerPrint(first ? "receive" : "dup", id.c_str());
  CheckComplete();
  if (first && die_at != 0 && heard_here >= die_at)
    raise(SIGKILL);
  if (refresh)
    yub_msglog_query_msg_async(received["content"]["from_id"].asString().c_str(), 0, 20, 0, nullptr, OnRefreshed,
                               nullptr);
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

void OnReceipt(int code, const char*, const char*, const void*) { PeerPrint("receipt", std::to_string(code).c_str()); }

void OnRecall(int, const char* json, const char*, const void*) { PeerPrint("recall", json); }

void OnLogout(const char* json, const void*) { PeerPrint("logout", json); }

}  // namespace

int main(int argc, char** argv) {
  yub::YubTiming& timing = yub::Timing();
  timing.login_retry_unit = base::TimeDelta::FromMilliseconds(20);
  timing.prelogin_retry_delay = base::TimeDelta::FromMilliseconds(20);
  timing.network_check_period = base::TimeDelta::FromMilliseconds(50);
  timing.relogin_delay = base::TimeDelta::FromMilliseconds(20);
  timing.sync_delay = base::TimeDelta::FromMilliseconds(10);
  timing.network_alive = [] { return true; };
  if (const int failed = testing_support::PeerStart(argc, argv))
    return failed;
  LoadHeard(std::string(argv[1]) + ".heard");
  yub_talk_reg_receive_cb(nullptr, OnReceive, nullptr);
  yub_talk_reg_receive_msgs_cb(nullptr, OnReceiveMsgs, nullptr);
  yub_talk_reg_recall_msg_cb(nullptr, OnRecall, nullptr);
  testing_support::PeerLogin(argv, "ready");
  return testing_support::PeerServe([argv](const std::string& command) {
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
    } else if (command == "logout") {
      yub_client_logout(kYUBLogoutChangeAccount, nullptr, OnLogout, nullptr);
    } else if (command == "login") {
      testing_support::PeerLogin(argv, "ready");
    } else if (command.rfind("die_at ", 0) == 0) {
      std::lock_guard<std::mutex> hold(lock);
      die_at = std::stoul(command.substr(7));
    } else if (command == "refresh") {
      std::lock_guard<std::mutex> hold(lock);
      refresh = true;
    } else if (command.rfind("history ", 0) == 0) {
      yub_msglog_query_msg_async(command.substr(8).c_str(), 0, 1000000, 0, nullptr, OnHistory, nullptr);
    } else if (command == "report") {
      std::lock_guard<std::mutex> hold(lock);
      PeerPrint("report", Counts().c_str());
    }
  });
}

// Another client of the IM library in its own process, for the signalling
// suites: yub_signal_peer DATA_DIR SETTINGS_JSON ACCOUNT TOKEN. Prints one
// line per notice and answer:
//   "online TYPE CHANNEL_ID FROM REQUEST_ID CUSTOM", "sync TYPE CHANNEL_ID",
//   "offline COUNT", "offline-notice TYPE CHANNEL_ID FROM REQUEST_ID",
//   "channels COUNT", "members CHANNEL_ID COUNT", "answer OPERATION CODE MEMBERS"
// (MEMBERS -1 when the answer carries no channel). Commands on standard input:
//   join ID | leave ID | close ID | accept ID FROM REQUEST_ID | reject ID FROM REQUEST_ID |
//   control ID TO TEXT | quit
#include <sstream>
#include <string>

#include "support/yub/peer_program.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_signaling.h"

using testing_support::PeerPrint;

namespace {

const char* Text(const char* text) { return text && *text ? text : "-"; }

std::string NoticeLine(const YUBSignalingNotifyInfo* info) {
  std::string request_id = "-";
  if (info->event_type >= 3 && info->event_type <= 6)
    request_id = Text(reinterpret_cast<const YUBSignalingNotifyInfoCancelInvite*>(info)->request_id);
  return std::to_string(info->event_type) + " " + Text(info->channel_info.channel_id) + " " +
         Text(info->from_account_id) + " " + request_id + " " + Text(info->custom_info);
}

// The operation's name travels as user_data.
void OnAnswer(int code, void* result, const void* user_data) {
  const char* operation = static_cast<const char*>(user_data);
  int members = -1;
  if (result && std::string(operation) != "create")
    members = static_cast<YUBSignalingChannelDetailedinfo*>(result)->member_count;
  PeerPrint("answer", (std::string(operation) + " " + std::to_string(code) + " " + std::to_string(members)).c_str());
}

void Command(const std::string& line) {
  std::istringstream words(line);
  std::string command, id, other, request_id;
  words >> command >> id;
  if (command == "join") {
    const YUBSignalingJoinParam param{id.c_str(), "", 0, false};
    yub_signaling_join(&param, OnAnswer, "join");
  } else if (command == "leave") {
    const YUBSignalingLeaveParam param{id.c_str(), "", false};
    yub_signaling_leave(&param, OnAnswer, "leave");
  } else if (command == "close") {
    const YUBSignalingCloseParam param{id.c_str(), "", false};
    yub_signaling_close(&param, OnAnswer, "close");
  } else if (command == "accept" || command == "reject") {
    words >> other >> request_id;
    if (command == "accept") {
      const YUBSignalingAcceptParam param{id.c_str(), other.c_str(), request_id.c_str(), "", false, true, 7, ""};
      yub_signaling_accept(&param, OnAnswer, "accept");
    } else {
      const YUBSignalingRejectParam param{id.c_str(), other.c_str(), request_id.c_str(), "", false};
      yub_signaling_reject(&param, OnAnswer, "reject");
    }
  } else if (command == "control") {
    std::string text;
    words >> other >> text;
    const YUBSignalingControlParam param{id.c_str(), other.c_str(), text.c_str()};
    yub_signaling_control(&param, OnAnswer, "control");
  }
}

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
  yub_signaling_reg_online_notify_cb(
      [](const YUBSignalingNotifyInfo* info, const void*) { PeerPrint("online", NoticeLine(info).c_str()); }, nullptr);
  yub_signaling_reg_mutil_client_sync_notify_cb(
      [](const YUBSignalingNotifyInfo* info, const void*) { PeerPrint("sync", NoticeLine(info).c_str()); }, nullptr);
  yub_signaling_reg_offline_notify_cb(
      [](const YUBSignalingNotifyInfo** infos, int count, const void*) {
        PeerPrint("offline", std::to_string(count).c_str());
        for (int i = 0; i < count; ++i)
          PeerPrint("offline-notice", NoticeLine(infos[i]).c_str());
      },
      nullptr);
  yub_signaling_reg_channels_sync_cb(
      [](const YUBSignalingChannelDetailedinfo*, int count, const void*) {
        PeerPrint("channels", std::to_string(count).c_str());
      },
      nullptr);
  yub_signaling_reg_members_sync_cb(
      [](const YUBSignalingChannelDetailedinfo* info, const void*) {
        PeerPrint("members", (std::string(Text(info->channel_info.channel_id)) + " " +
                              std::to_string(info->member_count)).c_str());
      },
      nullptr);
  testing_support::PeerLogin(argv, "logged-in");
  return testing_support::PeerServe(Command);
}

/*
 * Turns the library's callbacks into plain records that a test can wait for. Each callback copies
 * what it needs out of the library's structures into a Heard and adds it to the Recorder passed as
 * user_data, and the test's thread blocks in WaitFor until a record matches. SetUp starts the
 * server, then LoginAlice registers the callbacks, logs in and waits for the login's sync to
 * settle. After that, operations are sent with OnAnswer and a tag from To, which names the
 * operation in its record.
 */
#include "signal_e2e_fixture.h"

#include <chrono>
#include <utility>

#include "devserver/dev_sync_service.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_signaling.h"

namespace signal_test {

namespace {

// A std::string must not be built from a null pointer, so null text is recorded as empty.
std::string Text(const char* text) { return text ? text : ""; }

Heard NoticeHeard(const char* kind, const YUBSignalingNotifyInfo* info) {
  Heard heard;
  heard.kind = kind;
  heard.code = info->event_type;
  heard.channel_id = Text(info->channel_info.channel_id);
  heard.from = Text(info->from_account_id);
  heard.custom = Text(info->custom_info);
  // Event types 3 to 6 are read as the longer structure that carries a request id. For others,
  // such as the control notice 8, the cast would read past the common part, so request_id stays
  // empty.
  if (info->event_type >= 3 && info->event_type <= 6)
    heard.request_id = Text(reinterpret_cast<const YUBSignalingNotifyInfoCancelInvite*>(info)->request_id);
  return heard;
}

void OnOnline(const YUBSignalingNotifyInfo* info, const void* user_data) {
  static_cast<Recorder*>(const_cast<void*>(user_data))->Add(NoticeHeard("online", info));
}
void OnSync(const YUBSignalingNotifyInfo* info, const void* user_data) {
  static_cast<Recorder*>(const_cast<void*>(user_data))->Add(NoticeHeard("sync", info));
}
// Records the list's count first, then each notice: a list of two gives three records, an empty
// one a single "offline" with code 0.
void OnOffline(const YUBSignalingNotifyInfo** infos, int count, const void* user_data) {
  auto* recorder = static_cast<Recorder*>(const_cast<void*>(user_data));
  Heard heard;
  heard.kind = "offline";
  heard.code = count;
  recorder->Add(heard);
  for (int i = 0; i < count; ++i)
    recorder->Add(NoticeHeard("offline-notice", infos[i]));
}
void OnChannels(const YUBSignalingChannelDetailedinfo*, int count, const void* user_data) {
  Heard heard;
  heard.kind = "channels";
  heard.code = count;
  static_cast<Recorder*>(const_cast<void*>(user_data))->Add(heard);
}
void OnMembers(const YUBSignalingChannelDetailedinfo* info, const void* user_data) {
  Heard heard;
  heard.kind = "members";
  heard.channel_id = Text(info->channel_info.channel_id);
  heard.members = info->member_count;
  static_cast<Recorder*>(const_cast<void*>(user_data))->Add(heard);
}

}  // namespace

void Recorder::Add(Heard heard) {
  std::lock_guard<std::mutex> hold(lock_);
  heard_.push_back(std::move(heard));
  changed_.notify_all();
}

// Returns copies in order of arrival, so the caller can go through them while callbacks add more.
std::vector<Heard> Recorder::of(const std::string& kind) {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<Heard> out;
  for (const Heard& heard : heard_)
    if (heard.kind == kind)
      out.push_back(heard);
  return out;
}

// Searches from the first record each time and removes none, so something heard before the call
// still matches, and repeating a wait finds the same record. `match` runs under the lock and must
// not call back into the recorder.
bool Recorder::WaitFor(const std::function<bool(const Heard&)>& match, Heard* out) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, std::chrono::seconds(10), [&] {
    for (const Heard& heard : heard_)
      if (match(heard)) {
        if (out)
          *out = heard;
        return true;
      }
    return false;
  });
}

// An operation name used twice finds its first answer again. KeepAlive, which creates two channels
// as "create", therefore waits for the second by its channel id.
bool Recorder::WaitForAnswer(const std::string& operation, Heard* out) {
  return WaitFor([&](const Heard& heard) { return heard.kind == "answer" && heard.operation == operation; }, out);
}

void SignalE2E::SetUp() {
  StartServer(Network::kUp);
  yub::Timing().sync_delay = base::TimeDelta::FromMilliseconds(10);
}

bool SignalE2E::LoginAlice() {
  if (!InitWithServer())
    return false;
  // Registered before the login, so that notices the login itself brings are recorded too.
  yub_signaling_reg_online_notify_cb(OnOnline, &seen_);
  yub_signaling_reg_mutil_client_sync_notify_cb(OnSync, &seen_);
  yub_signaling_reg_offline_notify_cb(OnOffline, &seen_);
  yub_signaling_reg_channels_sync_cb(OnChannels, &seen_);
  yub_signaling_reg_members_sync_cb(OnMembers, &seen_);
  host_ = std::make_unique<testing_support::LoginHost>();
  if (!host_->LoginAndWait("alice"))
    return false;
  // The login's sync may bring a channel list that replaces the kept
  // channels: a test starts once it has been handled. Its pushes come before
  // its answer, and a query sent after that is answered behind them.
  const auto synced = [&] {
    // A sync counts only when it came over one of alice's connections, since a peer such as bob
    // may already have sent its own.
    for (const auto& sync :
         server_.requests(testing_support::DevSyncService::kSid, testing_support::DevSyncService::kSync))
      for (const auto& client : server_.sessions().OfAccount("alice"))
        if (sync.connection == client.connection)
          return true;
    return false;
  };
  if (!server_.WaitFor(synced))
    return false;
  const YUBSignalingQueryInfoParam nothing{"-"};
  yub_signaling_query_channel_info(
      &nothing,
      [](int, void*, const void* user_data) {
        // The code and result do not matter, only that the answer came. Its own kind keeps it out
        // of of("answer"), whose size tests compare with the operations they sent.
        Heard settled;
        settled.kind = "settled";
        static_cast<Recorder*>(const_cast<void*>(user_data))->Add(settled);
      },
      &seen_);
  return seen_.WaitFor([](const Heard& heard) { return heard.kind == "settled"; });
}

std::unique_ptr<login_test::LoginPeer> SignalE2E::StartPeer(const std::string& account) {
  // The counter gives each peer a new folder, even for the same account: bob started twice gets
  // peer1, then peer2.
  const std::string folder = temp_.Append("peer" + std::to_string(++peers_));
  auto peer = std::make_unique<login_test::LoginPeer>(folder, server_.HostSettingsJson(), account,
                                                       account + "-token");
  std::string rest;
  // A failed start or login fails the test here, but the peer is still returned.
  EXPECT_TRUE(peer->started());
  EXPECT_TRUE(peer->WaitForLine("logged-in", &rest));
  return peer;
}

const void* SignalE2E::To(const char* operation) {
  // Each tag is allocated on its own, so its address holds when the vector grows, and it lives as
  // long as the fixture. The operation's name is kept as a pointer, so pass a literal.
  answer_tags_.push_back(std::make_unique<AnswerTo>(AnswerTo{&seen_, operation}));
  return answer_tags_.back().get();
}

void SignalE2E::OnAnswer(int code, void* result, const void* user_data) {
  const auto* to = static_cast<const AnswerTo*>(user_data);
  Heard heard;
  heard.kind = "answer";
  heard.operation = to->operation;
  heard.code = code;
  heard.has_result = result != nullptr;
  // The operation's name decides how the result is read: "create" brings the plain channel info,
  // anything else with a result the detailed one. A create sent under another name would be read
  // wrongly.
  if (result && heard.operation == "create") {
    heard.channel_id = Text(static_cast<YUBSignalingChannelInfo*>(result)->channel_id);
  } else if (result) {
    auto* channel = static_cast<YUBSignalingChannelDetailedinfo*>(result);
    heard.channel_id = Text(channel->channel_info.channel_id);
    heard.members = channel->member_count;
  }
  to->recorder->Add(heard);
}

}  // namespace signal_test

// Signalling between two clients of the library through the development
// server: a call accepted, talked over and hung up; a call whose invitation
// the server refuses; an invitation kept for an account that was offline; a
// joined channel kept alive past the server's expiry.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "devserver/dev_notify_service.h"
#include "devserver/dev_sync_service.h"
#include "devserver/link/loopback_wire.h"
#include "signal_e2e_fixture.h"
#include "support/poll_until.h"
#include "base/synchronization/waitable_event.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/signaling/yub_avsignal_manager.h"
#include "yub_service/yub_service_core_manager.h"
#include "yub_sdk/yub_signaling.h"

namespace signal_test {
namespace {

using testing_support::DevSignalService;

// The tag of a channel's id in the bodies of signalling requests.
constexpr uint32_t kChannelIdTag = 3;

// The channels the library keeps alive, read on its core thread.
size_t KeptChannels() {
  size_t kept = 99;
  base::WaitableEvent done(false, false);
  EXPECT_TRUE(nbase::ThreadManager::PostTask(yub::service::kThreadCore, [&] {
    kept = yub::YubAVSignalManager::GetInstance()->KeptChannelCountForTesting();
    done.Signal();
  }));
  done.Wait();
  return kept;
}

bool IsNotice(const Heard& heard, const char* kind, int type, const std::string& channel_id) {
  return heard.kind == kind && heard.code == type && heard.channel_id == channel_id;
}

// The peer's line for a notice: "TYPE CHANNEL_ID FROM REQUEST_ID CUSTOM".
std::string PeerNotice(int type, const std::string& channel_id, const std::string& from, const std::string& request_id,
                       const std::string& custom) {
  return std::to_string(type) + " " + channel_id + " " + from + " " + request_id + " " + custom;
}

TEST_F(SignalE2E, CallAcceptHangUp) {
  auto bob = StartPeer("bob");
  ASSERT_TRUE(LoginAlice());

  YUBSignalingCallParam call{};
  call.channel_type = 1;
  call.channel_name = "call-1";
  call.account_id = "bob";
  call.request_id = "r1";
  call.custom_info = "hello";
  yub_signaling_call(&call, OnAnswer, To("call"));
  Heard called;
  ASSERT_TRUE(seen_.WaitForAnswer("call", &called));
  EXPECT_EQ(called.code, 200);
  ASSERT_TRUE(called.has_result);
  EXPECT_EQ(called.members, 1);
  const std::string channel = called.channel_id;
  ASSERT_FALSE(channel.empty());

  std::string line;
  ASSERT_TRUE(bob->WaitForLine("online ", &line));
  EXPECT_EQ(line, PeerNotice(3, channel, "alice", "r1", "hello"));
  bob->Send("accept " + channel + " alice r1");
  ASSERT_TRUE(bob->WaitForLine("answer accept", &line));
  EXPECT_EQ(line, " 200 2");  // the automatic join's answer, with both members
  ASSERT_TRUE(seen_.WaitFor([&](const Heard& h) { return IsNotice(h, "online", 6, channel); }));
  ASSERT_TRUE(seen_.WaitFor([&](const Heard& h) { return IsNotice(h, "online", 2, channel) && h.from == "bob"; }));

  YUBSignalingQueryInfoParam query{"call-1"};
  yub_signaling_query_channel_info(&query, OnAnswer, To("query"));
  Heard queried;
  ASSERT_TRUE(seen_.WaitForAnswer("query", &queried));
  EXPECT_EQ(queried.code, 200);
  EXPECT_EQ(queried.members, 2);
  // The kept channel learned of bob by the query.
  ASSERT_TRUE(seen_.WaitFor([&](const Heard& h) { return h.kind == "members" && h.members == 2; }));

  YUBSignalingControlParam control{channel.c_str(), "bob", "ping"};
  yub_signaling_control(&control, OnAnswer, To("control"));
  ASSERT_TRUE(bob->WaitForLine("online 8", &line));
  EXPECT_EQ(line, " " + channel + " alice - ping");
  bob->Send("control " + channel + " alice pong");
  ASSERT_TRUE(seen_.WaitFor([&](const Heard& h) { return IsNotice(h, "online", 8, channel) && h.custom == "pong"; }));

  YUBSignalingCloseParam close{channel.c_str(), "bye", false};
  yub_signaling_close(&close, OnAnswer, To("close"));
  Heard closed;
  ASSERT_TRUE(seen_.WaitForAnswer("close", &closed));
  EXPECT_EQ(closed.code, 200);
  EXPECT_FALSE(closed.has_result);
  ASSERT_TRUE(bob->WaitForLine("online 1", &line));
  EXPECT_EQ(line, " " + channel + " alice - bye");
  EXPECT_EQ(signal()->channel_count(), 0u);
  EXPECT_EQ(seen_.of("answer").size(), 4u);
}

TEST_F(SignalE2E, CallChainFailsCleanly) {
  ASSERT_TRUE(LoginAlice());
  server_.Refuse(DevSignalService::kSid, DevSignalService::kInvite, 500);
  YUBSignalingCallParam call{};
  call.channel_name = "refused";
  call.account_id = "bob";
  yub_signaling_call(&call, OnAnswer, To("call"));
  Heard answer;
  ASSERT_TRUE(seen_.WaitForAnswer("call", &answer));
  EXPECT_EQ(answer.code, 500);
  EXPECT_FALSE(answer.has_result);
  // The created channel is closed again, and nothing else reaches the host.
  ASSERT_TRUE(server_.WaitFor([&] { return signal()->channel_count() == 0; }));
  const auto closes = server_.requests(DevSignalService::kSid, DevSignalService::kClose);
  ASSERT_EQ(closes.size(), 1u);
  testing_support::WireReader body(closes[0].body);
  EXPECT_EQ(testing_support::BagTag(testing_support::ReadBag(body), 3), "dev-channel-1");
  // A query afterwards is answered in order behind anything the call left.
  YUBSignalingQueryInfoParam query{"refused"};
  yub_signaling_query_channel_info(&query, OnAnswer, To("query"));
  ASSERT_TRUE(seen_.WaitForAnswer("query", &answer));
  EXPECT_EQ(answer.code, DevSignalService::kGone);
  EXPECT_EQ(seen_.of("answer").size(), 2u);
}

TEST_F(SignalE2E, OfflineInvitation) {
  ASSERT_TRUE(LoginAlice());
  YUBSignalingCallParam call{};
  call.channel_name = "later";
  call.account_id = "bob";
  call.request_id = "r9";
  call.custom_info = "call me";
  call.offline_enabled = true;
  yub_signaling_call(&call, OnAnswer, To("call"));
  Heard called;
  ASSERT_TRUE(seen_.WaitForAnswer("call", &called));
  // Nobody of bob's was online: the call stands and the invitation waits.
  EXPECT_EQ(called.code, DevSignalService::kInviteeOffline);
  ASSERT_TRUE(called.has_result);
  EXPECT_EQ(signal()->offline_count(server_, "bob"), 1u);

  auto bob = StartPeer("bob");
  std::string line;
  ASSERT_TRUE(bob->WaitForLine("offline ", &line));
  EXPECT_EQ(line, "1");
  ASSERT_TRUE(bob->WaitForLine("offline-notice ", &line));
  EXPECT_EQ(line, PeerNotice(3, called.channel_id, "alice", "r9", "call me"));
  auto* notify = server_.service<testing_support::DevNotifyService>();
  ASSERT_TRUE(server_.WaitFor([&] { return signal()->offline_count(server_, "bob") == 0; }));
  int marks = 0;
  for (const auto& mark : notify->marks())
    marks += mark.sid == DevSignalService::kSid && mark.cid == DevSignalService::kOnlineNotify;
  EXPECT_EQ(marks, 1);

  // The next login of bob's brings it no more: had it come again, its mark
  // would follow the sync before the two round trips behind it.
  bob->Send("quit");
  EXPECT_EQ(bob->WaitForExit(), 0);
  const auto syncs = [&] {
    return server_.requests(testing_support::DevSyncService::kSid, testing_support::DevSyncService::kSync).size();
  };
  const size_t synced = syncs();
  bob = StartPeer("bob");
  ASSERT_TRUE(server_.WaitFor([&] { return syncs() > synced; }));
  bob->Send("join " + called.channel_id);
  ASSERT_TRUE(bob->WaitForLine("answer join", &line));
  EXPECT_EQ(line, " 200 2");
  bob->Send("leave " + called.channel_id);
  ASSERT_TRUE(bob->WaitForLine("answer leave", &line));
  marks = 0;
  for (const auto& mark : notify->marks())
    marks += mark.sid == DevSignalService::kSid && mark.cid == DevSignalService::kOnlineNotify;
  EXPECT_EQ(marks, 1);
}

TEST_F(SignalE2E, KeepAlive) {
  // The library gives a channel up at the fifth tick without a successful
  // answer, and an answer that comes after the next tick still counts: on a
  // loaded sanitizer run an answer can come a few hundred milliseconds late,
  // so the interval stays above that, or a channel the server keeps is given
  // up, and a late success after the refusal below is one tick more. About
  // sixteen keep-alives per time to live, so a stall of the library or the
  // server does not let the channel lapse either.
  yub::Timing().signaling_keep_alive_interval = base::TimeDelta::FromMilliseconds(250);
  signal()->SetTimeToLive(std::chrono::milliseconds(4000));
  ASSERT_TRUE(LoginAlice());
  YUBSignalingCreateParam create{1, "kept", ""};
  yub_signaling_create(&create, OnAnswer, To("create"));
  Heard created;
  ASSERT_TRUE(seen_.WaitForAnswer("create", &created));
  YUBSignalingJoinParam join{created.channel_id.c_str(), "", 5, false};
  yub_signaling_join(&join, OnAnswer, To("join"));
  Heard joined;
  ASSERT_TRUE(seen_.WaitForAnswer("join", &joined));
  ASSERT_EQ(joined.code, 200);

  // Past three times the server's time to live, the channel is still there.
  const auto delays = [&] { return server_.requests(DevSignalService::kSid, DevSignalService::kDelay).size(); };
  ASSERT_TRUE(server_.WaitFor([&] { return delays() >= 50; }));
  EXPECT_EQ(signal()->channel_count(), 1u);

  // The server says the channel is gone: at most four more keep-alives (the
  // one under way when the rule came may be the first refused), then the
  // library no longer keeps the channel and sends none for it.
  server_.Refuse(DevSignalService::kSid, DevSignalService::kDelay, DevSignalService::kGone);
  const size_t before = delays();
  ASSERT_TRUE(testing_support::PollUntil([] { return KeptChannels() == 0; }));
  // A channel joined now is kept alive at the same interval: a chain still
  // ticking for the first would send between the second's first and third.
  YUBSignalingCreateParam create_later{1, "later", ""};
  yub_signaling_create(&create_later, OnAnswer, To("create"));
  Heard later;
  ASSERT_TRUE(seen_.WaitFor(
      [&](const Heard& heard) {
        return heard.kind == "answer" && heard.operation == "create" && heard.channel_id != created.channel_id;
      },
      &later));
  YUBSignalingJoinParam join_later{later.channel_id.c_str(), "", 6, false};
  yub_signaling_join(&join_later, OnAnswer, To("join later"));
  ASSERT_TRUE(seen_.WaitForAnswer("join later", &joined));
  ASSERT_EQ(joined.code, 200);
  const auto kept_alive = [&] {
    std::vector<std::string> channels;
    for (const auto& request : server_.requests(DevSignalService::kSid, DevSignalService::kDelay)) {
      testing_support::WireReader body(request.body);
      channels.push_back(testing_support::BagTag(testing_support::ReadBag(body), kChannelIdTag));
    }
    return channels;
  };
  ASSERT_TRUE(server_.WaitFor([&] {
    const std::vector<std::string> channels = kept_alive();
    return std::count(channels.begin(), channels.end(), later.channel_id) >= 3;
  }));
  const std::vector<std::string> channels = kept_alive();
  const auto later_first = std::find(channels.begin(), channels.end(), later.channel_id);
  EXPECT_EQ(std::count(later_first, channels.end(), created.channel_id), 0);
  EXPECT_LE(static_cast<size_t>(std::count(channels.begin(), channels.end(), created.channel_id)), before + 4);
}

}  // namespace
}  // namespace signal_test

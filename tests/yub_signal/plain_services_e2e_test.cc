// The video-call (9) and data-tunnel (11) services through the development
// server: every request answered, every push relayed. The host fetches the
// services from core 0 by their ids, as the code they serve does; the server
// relays a call's pushes to every client of its accounts, so one client that
// calls itself hears each of them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "signal_e2e_fixture.h"
#include "yub_service/service/datatun/datatun_service.h"
#include "yub_service/service/videochat/videochat_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace signal_test {
namespace {

namespace svc = yub::service;

// Answers by operation and pushes by command id, as they arrive on the core
// thread.
class Heard {
 public:
  // A reply callback that records `operation` with its result code, keeping
  // the parameter when it is of type `Param`.
  template <typename Param>
  svc::ReplyCallback Answer(const std::string& operation, Param* kept = nullptr) {
    return [this, operation, kept](base::core::IAsynCallbackParam* p) {
      auto* param = dynamic_cast<Param*>(p);
      std::lock_guard<std::mutex> hold(lock_);
      codes_[operation] = param ? param->res_code : -1;
      if (param && kept)
        *kept = *param;
      changed_.notify_all();
    };
  }
  svc::ReplyCallback Push(uint8_t cid) {
    return [this, cid](base::core::IAsynCallbackParam*) {
      std::lock_guard<std::mutex> hold(lock_);
      ++pushes_[cid];
      changed_.notify_all();
    };
  }
  // The operation's result code once it came (-2 when it did not).
  int Code(const std::string& operation) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, std::chrono::seconds(10), [&] { return codes_.count(operation) != 0; });
    return codes_.count(operation) ? codes_[operation] : -2;
  }
  bool WaitPush(uint8_t cid, int count = 1) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return pushes_[cid] >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::string, int> codes_;
  std::map<uint8_t, int> pushes_;
};

// The recorder outlives the clean-up, which is what releases the services
// holding its callbacks.
class PlainServicesE2E : public SignalE2E {
 protected:
  Heard heard;
};
class VideoChatE2E : public PlainServicesE2E {};
class DataTunnelE2E : public PlainServicesE2E {};

TEST_F(VideoChatE2E, EveryRequestAndPushThroughTheServer) {
  ASSERT_TRUE(LoginAlice());
  auto* video = base::core::ServiceOf<svc::IVideoChatService>(svc::IYubCore_Get(), base::core::SVID_YUB_VIDEOCHAT);
  ASSERT_NE(video, nullptr);
  video->RegisterStartNotifyCallback(heard.Push(2));
  video->RegisterCalleeAckNotifyCallback(heard.Push(5));
  video->RegisterHangupNotifyCallback(heard.Push(7));
  video->RegisterControlNotifyCallback(heard.Push(9));
  video->RegisterCallNoticeNotifyCallback(heard.Push(11));
  video->RegisterOlAckSyncNotifyCallback(heard.Push(12));
  video->RegisterMemberJoinNotifyCallback(heard.Push(15));

  svc::VChatStartInfo call;
  call.byte = 1;
  call.text_list = {"alice"};
  svc::VideoChatStartResParam started;
  video->Invoke_VideoChatStart(call, heard.Answer("start", &started));
  ASSERT_EQ(heard.Code("start"), 200);
  const uint64_t channel = started.number1;
  ASSERT_NE(channel, 0u);
  EXPECT_TRUE(heard.WaitPush(2));

  svc::VideoChatKeepCallingResParam kept;
  video->Invoke_KeepCalling(1, channel, {"alice"}, heard.Answer("keep", &kept));
  EXPECT_EQ(heard.Code("keep"), 200);
  EXPECT_EQ(kept.text_list, svc::TextList{"alice"});
  EXPECT_EQ(kept.channel_id, channel);

  video->Invoke_CalleeAck("alice", channel, 1, true, "", heard.Answer<svc::VideoChatCalleeAckResParam>("ack"));
  EXPECT_EQ(heard.Code("ack"), 200);
  EXPECT_TRUE(heard.WaitPush(5));
  EXPECT_TRUE(heard.WaitPush(12));

  video->Invoke_Control(channel, 3, heard.Answer<svc::VideoChatCtrlResParam>("control"));
  EXPECT_EQ(heard.Code("control"), 200);
  EXPECT_TRUE(heard.WaitPush(9));

  video->Invoke_ValidateChannelid(channel, "", heard.Answer<svc::VideoChatValidateChannelidResParam>("validate"));
  EXPECT_EQ(heard.Code("validate"), 200);
  video->Invoke_ValidateChannelid(1, "", heard.Answer<svc::VideoChatValidateChannelidResParam>("unknown"));
  EXPECT_EQ(heard.Code("unknown"), 404);

  svc::VideoChatCreateChannelResParam created;
  video->Invoke_CreateChannel("room", "", 1, "", heard.Answer("create", &created));
  EXPECT_EQ(heard.Code("create"), 200);
  EXPECT_NE(created.channel_id, 0u);
  svc::VideoChatJoinChannelResParam joined;
  video->Invoke_JoinChannel("room", true, "", heard.Answer("join", &joined));
  EXPECT_EQ(heard.Code("join"), 200);
  EXPECT_EQ(joined.number1, created.channel_id);
  // A second join of the same account is announced to the member already in.
  video->Invoke_JoinChannel("room", false, "", heard.Answer<svc::VideoChatJoinChannelResParam>("join again"));
  EXPECT_EQ(heard.Code("join again"), 200);
  EXPECT_TRUE(heard.WaitPush(15));

  video->Invoke_LoseMembers("room", {1, 2}, heard.Answer<svc::VideoChatLoseMembersResParam>("lose"));
  EXPECT_EQ(heard.Code("lose"), 200);

  video->Invoke_Hangup(channel, heard.Answer<svc::VideoChatHangupResParam>("hangup"));
  EXPECT_EQ(heard.Code("hangup"), 200);
  EXPECT_TRUE(heard.WaitPush(7));
  EXPECT_TRUE(heard.WaitPush(11));
}

TEST_F(DataTunnelE2E, EveryRequestAndPushThroughTheServer) {
  ASSERT_TRUE(LoginAlice());
  auto* tunnel = base::core::ServiceOf<svc::IDataTunService>(svc::IYubCore_Get(), base::core::SVID_YUB_DATATUN);
  ASSERT_NE(tunnel, nullptr);
  tunnel->RegisterNewTunNotifyCallback(heard.Push(3));
  tunnel->RegisterCalleeAckNotifyCallback(heard.Push(5));
  tunnel->RegisterOlAckSyncNotifyCallback(heard.Push(6));
  tunnel->RegisterCloseNotifyCallback(heard.Push(9));
  tunnel->RegisterControlNotifyCallback(heard.Push(11));
  tunnel->RegisterTunFinishNotifyCallback(heard.Push(12));
  tunnel->RegisterMemberJoinNotifyCallback(heard.Push(15));

  // The list given second travels first: the server takes it as the callees.
  svc::DataTunCreateResParam created;
  base::core::Property property;
  property.put_string(1, "x");
  tunnel->Invoke_DataTunCreate({"other"}, {"alice"}, "t1", "t2", property, heard.Answer("create", &created));
  ASSERT_EQ(heard.Code("create"), 200);
  const uint64_t channel = created.number1;
  EXPECT_EQ(created.text_list, svc::TextList{"other"});
  EXPECT_EQ(created.text, "t1");
  EXPECT_TRUE(heard.WaitPush(3));

  tunnel->Invoke_KeepCalling(channel, {"alice"}, heard.Answer<svc::DataTunKeepCallingResParam>("keep"));
  EXPECT_EQ(heard.Code("keep"), 200);
  tunnel->Invoke_CalleeAck(channel, true, heard.Answer<svc::DataTunCalleeAckResParam>("ack"));
  EXPECT_EQ(heard.Code("ack"), 200);
  EXPECT_TRUE(heard.WaitPush(5));
  EXPECT_TRUE(heard.WaitPush(6));
  tunnel->Invoke_Control(channel, "data", heard.Answer<svc::DataTunCtrlResParam>("control"));
  EXPECT_EQ(heard.Code("control"), 200);
  EXPECT_TRUE(heard.WaitPush(11));

  svc::DataTunCreateChannelResParam made;
  tunnel->Invoke_CreateChannel("room", "", heard.Answer("channel", &made));
  EXPECT_EQ(heard.Code("channel"), 200);
  EXPECT_NE(made.channel_id, 0u);
  tunnel->Invoke_JoinChannel("room", heard.Answer<svc::DataTunJoinChannelResParam>("join"));
  EXPECT_EQ(heard.Code("join"), 200);
  tunnel->Invoke_JoinChannel("room", heard.Answer<svc::DataTunJoinChannelResParam>("join again"));
  EXPECT_EQ(heard.Code("join again"), 200);
  EXPECT_TRUE(heard.WaitPush(15));
  tunnel->Invoke_LoseMembers("room", {}, heard.Answer<svc::DataTunLoseMembersResParam>("lose"));
  EXPECT_EQ(heard.Code("lose"), 200);

  tunnel->Invoke_Close(channel, heard.Answer<svc::DataTunCloseResParam>("close"));
  EXPECT_EQ(heard.Code("close"), 200);
  EXPECT_TRUE(heard.WaitPush(9));
  EXPECT_TRUE(heard.WaitPush(12));
}

}  // namespace
}  // namespace signal_test

#ifndef YUB_SERVICE_SERVICE_VIDEOCHAT_VIDEOCHAT_SERVICE_H_
#define YUB_SERVICE_SERVICE_VIDEOCHAT_VIDEOCHAT_SERVICE_H_

#include <cstdint>
#include <list>
#include <string>

#include "core/core/service.h"
#include "extension/callback/weak_callback.h"
#include "yub_service/callback_slot.h"
#include "yub_service/request/command.h"
#include "yub_service/request/plain_push.h"
#include "yub_service/service/videochat/videochat_protocol.h"

namespace yub {
namespace service {

// What a host that fetches service 9 from core 0 uses.
class IVideoChatService : public base::core::IService {
 public:
  explicit IVideoChatService(unsigned short id) : base::core::IService(id) {}

  virtual void Invoke_VideoChatStart(VChatStartInfo info, const ReplyCallback& cb) = 0;
  virtual void Invoke_KeepCalling(uint8_t byte, uint64_t channel_id, const TextList& texts,
                                  const ReplyCallback& cb) = 0;
  virtual void Invoke_CalleeAck(const std::string& text1, uint64_t channel_id, uint8_t byte, bool accept,
                                const std::string& text2, const ReplyCallback& cb) = 0;
  virtual void Invoke_Hangup(uint64_t channel_id, const ReplyCallback& cb) = 0;
  virtual void Invoke_Control(uint64_t channel_id, uint8_t control, const ReplyCallback& cb) = 0;
  virtual void Invoke_ValidateChannelid(uint64_t channel_id, const std::string& text, const ReplyCallback& cb) = 0;
  virtual void Invoke_CreateChannel(const std::string& channel_name, const std::string& text1, int flag,
                                    const std::string& text2, const ReplyCallback& cb) = 0;
  virtual void Invoke_JoinChannel(const std::string& channel_name, bool flag, const std::string& text,
                                  const ReplyCallback& cb) = 0;
  virtual void Invoke_LoseMembers(const std::string& channel_name, const NumberList& member_ids,
                                  const ReplyCallback& cb) = 0;

  // Each replaces the callback of its push; an empty function switches it off.
  virtual void RegisterStartNotifyCallback(const ReplyCallback& cb) = 0;
  virtual void RegisterCalleeAckNotifyCallback(const ReplyCallback& cb) = 0;
  virtual void RegisterHangupNotifyCallback(const ReplyCallback& cb) = 0;
  virtual void RegisterControlNotifyCallback(const ReplyCallback& cb) = 0;
  virtual void RegisterCallNoticeNotifyCallback(const ReplyCallback& cb) = 0;
  virtual void RegisterOlAckSyncNotifyCallback(const ReplyCallback& cb) = 0;
  virtual void RegisterMemberJoinNotifyCallback(const ReplyCallback& cb) = 0;
};

// Service 9 of core 0: video-call requests and pushes, carried through
// unchanged; an incoming call is announced once per channel id for the
// service's life. Invoke_ and Register methods may be called from any thread;
// answers, pushes and every callback run on the core thread.
class VideoChatService : public IVideoChatService, public nbase::SupportWeakCallback {
 public:
  template <typename Request, typename Reply = NoReply>
  using VChatCommand = Command<VideoChatService, Request, Reply>;
  static const VChatCommand<VideoChatStartRequest, VideoChatStartResponse> kStart;
  static const VChatCommand<VideoChatKeepCallingRequest, VideoChatKeepCallingResponse> kKeepCalling;
  static const VChatCommand<VideoChatCalleeAckRequest> kCalleeAck;
  static const VChatCommand<VideoChatHangupRequest> kHangup;
  static const VChatCommand<VideoChatControlRequest> kControl;
  static const VChatCommand<VideoChatValidateChannelidRequest> kValidateChannelid;
  static const VChatCommand<VideoChatCreateChannelRequest, VideoChatChannelIdResponse> kCreateChannel;
  static const VChatCommand<VideoChatJoinChannelRequest, VideoChatJoinChannelResponse> kJoinChannel;
  static const VChatCommand<VideoChatQueryLoseMemebersRequest> kLoseMembers;

  VideoChatService();
  ~VideoChatService() override;

  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  void Invoke_VideoChatStart(VChatStartInfo info, const ReplyCallback& cb) override;
  void Invoke_KeepCalling(uint8_t byte, uint64_t channel_id, const TextList& texts, const ReplyCallback& cb) override;
  void Invoke_CalleeAck(const std::string& text1, uint64_t channel_id, uint8_t byte, bool accept,
                        const std::string& text2, const ReplyCallback& cb) override;
  void Invoke_Hangup(uint64_t channel_id, const ReplyCallback& cb) override;
  void Invoke_Control(uint64_t channel_id, uint8_t control, const ReplyCallback& cb) override;
  void Invoke_ValidateChannelid(uint64_t channel_id, const std::string& text, const ReplyCallback& cb) override;
  void Invoke_CreateChannel(const std::string& channel_name, const std::string& text1, int flag,
                            const std::string& text2, const ReplyCallback& cb) override;
  void Invoke_JoinChannel(const std::string& channel_name, bool flag, const std::string& text,
                          const ReplyCallback& cb) override;
  void Invoke_LoseMembers(const std::string& channel_name, const NumberList& member_ids,
                          const ReplyCallback& cb) override;

  void RegisterStartNotifyCallback(const ReplyCallback& cb) override { start_cb_.Set(cb); }
  void RegisterCalleeAckNotifyCallback(const ReplyCallback& cb) override { callee_ack_cb_.Set(cb); }
  void RegisterHangupNotifyCallback(const ReplyCallback& cb) override { hangup_cb_.Set(cb); }
  void RegisterControlNotifyCallback(const ReplyCallback& cb) override { control_cb_.Set(cb); }
  void RegisterCallNoticeNotifyCallback(const ReplyCallback& cb) override { call_notice_cb_.Set(cb); }
  void RegisterOlAckSyncNotifyCallback(const ReplyCallback& cb) override { ol_ack_sync_cb_.Set(cb); }
  void RegisterMemberJoinNotifyCallback(const ReplyCallback& cb) override { member_join_cb_.Set(cb); }

 private:
  using Slot = PushSlot;

  void OnWaitablePacket_Start(CommandAnswer<VideoChatStartRequest, VideoChatStartResponse>& answer);
  void OnWaitablePacket_KeepCalling(
      CommandAnswer<VideoChatKeepCallingRequest, VideoChatKeepCallingResponse>& answer);
  void OnWaitablePacket_CalleeAck(CommandAnswer<VideoChatCalleeAckRequest>& answer);
  void OnWaitablePacket_Hangup(CommandAnswer<VideoChatHangupRequest>& answer);
  void OnWaitablePacket_Control(CommandAnswer<VideoChatControlRequest>& answer);
  void OnWaitablePacket_ValidateChannelid(CommandAnswer<VideoChatValidateChannelidRequest>& answer);
  void OnWaitablePacket_CreateChannel(
      CommandAnswer<VideoChatCreateChannelRequest, VideoChatChannelIdResponse>& answer);
  void OnWaitablePacket_JoinChannel(
      CommandAnswer<VideoChatJoinChannelRequest, VideoChatJoinChannelResponse>& answer);
  void OnWaitablePacket_LoseMembers(CommandAnswer<VideoChatQueryLoseMemebersRequest>& answer);

  // An incoming call: DeliverPlainPush's road with a once-per-channel check.
  int OnPacket_StartNotify(const base::core::LinkFrame& frame, const nbase::Unpack& body);
  static VideoChatBeCalledParam BeCalled(VideoChatStartNotifyResponse& push);

  Slot start_cb_;
  Slot callee_ack_cb_;
  Slot hangup_cb_;
  Slot control_cb_;
  Slot call_notice_cb_;
  Slot ol_ack_sync_cb_;
  Slot member_join_cb_;
  // Channel ids already announced by an incoming call; core thread only.
  AnnouncedChannels announced_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_VIDEOCHAT_VIDEOCHAT_SERVICE_H_

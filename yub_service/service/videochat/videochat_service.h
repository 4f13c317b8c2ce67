/*
 * Offers video-call requests and pushes to a host through an abstract interface, and declares the
 * class that implements it on top of CarriedService. A host calls an Invoke_ method with the
 * fields of one request and a callback for its answer. The static command objects tie a request
 * type to the reply type expected for it. Pushes take a separate path: a Register method files the
 * host's callback under the command id of one push through Listen.
 */
#ifndef YUB_SERVICE_SERVICE_VIDEOCHAT_VIDEOCHAT_SERVICE_H_
#define YUB_SERVICE_SERVICE_VIDEOCHAT_VIDEOCHAT_SERVICE_H_

#include <cstdint>
#include <string>

#include "core/core/service.h"
#include "yub_service/request/command.h"
#include "yub_service/service/carried/carried_service.h"
#include "yub_service/service/videochat/videochat_protocol.h"

namespace yub {
namespace service {

// What a host that fetches service 9 from core 0 uses.
class IVideoChatService : public base::core::IService {
 public:
  // The id is handed straight on to IService, so the implementing class decides under which number
  // the service is registered and found.
  explicit IVideoChatService(unsigned short id) : base::core::IService(id) {}

  // The info is taken by value, so the implementation has an object of its own to change or move
  // from.
  virtual void Invoke_VideoChatStart(VChatStartInfo info, const ReplyCallback& cb) = 0;
  // The one-byte value comes before the channel id here but after it in Invoke_CalleeAck and
  // Invoke_Control. Both are unsigned integers, so swapped arguments still compile and the id is
  // cut to its low eight bits: 300 would arrive as 44.
  virtual void Invoke_KeepCalling(uint8_t byte, uint64_t channel_id, const TextList& texts,
                                  const ReplyCallback& cb) = 0;
  virtual void Invoke_CalleeAck(const std::string& text1, uint64_t channel_id, uint8_t byte, bool accept,
                                const std::string& text2, const ReplyCallback& cb) = 0;
  virtual void Invoke_Hangup(uint64_t channel_id, const ReplyCallback& cb) = 0;
  virtual void Invoke_Control(uint64_t channel_id, uint8_t control, const ReplyCallback& cb) = 0;
  virtual void Invoke_ValidateChannelid(uint64_t channel_id, const std::string& text, const ReplyCallback& cb) = 0;
  virtual void Invoke_CreateChannel(const std::string& channel_name, const std::string& text1, int flag,
                                    const std::string& text2, const ReplyCallback& cb) = 0;
  // Joining names the channel by its string, as creating and Invoke_LoseMembers do, while the call
  // requests above take a numeric channel id. The flag is a bool here but an int in
  // Invoke_CreateChannel, where values other than 0 and 1 keep their meaning.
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

// Service 9 of core 0: video-call requests and pushes carried through
// unchanged (CarriedService); an incoming call is announced once per channel
// id for the service's life. Invoke_ and Register methods may be called from
// any thread; answers, pushes and every callback run on the core thread.
class VideoChatService : public CarriedService<IVideoChatService> {
 public:
  // Reply falls back to NoReply, so a command that names just its request type, such as kHangup,
  // declares no answer body. A request whose answer carries fields must name its reply type as
  // well, as kStart does.
  template <typename Request, typename Reply = NoReply>
  using VChatCommand = Command<VideoChatService, Request, Reply>;
  static const VChatCommand<VideoChatStartRequest, VideoChatStartResponse> kStart;
  static const VChatCommand<VideoChatKeepCallingRequest, VideoChatKeepCallingResponse> kKeepCalling;
  static const VChatCommand<VideoChatCalleeAckRequest> kCalleeAck;
  static const VChatCommand<VideoChatHangupRequest> kHangup;
  static const VChatCommand<VideoChatControlRequest> kControl;
  static const VChatCommand<VideoChatValidateChannelidRequest> kValidateChannelid;
  static const VChatCommand<VideoChatCreateChannelRequest, ChannelIdReply> kCreateChannel;
  static const VChatCommand<VideoChatJoinChannelRequest, VideoChatJoinChannelResponse> kJoinChannel;
  static const VChatCommand<VideoChatQueryLoseMemebersRequest> kLoseMembers;

  // Takes no id although the interface's constructor demands one, so the number has to be supplied
  // along the construction chain.
  VideoChatService();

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

  // The command id chooses which push a callback hears. All these methods share one callback type,
  // so a wrong id here would still compile and deliver a different push to the host.
  void RegisterStartNotifyCallback(const ReplyCallback& cb) override { Listen(kVChatCidStartNotify, cb); }
  void RegisterCalleeAckNotifyCallback(const ReplyCallback& cb) override { Listen(kVChatCidCalleeAckNotify, cb); }
  void RegisterHangupNotifyCallback(const ReplyCallback& cb) override { Listen(kVChatCidHangupNotify, cb); }
  void RegisterControlNotifyCallback(const ReplyCallback& cb) override { Listen(kVChatCidControlNotify, cb); }
  void RegisterCallNoticeNotifyCallback(const ReplyCallback& cb) override { Listen(kVChatCidCallNoticeNotify, cb); }
  void RegisterOlAckSyncNotifyCallback(const ReplyCallback& cb) override { Listen(kVChatCidOlAckSyncNotify, cb); }
  void RegisterMemberJoinNotifyCallback(const ReplyCallback& cb) override { Listen(kVChatCidMemberJoinNotify, cb); }
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_VIDEOCHAT_VIDEOCHAT_SERVICE_H_

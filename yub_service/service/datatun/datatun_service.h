#ifndef YUB_SERVICE_SERVICE_DATATUN_DATATUN_SERVICE_H_
#define YUB_SERVICE_SERVICE_DATATUN_DATATUN_SERVICE_H_

#include <cstdint>
#include <string>

#include "core/core/service.h"
#include "extension/callback/weak_callback.h"
#include "yub_service/request/command.h"
#include "yub_service/request/plain_push.h"
#include "yub_service/service/datatun/datatun_protocol.h"

namespace yub {
namespace service {

// What a host that fetches service 11 from core 0 uses.
class IDataTunService : public base::core::IService {
 public:
  explicit IDataTunService(unsigned short id) : base::core::IService(id) {}

  virtual void Invoke_DataTunCreate(const TextList& first_list, const TextList& second_list, const std::string& text1,
                                    const std::string& text2, const base::core::Property& property,
                                    const ReplyCallback& cb) = 0;
  virtual void Invoke_KeepCalling(uint64_t channel_id, const TextList& texts, const ReplyCallback& cb) = 0;
  virtual void Invoke_CalleeAck(uint64_t channel_id, bool accept, const ReplyCallback& cb) = 0;
  virtual void Invoke_Close(uint64_t channel_id, const ReplyCallback& cb) = 0;
  virtual void Invoke_Control(uint64_t channel_id, const std::string& data, const ReplyCallback& cb) = 0;
  virtual void Invoke_CreateChannel(const std::string& channel_name, const std::string& text,
                                    const ReplyCallback& cb) = 0;
  virtual void Invoke_JoinChannel(const std::string& channel_name, const ReplyCallback& cb) = 0;
  virtual void Invoke_LoseMembers(const std::string& channel_name, const NumberList& member_ids,
                                  const ReplyCallback& cb) = 0;

  // Each replaces the callback of its push; an empty function switches it off.
  virtual void RegisterNewTunNotifyCallback(const ReplyCallback& cb) = 0;
  virtual void RegisterCalleeAckNotifyCallback(const ReplyCallback& cb) = 0;
  virtual void RegisterOlAckSyncNotifyCallback(const ReplyCallback& cb) = 0;
  virtual void RegisterCloseNotifyCallback(const ReplyCallback& cb) = 0;
  virtual void RegisterControlNotifyCallback(const ReplyCallback& cb) = 0;
  virtual void RegisterTunFinishNotifyCallback(const ReplyCallback& cb) = 0;
  virtual void RegisterMemberJoinNotifyCallback(const ReplyCallback& cb) = 0;
};

// Service 11 of core 0: data-tunnel requests and pushes, carried through
// unchanged; a new tunnel is announced once per channel id for the service's
// life. Invoke_ and Register methods may be called from any thread; answers,
// pushes and every callback run on the core thread.
class DataTunService : public IDataTunService, public nbase::SupportWeakCallback {
 public:
  template <typename Request, typename Reply = NoReply>
  using TunCommand = Command<DataTunService, Request, Reply>;
  static const TunCommand<DataTunCreateRequest, DataTunCreateResponse> kCreate;
  static const TunCommand<DataTunKeepCallingRequest, DataTunKeepCallingResponse> kKeepCalling;
  static const TunCommand<DataTunCalleeAckRequest> kCalleeAck;
  static const TunCommand<DataTunCloseRequest> kClose;
  static const TunCommand<DataTunControlRequest> kControl;
  static const TunCommand<DataTunCreateChannelRequest, DataTunChannelIdResponse> kCreateChannel;
  static const TunCommand<DataTunJoinChannelRequest, DataTunJoinChannelResponse> kJoinChannel;
  static const TunCommand<DataTunQueryLoseMemebersRequest> kLoseMembers;

  DataTunService();
  ~DataTunService() override;

  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  void Invoke_DataTunCreate(const TextList& first_list, const TextList& second_list, const std::string& text1,
                            const std::string& text2, const base::core::Property& property,
                            const ReplyCallback& cb) override;
  void Invoke_KeepCalling(uint64_t channel_id, const TextList& texts, const ReplyCallback& cb) override;
  void Invoke_CalleeAck(uint64_t channel_id, bool accept, const ReplyCallback& cb) override;
  void Invoke_Close(uint64_t channel_id, const ReplyCallback& cb) override;
  void Invoke_Control(uint64_t channel_id, const std::string& data, const ReplyCallback& cb) override;
  void Invoke_CreateChannel(const std::string& channel_name, const std::string& text,
                            const ReplyCallback& cb) override;
  void Invoke_JoinChannel(const std::string& channel_name, const ReplyCallback& cb) override;
  void Invoke_LoseMembers(const std::string& channel_name, const NumberList& member_ids,
                          const ReplyCallback& cb) override;

  void RegisterNewTunNotifyCallback(const ReplyCallback& cb) override { new_tun_cb_.Set(cb); }
  void RegisterCalleeAckNotifyCallback(const ReplyCallback& cb) override { callee_ack_cb_.Set(cb); }
  void RegisterOlAckSyncNotifyCallback(const ReplyCallback& cb) override { ol_ack_sync_cb_.Set(cb); }
  void RegisterCloseNotifyCallback(const ReplyCallback& cb) override { close_cb_.Set(cb); }
  void RegisterControlNotifyCallback(const ReplyCallback& cb) override { control_cb_.Set(cb); }
  void RegisterTunFinishNotifyCallback(const ReplyCallback& cb) override { tun_finish_cb_.Set(cb); }
  void RegisterMemberJoinNotifyCallback(const ReplyCallback& cb) override { member_join_cb_.Set(cb); }

 private:
  void OnWaitablePacket_Create(CommandAnswer<DataTunCreateRequest, DataTunCreateResponse>& answer);
  void OnWaitablePacket_KeepCalling(CommandAnswer<DataTunKeepCallingRequest, DataTunKeepCallingResponse>& answer);
  void OnWaitablePacket_CalleeAck(CommandAnswer<DataTunCalleeAckRequest>& answer);
  void OnWaitablePacket_Close(CommandAnswer<DataTunCloseRequest>& answer);
  void OnWaitablePacket_Control(CommandAnswer<DataTunControlRequest>& answer);
  void OnWaitablePacket_CreateChannel(CommandAnswer<DataTunCreateChannelRequest, DataTunChannelIdResponse>& answer);
  void OnWaitablePacket_JoinChannel(CommandAnswer<DataTunJoinChannelRequest, DataTunJoinChannelResponse>& answer);
  void OnWaitablePacket_LoseMembers(CommandAnswer<DataTunQueryLoseMemebersRequest>& answer);

  // A new tunnel: DeliverPlainPush's road with a once-per-channel check.
  int OnPacket_NewTunNotify(const base::core::LinkFrame& frame, const nbase::Unpack& body);

  PushSlot new_tun_cb_;
  PushSlot callee_ack_cb_;
  PushSlot ol_ack_sync_cb_;
  PushSlot close_cb_;
  PushSlot control_cb_;
  PushSlot tun_finish_cb_;
  PushSlot member_join_cb_;
  AnnouncedChannels announced_;  // core thread only
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_DATATUN_DATATUN_SERVICE_H_

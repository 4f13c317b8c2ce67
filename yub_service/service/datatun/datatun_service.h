/*
 * Declares the host-facing interface for data tunnels and the service class that implements it.
 * The Invoke_ methods start requests, and the static descriptors tie each kind of request to the
 * type of its reply. The Register methods cover the other direction: each forwards to Listen with
 * the command id of one push. The interface passes plain values and a ReplyCallback, so a caller
 * holding an IDataTunService pointer builds no wire struct itself.
 */
#ifndef YUB_SERVICE_SERVICE_DATATUN_DATATUN_SERVICE_H_
#define YUB_SERVICE_SERVICE_DATATUN_DATATUN_SERVICE_H_

#include <cstdint>
#include <string>

#include "core/core/service.h"
#include "yub_service/request/command.h"
#include "yub_service/service/carried/carried_service.h"
#include "yub_service/service/datatun/datatun_protocol.h"

namespace yub {
namespace service {

// What a host that fetches service 11 from core 0 uses.
class IDataTunService : public base::core::IService {
 public:
  // The id goes to IService unchanged and is neither checked nor stored here, so the derived
  // constructor has to supply the number the host looks up.
  explicit IDataTunService(unsigned short id) : base::core::IService(id) {}

  // The two lists share a type and so do the two texts, so swapped arguments still compile. Keep
  // the order identical in callers and overrides.
  virtual void Invoke_DataTunCreate(const TextList& first_list, const TextList& second_list, const std::string& text1,
                                    const std::string& text2, const base::core::Property& property,
                                    const ReplyCallback& cb) = 0;
  // This method and the next three address a tunnel by its 64-bit channel id, while CreateChannel,
  // JoinChannel and LoseMembers take a channel name.
  virtual void Invoke_KeepCalling(uint64_t channel_id, const TextList& texts, const ReplyCallback& cb) = 0;
  virtual void Invoke_CalleeAck(uint64_t channel_id, bool accept, const ReplyCallback& cb) = 0;
  virtual void Invoke_Close(uint64_t channel_id, const ReplyCallback& cb) = 0;
  // The data travels as a std::string with its own length, so zero bytes inside it do not cut it
  // short at this call.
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

// Service 11 of core 0: data-tunnel requests and pushes carried through
// unchanged (CarriedService); a new tunnel is announced once per channel id
// for the service's life. Invoke_ and Register methods may be called from any
// thread; answers, pushes and every callback run on the core thread.
class DataTunService : public CarriedService<IDataTunService> {
 public:
  // Fixes the service type, so a descriptor names just its request and reply. Leaving out the
  // reply selects NoReply, as kCalleeAck, kClose, kControl and kLoseMembers do.
  template <typename Request, typename Reply = NoReply>
  using TunCommand = Command<DataTunService, Request, Reply>;
  // These are declarations of static members shared by all instances. A descriptor added here also
  // needs one definition in a source file, or its first use fails to link.
  static const TunCommand<DataTunCreateRequest, DataTunCreateResponse> kCreate;
  static const TunCommand<DataTunKeepCallingRequest, DataTunKeepCallingResponse> kKeepCalling;
  static const TunCommand<DataTunCalleeAckRequest> kCalleeAck;
  static const TunCommand<DataTunCloseRequest> kClose;
  static const TunCommand<DataTunControlRequest> kControl;
  static const TunCommand<DataTunCreateChannelRequest, ChannelIdReply> kCreateChannel;
  static const TunCommand<DataTunJoinChannelRequest, DataTunJoinChannelResponse> kJoinChannel;
  static const TunCommand<DataTunQueryLoseMemebersRequest> kLoseMembers;

  // Takes no id, unlike the interface's constructor, so whoever creates the service cannot choose
  // its number.
  DataTunService();

  // The arguments here and below are references valid only during the call. Because answers come
  // later on the core thread, whatever they need, the callback included, has to be copied before
  // returning.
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

  // The overrides keep no state of their own and leave the callback to Listen. The constant alone
  // ties a method to its push, so a wrong one would still compile and hand the callback another
  // push's data.
  void RegisterNewTunNotifyCallback(const ReplyCallback& cb) override { Listen(kDataTunCidNewTunNotify, cb); }
  void RegisterCalleeAckNotifyCallback(const ReplyCallback& cb) override { Listen(kDataTunCidCalleeAckNotify, cb); }
  // Listens under a different id from the callee-ack push above, so a host that wants both must
  // register both.
  void RegisterOlAckSyncNotifyCallback(const ReplyCallback& cb) override { Listen(kDataTunCidOlAckSyncNotify, cb); }
  void RegisterCloseNotifyCallback(const ReplyCallback& cb) override { Listen(kDataTunCidCloseNotify, cb); }
  void RegisterControlNotifyCallback(const ReplyCallback& cb) override { Listen(kDataTunCidControlNotify, cb); }
  void RegisterTunFinishNotifyCallback(const ReplyCallback& cb) override { Listen(kDataTunCidTunFinishNotify, cb); }
  void RegisterMemberJoinNotifyCallback(const ReplyCallback& cb) override { Listen(kDataTunCidMemberJoinNotify, cb); }
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_DATATUN_DATATUN_SERVICE_H_

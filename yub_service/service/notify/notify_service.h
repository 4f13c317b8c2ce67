#ifndef YUB_SERVICE_SERVICE_NOTIFY_NOTIFY_SERVICE_H_
#define YUB_SERVICE_SERVICE_NOTIFY_NOTIFY_SERVICE_H_

#include <cstdint>
#include <list>
#include <memory>

#include "core/core/link_frame.h"
#include "extension/callback/weak_callback.h"
#include "yub_service/service/notify/caching_mark_read.h"
#include "yub_service/request/command.h"
#include "yub_service/service/notify/notify_protocol.h"
#include "yub_service/service/notify/notify_service_interface.h"

namespace yub {
namespace service {

// Service 4 of core 0: unwraps keyed notifications and relabels list pushes
// for the services that own them, and marks notifications read. Runs on the
// core thread; Invoke_ methods may be called from any thread.
class NotifyService : public INotifyService, public nbase::SupportWeakCallback {
 public:
  // Sent without waiting for an answer.
  static const Command<NotifyService, base::core::NotifyFrame> kMarkRead;
  static const Command<NotifyService, BatchMarkReadRequest> kBatchMarkRead;

  NotifyService();
  ~NotifyService() override;

  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;

  void Invoke_MarkRead(const base::core::NotifyFrame& notify) override;
  void Invoke_BatchMarkRead(uint8_t sid, uint8_t cid, const std::list<uint64_t>& keys) override;
  void Invoke_CachingMarkRead(uint8_t sid, uint8_t cid, uint64_t key) override;
  MarkReadRelease Invoke_HoldMarkRead(uint8_t sid, uint8_t cid, std::list<uint64_t> keys) override;
  void Invoke_MarkReadAfterHeld(uint8_t sid, uint8_t cid, std::list<uint64_t> keys) override;
  void Invoke_SendGatheredMarkReads(base::TimeDelta wait_for_held) override;

  // Hands `frame` to the service that owns it; with a notify record, marks it
  // read when the owner processed it and does not acknowledge it itself.
  int DispatchNotifyMessage(base::core::LinkFrame& frame, const nbase::Unpack& body,
                            const base::core::NotifyFrame* notify);

 private:
  int OnPacketGetNotify(base::core::LinkFrame& frame, const nbase::Unpack& body);
  // The send of held mark-reads of one kind: one key as a gathered one,
  // several as a batch.
  void SendHeld(uint8_t sid, uint8_t cid, std::list<uint64_t> keys);
  int DispatchToOwner(base::core::LinkFrame& frame, const nbase::Unpack& body,
                      const base::core::NotifyFrame* notify, bool* marking);

  CachingMarkReadSender<NotifyService> caching_sender_;
  std::shared_ptr<HeldMarkReads> held_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_NOTIFY_NOTIFY_SERVICE_H_

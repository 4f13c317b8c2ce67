// How services acknowledge (mark read) the notifications the server keeps for
// them until they do.
//
// A keyed notification reaches its owner's OnPacket unwrapped, with the key
// in frame.notify_key. When OnPacket returns kOnPacketHandled (or a result
// code) and the owner's IsNotifyMessageNeedMarkRead is true (the default), the
// notify service marks it read at once. kOnPacketLinkFrameError,
// kOnPacketLocalError and kOnPacketCommandNotSupport leave it unread, so the
// server delivers it again. An owner that acknowledges on its own answers
// false from IsNotifyMessageNeedMarkRead for those commands and calls one of
// the Invoke_ methods below once it has processed the notification.
#ifndef YUB_SERVICE_SERVICE_NOTIFY_NOTIFY_SERVICE_INTERFACE_H_
#define YUB_SERVICE_SERVICE_NOTIFY_NOTIFY_SERVICE_INTERFACE_H_

#include <cstdint>
#include <list>

#include "core/core/link_frame.h"
#include "core/core/service.h"
#include "core/core/service_id.h"
#include "yub_service/service/notify/held_mark_reads.h"

namespace yub {
namespace service {

// Service 4. Invoke_ methods may be called from any thread; called on the
// core thread they send (or gather) at once, from another they post to it.
class INotifyService : public base::core::IService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_NOTIFY;
  INotifyService() : base::core::IService(base::core::SVID_YUB_NOTIFY) {}

  // One notification, by its notify record (key and inner header).
  virtual void Invoke_MarkRead(const base::core::NotifyFrame& notify) = 0;
  // Keys of one kind (service id, command id) in one request.
  virtual void Invoke_BatchMarkRead(uint8_t sid, uint8_t cid, const std::list<uint64_t>& keys) = 0;
  // One key, gathered per kind into batches when the configuration asks for
  // it, else sent at once.
  virtual void Invoke_CachingMarkRead(uint8_t sid, uint8_t cid, uint64_t key) = 0;
  // Holds back the mark-read of `keys` of one kind until the release says
  // whether what they acknowledge was kept (the messages' rows committed to
  // the local history, or known to need none): freed to send, one key goes
  // as Invoke_CachingMarkRead does, several as one batch, on the core thread.
  // Core thread.
  virtual MarkReadRelease Invoke_HoldMarkRead(uint8_t sid, uint8_t cid, std::list<uint64_t> keys) = 0;
  // Marks `keys` read, as held ones go, once no mark-read held before is
  // waiting any more (at once when none is): for messages handed on before
  // and sent again, whose first copies' rows may not be committed yet. Core
  // thread.
  virtual void Invoke_MarkReadAfterHeld(uint8_t sid, uint8_t cid, std::list<uint64_t> keys) = 0;
  // Sends every gathered key now, after waiting for the held mark-reads to be
  // freed (those freed to send go first) while they keep being freed or a
  // commit that decides one of them runs, and at most `wait_for_held` once
  // neither is so. Core thread; a logout calls it right before its request
  // leaves, so that the server sees them first.
  virtual void Invoke_SendGatheredMarkReads(base::TimeDelta wait_for_held) = 0;
};

// The notify service of core 0, or null while none is registered. Any
// thread; do not keep the pointer.
INotifyService* GetNotifyService();

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_NOTIFY_NOTIFY_SERVICE_INTERFACE_H_

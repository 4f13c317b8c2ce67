// The requests of the talk service besides messages that the talk manager
// makes: read receipts, recall, session read acks and the deletion of
// server-side sessions. Each Invoke_ may be called from any thread; the reply
// function runs on the core thread, or at once on the caller's thread when
// the request cannot be sent at all (no core thread, no core: code 20001).
#ifndef YUB_SERVICE_SERVICE_TALK_TALK_RECEIPT_SERVICE_H_
#define YUB_SERVICE_SERVICE_TALK_TALK_RECEIPT_SERVICE_H_

#include <functional>
#include <list>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "core/core/service_id.h"
#include "yub_service/service/session/session_def.h"
#include "yub_service/service/talk/talk_receipt_protocol.h"

namespace yub {
namespace service {

// The reply function of one request; it gets the request's parameter object
// (SendReceiptAckParam, RecallMsgAckParam or SetSessionAckParam).
using TalkReplyCallback = std::function<void(base::core::IAsynCallbackParam*)>;

// What recalls a message: the talk service (one-to-one and team messages) and
// the super-team service (messages of super teams).
class IRecallService {
 public:
  virtual ~IRecallService() = default;
  virtual void Invoke_RecallMsg(const base::core::Property& recall, const TalkReplyCallback& reply,
                                const RecallResultCallback& callback) = 0;
};

class ITalkReceiptService : public IRecallService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_TALK;
  virtual ~ITalkReceiptService() = default;
  // cid 11: tag 1 the peer, tag 11 the read message's client id.
  virtual void Invoke_SendReceipt(const base::core::Property& receipt, const TalkReplyCallback& reply,
                                  const ReceiptResultCallback& callback) = 0;
  // cid 13: the recall Property of the talk manager (IRecallService).
  // cid 16: session type, id and read time (msg_time); nothing is sent or
  // answered while `sync_session_ack` is off.
  virtual void Invoke_SessionAck(const SessionData& session, const TalkReplyCallback& reply) = 0;
  // cid 9, resent twice; no answer reaches the caller.
  virtual void Invoke_DelRemoteSessionList(const std::list<base::core::Property>& sessions) = 0;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TALK_TALK_RECEIPT_SERVICE_H_

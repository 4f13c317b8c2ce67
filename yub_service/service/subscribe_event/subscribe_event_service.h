/*
 * Declares the event subscription service as an abstract interface and the class that implements
 * it. Callers give each Invoke_ method two functions: `reply`, which the service calls with a
 * result record, and `callback`, the host's function, which it only hands back inside that record.
 * The static command constants pair the requests with their reply types and with OnEventAnswer, so
 * one template serves the answers of all six commands. Pushes arrive without a request and go to
 * the two callback slots, which must be set beforehand for a push to reach the host.
 */
#ifndef YUB_SERVICE_SERVICE_SUBSCRIBE_EVENT_SUBSCRIBE_EVENT_SERVICE_H_
#define YUB_SERVICE_SERVICE_SUBSCRIBE_EVENT_SUBSCRIBE_EVENT_SERVICE_H_

#include <cstdint>
#include <list>
#include <string>

#include "core/core/service.h"
#include "core/core/service_id.h"
#include "extension/callback/weak_callback.h"
#include "yub_service/callback_slot.h"
#include "yub_service/request/command.h"
#include "yub_service/service/subscribe_event/subscribe_event_protocol.h"

namespace yub {
namespace service {

// Callers can work against this interface without knowing the command constants or the answer
// handling. Implementations pass their service id up through the constructor.
class ISubscribeEventService : public base::core::IService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_SUBSCRIBE_EVENT;
  explicit ISubscribeEventService(unsigned short id) : base::core::IService(id) {}

  // `event` is sent whole, so its type must already be in it under tag 1, where the answer
  // handling looks for it.
  virtual void Invoke_PublishEvent(const base::core::Property& event, const EventReplyCallback& reply,
                                   const EventResultCallback& callback) = 0;
  // `ttl` and `sync_flag` are put into the request property beside the event type, and `accounts`
  // follows the property in the body.
  virtual void Invoke_Subscribe(int32_t event_type, int64_t ttl, int32_t sync_flag,
                                const std::list<std::string>& accounts, const EventReplyCallback& reply,
                                const EventResultCallback& callback) = 0;
  virtual void Invoke_UnSubscribe(int32_t event_type, const std::list<std::string>& accounts,
                                  const EventReplyCallback& reply, const EventResultCallback& callback) = 0;
  // Takes no accounts, unlike Invoke_UnSubscribe: the event type is all that the request carries.
  virtual void Invoke_BatchUnSubscribe(int32_t event_type, const EventReplyCallback& reply,
                                       const EventResultCallback& callback) = 0;
  virtual void Invoke_QuerySubscribe(int32_t event_type, const std::list<std::string>& accounts,
                                     const EventReplyCallback& reply, const EventResultCallback& callback) = 0;
  virtual void Invoke_BatchQuerySubscribe(int32_t event_type, const EventReplyCallback& reply,
                                          const EventResultCallback& callback) = 0;
  // Single pushes and batch pushes have separate callbacks and separate record types:
  // PushEventParam with one event here, BatchPushEventParam with a list below. A callback has to
  // cast to the type that matches its registration.
  virtual void RegisterPushEventCallback(const EventReplyCallback& callback) = 0;
  virtual void RegisterBatchPushEventCallback(const EventReplyCallback& callback) = 0;
};

// Service 14 of core 0: publishing events and subscribing to other accounts'
// events. Invoke_ and Register methods may be called from any thread; answers
// and pushes run on the core thread, where the reply and push callbacks are
// called. No state besides the two push callbacks.
class SubscribeEventService : public ISubscribeEventService, public nbase::SupportWeakCallback {
 public:
  // Reply defaults to NoReply for a command whose answer counts by its code alone, as with
  // kBatchUnSubscribe.
  template <typename Request, typename Reply = NoReply>
  using EventCommand = Command<SubscribeEventService, Request, Reply>;
  // Shared by all instances and defined in the .cc file, where each one gets its command id and
  // answer handler.
  static const EventCommand<EventPropertyRequest, EventPropertyResponse> kPublishEvent;
  static const EventCommand<EventAccountsRequest, SubscribeResponse> kSubscribe;
  static const EventCommand<EventAccountsRequest, SubscribeResponse> kUnSubscribe;
  static const EventCommand<EventPropertyRequest> kBatchUnSubscribe;
  static const EventCommand<EventAccountsRequest, EventPropertyListResponse> kQuerySubscribe;
  static const EventCommand<EventPropertyRequest, EventPropertyListResponse> kBatchQuerySubscribe;

  SubscribeEventService();
  ~SubscribeEventService() override;

  // The object must have been created with new, and its pointer must not be used after this call.
  void Release() override { delete this; }
  // Takes the pushes, told apart by the command id in the frame; answers to commands go through
  // OnWaitablePacket.
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  void Invoke_PublishEvent(const base::core::Property& event, const EventReplyCallback& reply,
                           const EventResultCallback& callback) override;
  void Invoke_Subscribe(int32_t event_type, int64_t ttl, int32_t sync_flag, const std::list<std::string>& accounts,
                        const EventReplyCallback& reply, const EventResultCallback& callback) override;
  void Invoke_UnSubscribe(int32_t event_type, const std::list<std::string>& accounts, const EventReplyCallback& reply,
                          const EventResultCallback& callback) override;
  void Invoke_BatchUnSubscribe(int32_t event_type, const EventReplyCallback& reply,
                               const EventResultCallback& callback) override;
  void Invoke_QuerySubscribe(int32_t event_type, const std::list<std::string>& accounts,
                             const EventReplyCallback& reply, const EventResultCallback& callback) override;
  void Invoke_BatchQuerySubscribe(int32_t event_type, const EventReplyCallback& reply,
                                  const EventResultCallback& callback) override;
  void RegisterPushEventCallback(const EventReplyCallback& callback) override { push_cb_.Set(callback); }
  void RegisterBatchPushEventCallback(const EventReplyCallback& callback) override {
    batch_push_cb_.Set(callback);
  }

 private:
  // Every answer: the caller's record of kind Param, with the request's event
  // type and host callback and, on 200, what the reply body holds.
  template <typename Param, typename Request, typename Reply>
  void OnEventAnswer(CommandAnswer<Request, Reply>& answer);

  // Both handlers pass on a record from their own stack, so the pointer is good only until the
  // push callback returns.
  void OnPacket_PushEvent(base::core::LinkFrame& frame, const nbase::Unpack& body);
  void OnPacket_BatchPushEvent(base::core::LinkFrame& frame, const nbase::Unpack& body);

  // The slots carry the base type of the records; which record comes is fixed by the slot.
  CallbackSlot<base::core::IAsynCallbackParam*> push_cb_;
  CallbackSlot<base::core::IAsynCallbackParam*> batch_push_cb_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SUBSCRIBE_EVENT_SUBSCRIBE_EVENT_SERVICE_H_

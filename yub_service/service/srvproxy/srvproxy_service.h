#ifndef YUB_SERVICE_SERVICE_SRVPROXY_SRVPROXY_SERVICE_H_
#define YUB_SERVICE_SERVICE_SRVPROXY_SRVPROXY_SERVICE_H_

#include "core/core/service.h"
#include "core/core/service_id.h"
#include "extension/callback/weak_callback.h"
#include "yub_service/request/command.h"
#include "yub_service/request/plain_push.h"
#include "yub_service/service/srvproxy/srvproxy_protocol.h"

namespace yub {
namespace service {

class ISrvProxyService : public base::core::IService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_SRV_PROXY;
  explicit ISrvProxyService(unsigned short id) : base::core::IService(id) {}

  // Replaces the callback of pushed HTTP messages; an empty one drops them.
  virtual void RegisterReceivedHttpMsgCb(const ReplyCallback& cb) = 0;
  // `cb` gets a SendHttpResponseParam carrying `send_callback`, whatever the
  // result code.
  virtual void Invoke_SendHttpRequest(const SendHttpRequestParam& param, const ReplyCallback& cb,
                                      const SendHttpCallback& send_callback) = 0;
};

// Service 22 of core 0: HTTP requests the server performs for the host, and
// the HTTP messages it pushes. Invoke_ and Register may be called from any
// thread; answers, pushes and their callbacks run on the core thread.
class SrvProxyService : public ISrvProxyService, public nbase::SupportWeakCallback {
 public:
  static const Command<SrvProxyService, PassThroughProxyRequest, PassThroughProxyResponse> kSendHttpRequest;

  SrvProxyService();
  ~SrvProxyService() override;

  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  void RegisterReceivedHttpMsgCb(const ReplyCallback& cb) override { received_cb_.Set(cb); }
  void Invoke_SendHttpRequest(const SendHttpRequestParam& param, const ReplyCallback& cb,
                              const SendHttpCallback& send_callback) override;

 private:
  void OnWaitablePacket_SendHttpRequset(
      CommandAnswer<PassThroughProxyRequest, PassThroughProxyResponse>& answer);
  int OnPacket_ReceivedHttpMsg(const base::core::LinkFrame& frame, const nbase::Unpack& body);

  PushSlot received_cb_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SRVPROXY_SRVPROXY_SERVICE_H_

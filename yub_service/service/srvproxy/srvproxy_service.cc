#include "yub_service/service/srvproxy/srvproxy_service.h"

#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

PassThroughProxyRequest::PassThroughProxyRequest(const SendHttpRequestParam& param, SendHttpCallback callback)
    : send_callback(std::move(callback)) {
  // Every tag goes out, empty texts included.
  property.put_string(kSrvProxyTagHost, param.host);
  property.put_string(kSrvProxyTagPath, param.path);
  property.put_string(kSrvProxyTagMethod, std::to_string(param.method));
  property.put_string(kSrvProxyTagHeader, param.header);
  property.put_string(kSrvProxyTagBody, param.body);
}

SrvProxyService::SrvProxyService() : ISrvProxyService(base::core::SVID_YUB_SRV_PROXY) {}
SrvProxyService::~SrvProxyService() = default;

const Command<SrvProxyService, PassThroughProxyRequest, PassThroughProxyResponse>
    SrvProxyService::kSendHttpRequest{base::core::SVID_YUB_SRV_PROXY, kSrvProxyCidSendHttpRequest,
                                      &SrvProxyService::OnWaitablePacket_SendHttpRequset};

void SrvProxyService::Invoke_SendHttpRequest(const SendHttpRequestParam& param, const ReplyCallback& cb,
                                             const SendHttpCallback& send_callback) {
  SendCommand(FROM_HERE, this, kSendHttpRequest, PassThroughProxyRequest(param, send_callback), cb);
}

bool SrvProxyService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                       const base::core::CoreCallback& callback) {
  DCHECK_ON_THREAD(kThreadCore);
  if (frame.res != base::core::ResultOk) {
    YLOG_WAR("Services proxy Service OnWaitablePacket command id {0} res error: {1}")
        << static_cast<int>(frame.cid) << frame.res;
  }
  if (DeliverAnswer(frame, body, callback))
    return true;
  return frame.cid == kSrvProxyCidReceivedHttpMsg;
}

void SrvProxyService::OnWaitablePacket_SendHttpRequset(
    CommandAnswer<PassThroughProxyRequest, PassThroughProxyResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  SendHttpResponseParam param;
  param.res_code = answer.code;
  if (answer.code == base::core::ResultOk) {
    param.header = answer.reply.property.get_string(kSrvProxyTagHeader);
    param.body = answer.reply.property.get_string(kSrvProxyTagBody);
  }
  param.send_callback = answer.request.send_callback;
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

int SrvProxyService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(kThreadCore);
  if (frame.res != base::core::ResultOk) {
    YLOG_WAR("Pass through proxy service OnPacket command id {0} res error: {1}")
        << static_cast<int>(frame.cid) << frame.res;
  }
  if (frame.cid == kSrvProxyCidReceivedHttpMsg)
    return OnPacket_ReceivedHttpMsg(frame, body);
  YLOG_APP("Pass through proxy service OnPacket command id {0} is not support: ") << static_cast<int>(frame.cid);
  return base::core::kOnPacketCommandNotSupport;
}

// A push that failed is still delivered: its body is the server's message.
int SrvProxyService::OnPacket_ReceivedHttpMsg(const base::core::LinkFrame&, const nbase::Unpack& body) {
  if (!received_cb_.IsSet())
    return 0;
  HttpReceivedMsgResponse push;
  push.unmarshal(body);
  HttpReceivedMsgResponseParam param;
  param.sender_account = push.property.get_string(kSrvProxyPushTagSender);
  param.body = push.property.get_string(kSrvProxyPushTagBody);
  param.number = push.property.get_uint64(kSrvProxyPushTagNumber);
  received_cb_.Run(&param);
  return 0;
}

}  // namespace service
}  // namespace yub

#include "yub_service/service/session_online_service/session_online_service.h"

#include "core/core/result_code.h"
#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "extension/memory/packet.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// The delete body: a count and one token Property a session; nothing at all
// for an empty list.
class DeleteSessionOnLineRequest : public nbase::Marshallable {
 public:
  explicit DeleteSessionOnLineRequest(const DeleteSessionOnLineRequestParam& param) : param_(param) {}
  void marshal(nbase::Pack& pack) const override {
    if (param_.sessions.empty())
      return;
    pack.push_varint(static_cast<uint32_t>(param_.sessions.size()));
    for (const auto& session : param_.sessions) {
      base::core::Property token;
      token.put_string(1, SessionOnLineInfo::MakeSrvSessionTokenTag(session.first, session.second));
      token.marshal(pack);
    }
  }
  void unmarshal(const nbase::Unpack&) override {}

 private:
  const DeleteSessionOnLineRequestParam& param_;
};

template <typename Callback>
const Callback* CallbackOf(const base::core::CoreCallback& callback) {
  const Callback* held = nbase::any_cast_ptr<Callback>(&callback.context);
  return held && *held ? held : nullptr;
}

}  // namespace

void SessionOnlineService::SendNativeWaitEablePacket(int service_id, int command_id, const nbase::Marshallable& body,
                                                     const base::core::CoreCallback& callback, int timeout) {
  auto core = IYubCore_Get();
  if (!core)
    return;
  base::core::LinkFrame frame(static_cast<uint8_t>(service_id), static_cast<uint8_t>(command_id));
  frame.res = base::core::ResultOk;
  core->SendWaitablePacket(frame, body, callback, timeout);
}

void SessionOnlineService::PostRequest(std::function<void()> send, std::function<void()> refuse) {
  auto core = IYubCore_Get();
  // The answers come back to service 7: without it they would be dropped and
  // the caller would never hear back.
  if (!core || core->IsQuiting() || !core->GetService(base::core::SVID_YUB_TALK)) {
    YLOG_WAR("[session online] no core thread or talk service: request refused");
    refuse();
    return;
  }
  core->PostTask(ToWeakCallback(std::move(send)));
}

void SessionOnlineService::Invoke_GetSessionList(const QuerySessionOnLineListRequestParam& param,
                                                 const GetSessionListCallback& callback) {
  PostRequest(
      [param, callback] {
        base::core::Property request;
        request.put_uint64(1, param.min_time);
        request.put_uint64(2, param.max_time);
        request.put_string(3, param.need_last_msg ? "1" : "0");
        request.put_int32(4, param.limit);
        SendNativeWaitEablePacket(base::core::SVID_YUB_TALK, kSessionOnLineCidGetList, request,
                                  base::core::CoreCallback(nullptr, nbase::any(callback)), -1);
      },
      [callback] {
        QuerySessionOnLineListResponseParam answer;
        answer.res_code = base::core::ResultNotLoggedIn;
        if (callback)
          callback(answer);
      });
}

void SessionOnlineService::Invoke_GetSession(const QuerySessionOnLineRequestParam& param,
                                             const GetSessionCallback& callback) {
  PostRequest(
      [param, callback] {
        base::core::Property request;
        request.put_string(1, SessionOnLineInfo::MakeSrvSessionTokenTag(param.session_type, param.session_id));
        SendNativeWaitEablePacket(base::core::SVID_YUB_TALK, kSessionOnLineCidGet, request,
                                  base::core::CoreCallback(nullptr, nbase::any(callback)), -1);
      },
      [callback] {
        QuerySessionOnLineResponseParam answer;
        answer.res_code = base::core::ResultNotLoggedIn;
        if (callback)
          callback(answer);
      });
}

void SessionOnlineService::Invoke_UpdateSession(const UpdateSessionOnLineRequestParam& param,
                                                const UpdateSessionCallback& callback) {
  PostRequest(
      [param, callback] {
        base::core::Property request;
        request.put_string(1, SessionOnLineInfo::MakeSrvSessionTokenTag(param.session_type, param.session_id));
        request.put_string(3, param.ext);
        SendNativeWaitEablePacket(base::core::SVID_YUB_TALK, kSessionOnLineCidUpdate, request,
                                  base::core::CoreCallback(nullptr, nbase::any(callback)), -1);
      },
      [callback] {
        if (callback)
          callback(UpdateSessionOnLineResponseParam{base::core::ResultNotLoggedIn});
      });
}

void SessionOnlineService::Invoke_DeleteSession(const DeleteSessionOnLineRequestParam& param,
                                                const UpdateSessionCallback& callback) {
  PostRequest(
      [param, callback] {
        DeleteSessionOnLineRequest request(param);
        SendNativeWaitEablePacket(base::core::SVID_YUB_TALK, kSessionOnLineCidDelete, request,
                                  base::core::CoreCallback(nullptr, nbase::any(callback)), -1);
      },
      [callback] {
        if (callback)
          callback(UpdateSessionOnLineResponseParam{base::core::ResultNotLoggedIn});
      });
}

void SessionOnlineService::AttachSessionChanged(const SessionChangedCallback& callback) {
  std::shared_ptr<const SessionChangedCallback> next;
  if (callback)
    next = std::make_shared<const SessionChangedCallback>(callback);
  std::lock_guard<std::mutex> hold(changed_lock_);
  changed_ = std::move(next);
}

// ---------------------------------------------------------------------------
// Answers and the change notice (core thread)

bool SessionOnlineService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                            const base::core::CoreCallback& callback) {
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("Talk Service OnWaitablePacket command id {0} res error: {1}") << static_cast<int>(frame.cid) << frame.res;
  switch (frame.cid) {
    case kSessionOnLineCidGetList:
      OnWaitPacket_GetSessionList(frame, body, callback);
      return true;
    case kSessionOnLineCidGet:
      OnWaitPacket_GetSession(frame, body, callback);
      return true;
    case kSessionOnLineCidUpdate:
    case kSessionOnLineCidDelete:
      OnWaitPacket_UpdateSession(frame, callback);
      return true;
    default:
      return false;
  }
}

void SessionOnlineService::OnWaitPacket_GetSessionList(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                                       const base::core::CoreCallback& callback) {
  const GetSessionListCallback* done = CallbackOf<GetSessionListCallback>(callback);
  if (!done)
    return;
  QuerySessionOnLineListResponseParam answer;
  answer.res_code = frame.res;
  if (frame.res == base::core::ResultOk) {
    base::core::Property head;
    head.unmarshal(body);
    answer.has_more = head.get_uint32(5) != 0;
    const uint32_t count = body.pop_varint();
    for (uint32_t i = 0; i < count; ++i) {
      base::core::Property session;
      session.unmarshal(body);
      answer.sessions.push_back(SessionOnLineInfo::FromProperty(session));
    }
  }
  (*done)(answer);
}

void SessionOnlineService::OnWaitPacket_GetSession(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                                   const base::core::CoreCallback& callback) {
  const GetSessionCallback* done = CallbackOf<GetSessionCallback>(callback);
  if (!done)
    return;
  QuerySessionOnLineResponseParam answer;
  answer.res_code = frame.res;
  if (frame.res == base::core::ResultOk) {
    base::core::Property session;
    session.unmarshal(body);
    answer.info = SessionOnLineInfo::FromProperty(session);
  }
  (*done)(answer);
}

void SessionOnlineService::OnWaitPacket_UpdateSession(base::core::LinkFrame& frame,
                                                      const base::core::CoreCallback& callback) {
  const UpdateSessionCallback* done = CallbackOf<UpdateSessionCallback>(callback);
  if (done)
    (*done)(UpdateSessionOnLineResponseParam{frame.res});
}

int SessionOnlineService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.cid != kSessionOnLineCidChanged)
    return base::core::kOnPacketCommandNotSupport;
  OnPacket_SessionOnlineUpdate(frame, body);
  return base::core::kOnPacketHandled;
}

void SessionOnlineService::OnPacket_SessionOnlineUpdate(base::core::LinkFrame&, const nbase::Unpack& body) {
  std::shared_ptr<const SessionChangedCallback> changed;
  {
    std::lock_guard<std::mutex> hold(changed_lock_);
    changed = changed_;
  }
  if (!changed)
    return;
  base::core::Property session;
  session.unmarshal(body);
  (*changed)(SessionOnLineInfo::FromProperty(session));
}

}  // namespace service
}  // namespace yub

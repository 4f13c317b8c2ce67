#include "yub_service/service/session_online_service/session_online_service.h"

#include "core/core/result_code.h"
#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "extension/memory/packet.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

std::string TokenOf(int32_t session_type, const std::string& session_id) {
  return SessionOnLineInfo::MakeSrvSessionTokenTag(session_type, session_id);
}

}  // namespace

void DeleteSessionOnlineRequest::marshal(nbase::Pack& pack) const {
  if (param.sessions.empty())
    return;
  pack.push_varint(static_cast<uint32_t>(param.sessions.size()));
  for (const auto& session : param.sessions) {
    base::core::Property token;
    token.put_string(1, TokenOf(session.first, session.second));
    token.marshal(pack);
  }
}

void SessionOnlineListReply::unmarshal(const nbase::Unpack& body) {
  base::core::Property head;
  head.unmarshal(body);
  has_more = head.get_uint32(5) != 0;
  for (uint32_t count = body.pop_varint(); count > 0; --count) {
    base::core::Property session;
    session.unmarshal(body);
    if (SessionHostCanName(session, "a session list"))
      sessions.push_back(SessionOnLineInfo::FromProperty(session));
  }
}

void SessionOnlineReply::unmarshal(const nbase::Unpack& body) {
  base::core::Property session;
  session.unmarshal(body);
  // Without its one record the answer is the code alone.
  if (SessionHostCanName(session, "a session asked for"))
    info = SessionOnLineInfo::FromProperty(session);
}

// The answers come back to the talk service's id, which hands them on here.
const SessionOnlineService::OnlineCommand<SessionOnlineRequest<GetSessionListCallback>, SessionOnlineListReply>
    SessionOnlineService::kGetSessionList{base::core::SVID_YUB_TALK, kSessionOnLineCidGetList,
                                          &SessionOnlineService::OnGetSessionListAnswer};
const SessionOnlineService::OnlineCommand<SessionOnlineRequest<GetSessionCallback>, SessionOnlineReply>
    SessionOnlineService::kGetSession{base::core::SVID_YUB_TALK, kSessionOnLineCidGet,
                                      &SessionOnlineService::OnGetSessionAnswer};
const SessionOnlineService::OnlineCommand<SessionOnlineRequest<UpdateSessionCallback>>
    SessionOnlineService::kUpdateSession{base::core::SVID_YUB_TALK, kSessionOnLineCidUpdate,
                                         &SessionOnlineService::OnUpdatedAnswer};
const SessionOnlineService::OnlineCommand<DeleteSessionOnlineRequest> SessionOnlineService::kDeleteSession{
    base::core::SVID_YUB_TALK, kSessionOnLineCidDelete, &SessionOnlineService::OnUpdatedAnswer};

template <typename Request, typename Reply>
void SessionOnlineService::Send(const tracked_objects::Location& from, const OnlineCommand<Request, Reply>& command,
                                Request request) {
  auto core = IYubCore_Get();
  // The answers come back to service 7: without it they would be dropped and
  // the caller would never hear back.
  if (!core || core->IsQuiting() || !core->GetService(base::core::SVID_YUB_TALK)) {
    YLOG_WAR("[session online] no core thread or talk service: request refused");
    RefuseCommand(this, command, request, base::core::ResultNotLoggedIn);
    return;
  }
  SendCommand(from, this, command, std::move(request));
}

void SessionOnlineService::Invoke_GetSessionList(const QuerySessionOnLineListRequestParam& param,
                                                 const GetSessionListCallback& callback) {
  SessionOnlineRequest<GetSessionListCallback> request;
  request.property.put_uint64(1, param.min_time);
  request.property.put_uint64(2, param.max_time);
  request.property.put_string(3, param.need_last_msg ? "1" : "0");
  request.property.put_int32(4, param.limit);
  request.callback = callback;
  Send(FROM_HERE, kGetSessionList, std::move(request));
}

void SessionOnlineService::Invoke_GetSession(const QuerySessionOnLineRequestParam& param,
                                             const GetSessionCallback& callback) {
  SessionOnlineRequest<GetSessionCallback> request;
  request.property.put_string(1, TokenOf(param.session_type, param.session_id));
  request.callback = callback;
  Send(FROM_HERE, kGetSession, std::move(request));
}

void SessionOnlineService::Invoke_UpdateSession(const UpdateSessionOnLineRequestParam& param,
                                                const UpdateSessionCallback& callback) {
  SessionOnlineRequest<UpdateSessionCallback> request;
  request.property.put_string(1, TokenOf(param.session_type, param.session_id));
  request.property.put_string(3, param.ext);
  request.callback = callback;
  Send(FROM_HERE, kUpdateSession, std::move(request));
}

void SessionOnlineService::Invoke_DeleteSession(const DeleteSessionOnLineRequestParam& param,
                                                const UpdateSessionCallback& callback) {
  DeleteSessionOnlineRequest request;
  request.param = param;
  request.callback = callback;
  Send(FROM_HERE, kDeleteSession, std::move(request));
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
  return DeliverAnswer(frame, body, callback);
}

void SessionOnlineService::OnGetSessionListAnswer(
    CommandAnswer<SessionOnlineRequest<GetSessionListCallback>, SessionOnlineListReply>& answer) {
  if (!answer.request.callback)
    return;
  QuerySessionOnLineListResponseParam result;
  result.res_code = answer.code;
  result.has_more = answer.reply.has_more;
  result.sessions = std::move(answer.reply.sessions);
  answer.request.callback(result);
}

void SessionOnlineService::OnGetSessionAnswer(
    CommandAnswer<SessionOnlineRequest<GetSessionCallback>, SessionOnlineReply>& answer) {
  if (!answer.request.callback)
    return;
  QuerySessionOnLineResponseParam result;
  result.res_code = answer.code;
  result.info = std::move(answer.reply.info);
  answer.request.callback(result);
}

template <typename Request>
void SessionOnlineService::OnUpdatedAnswer(CommandAnswer<Request>& answer) {
  if (answer.request.callback)
    answer.request.callback(UpdateSessionOnLineResponseParam{answer.code});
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
  if (SessionHostCanName(session, "a session's change"))
    (*changed)(SessionOnLineInfo::FromProperty(session));
}

}  // namespace service
}  // namespace yub

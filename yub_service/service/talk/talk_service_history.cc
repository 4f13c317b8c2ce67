// The talk service's server-side history of one-to-one sessions: a page of
// roaming messages, a keyword search and the deletion of a session's history.
// Invoke_ methods may be called from any thread; replies run on the core
// thread.
#include <functional>
#include <memory>

#include "core/core/result_code.h"
#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// The reply of a page or a search.
QueryMsglogOnlineParam QueryReply(int32_t code, const std::string& session_id, bool save, bool download,
                                  const QueryMsglogResultCallback& callback) {
  QueryMsglogOnlineParam param;
  param.res_code = code;
  param.session_id = session_id;
  param.session_type = "0";
  param.need_save_to_local = save;
  param.need_auto_download_attachment = download;
  param.callback = callback;
  return param;
}

void ReadMessages(const nbase::Unpack& body, QueryMsglogOnlineParam& param) {
  if (param.res_code != base::core::ResultOk)
    return;
  try {
    param.msgs = ReadPropertyList(body);
  } catch (const std::exception&) {
    YLOG_ERR("Talk Service history reply of {0} has a broken body") << param.session_id;
    param.msgs.clear();
  }
  param.count = static_cast<uint32_t>(param.msgs.size());
}

// The reply functions travel with the request in the context.
struct RoamingContext {
  TalkRoamingMsgsRequest request;
  QueryMsglogOnlineReply reply;
};
struct KeywordContext {
  TalkQueryMsgsByKeywordRequest request;
  QueryMsglogOnlineReply reply;
};
struct DeleteHistoryContext {
  DeleteHistoryAndRaomRequest request;
  DeleteHistoryOnlineReply reply;
};

QueryMsglogOnlineParam Reply(int32_t code, const RoamingContext& context) {
  return QueryReply(code, context.request.session_id, context.request.query.need_save_to_local,
                    context.request.query.need_auto_download_attachment, context.request.callback);
}

QueryMsglogOnlineParam Reply(int32_t code, const KeywordContext& context) {
  return QueryReply(code, context.request.query.session_id, false, false, context.request.callback);
}

DeleteHistoryOnlineParam Reply(int32_t code, const DeleteHistoryContext& context) {
  DeleteHistoryOnlineParam param;
  param.res_code = code;
  param.session_id = context.request.session_id;
  param.delete_roam = context.request.session_type;
  return param;
}

// Answers the caller of `context` with `code`; `read` adds what a reply's
// body carries.
template <typename Context, typename Read>
void Answer(int32_t code, const Context& context, const Read& read) {
  auto param = Reply(code, context);
  read(param);
  if (context.reply)
    context.reply(param);
}

// Answers the caller of the request a reply belongs to; nothing when the
// callback's context is of another request.
template <typename Context, typename Read>
void AnswerReply(const base::core::LinkFrame& frame, const base::core::CoreCallback& callback, const Read& read) {
  if (const auto* context = nbase::any_cast_ptr<Context>(&callback.context))
    Answer(frame.res, *context, read);
}

constexpr auto kNoBody = [](auto&) {};

// Answers the caller with "not logged in" (no core, or the core refused the
// frame).
template <typename Context>
void Refuse(const Context& context) {
  Answer(base::core::ResultNotLoggedIn, context, kNoBody);
}

// Runs `send` on the core thread; with no core the caller is refused at once.
template <typename Context>
void PostToCore(const Context& context, const std::function<void()>& send) {
  std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
  if (!core) {
    Refuse(context);
    return;
  }
  core->PostTask(send);
}

}  // namespace

void TalkService::Invoke_GetRoamingMsgs(const std::string& session_id, const QueryMsglogOnlineRequestParam& request,
                                        const QueryMsglogOnlineReply& reply,
                                        const QueryMsglogResultCallback& callback) {
  RoamingContext context;
  context.request.session_id = session_id;
  context.request.query = request;
  context.request.callback = callback;
  context.reply = reply;
  PostToCore(context, ToWeakCallback([this, context] {
    if (!SendWaitable(kTalkCidGetRoamingMsgs, context.request, base::core::CoreCallback(nullptr, nbase::any(context))))
      Refuse(context);
  }));
}

void TalkService::OnWaitPacket_GetRoamingMsgs(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                              const base::core::CoreCallback& callback) {
  AnswerReply<RoamingContext>(frame, callback, [&body](QueryMsglogOnlineParam& param) { ReadMessages(body, param); });
}

void TalkService::Invoke_GetMsgsByKeyword(const std::string& /*session_id*/,
                                          const QueryMsgsByKeywordOnlineRequestParam& request,
                                          const QueryMsglogOnlineReply& reply,
                                          const QueryMsglogResultCallback& callback) {
  // The search names its session in its own parameters.
  KeywordContext context;
  context.request.query = request;
  context.request.callback = callback;
  context.reply = reply;
  PostToCore(context, ToWeakCallback([this, context] {
    if (!SendWaitable(kTalkCidGetMsgsByKeyword, context.request, base::core::CoreCallback(nullptr, nbase::any(context))))
      Refuse(context);
  }));
}

void TalkService::OnWaitPacket_GetMsgsByKeyword(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                                const base::core::CoreCallback& callback) {
  AnswerReply<KeywordContext>(frame, callback, [&body](QueryMsglogOnlineParam& param) { ReadMessages(body, param); });
}

void TalkService::Invoke_DeleteHistoryAndRaom(const std::string& session_id, int32_t session_type,
                                              const DeleteHistoryOnlineReply& reply) {
  DeleteHistoryContext context;
  context.request.session_id = session_id;
  context.request.session_type = session_type;
  context.reply = reply;
  PostToCore(context, ToWeakCallback([this, context] {
    if (!SendWaitable(kTalkCidDeleteHistoryAndRoam, context.request,
                      base::core::CoreCallback(nullptr, nbase::any(context))))
      Refuse(context);
  }));
}

void TalkService::OnWaitPacket_DeleteHistoryAndRaom(base::core::LinkFrame& frame,
                                                    const base::core::CoreCallback& callback) {
  AnswerReply<DeleteHistoryContext>(frame, callback, kNoBody);
}

}  // namespace service
}  // namespace yub

// The talk service's server-side history of one-to-one sessions: a page of
// roaming messages, a keyword search and the deletion of a session's history.
// Invoke_ methods may be called from any thread; replies run on the core
// thread, or at once on the caller's thread when the request cannot be posted.
#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "yub_service/service/talk/talk_service.h"

namespace yub {
namespace service {

namespace {

// The reply of a page or a search; a readable body's messages with 200.
QueryMsglogOnlineParam QueryReply(int32_t code, const std::string& session_id, bool save, bool download,
                                  const QueryMsglogResultCallback& callback, PartialReply<MessageListReply>& reply) {
  QueryMsglogOnlineParam param;
  param.res_code = code;
  param.session_id = session_id;
  // The type is fixed, since both callers ask about one-to-one sessions; elsewhere in the service
  // 0 likewise goes with one-to-one read acks.
  param.session_type = "0";
  param.need_save_to_local = save;
  param.need_auto_download_attachment = download;
  param.callback = callback;
  // A failed request still returns the session, both flags and the callback, so the caller can
  // tell which request failed. The body is not looked at, and the messages and count stay
  // unfilled.
  if (code != base::core::ResultOk)
    return param;
  if (reply.body)
    param.msgs = std::move(reply.body->msgs);
  // Counted from param after the move, because the list in the reply body has been moved from by
  // now. With code 200 and an unreadable body the count is 0, so an empty page alone does not
  // prove that the history is empty.
  param.count = static_cast<uint32_t>(param.msgs.size());
  return param;
}

}  // namespace

// The request type is also what the answer carries back, so whatever the handler needs later must
// be put into it before sending.
const Command<TalkService, TalkRoamingMsgsRequest, PartialReply<MessageListReply>> TalkService::kGetRoamingMsgs{
    base::core::SVID_YUB_TALK, kTalkCidGetRoamingMsgs, &TalkService::OnGetRoamingMsgsAnswer, kCoreTimeout,
    Unposted::kRefused};
const Command<TalkService, TalkQueryMsgsByKeywordRequest, PartialReply<MessageListReply>>
    TalkService::kGetMsgsByKeyword{base::core::SVID_YUB_TALK, kTalkCidGetMsgsByKeyword,
                                   &TalkService::OnGetMsgsByKeywordAnswer, kCoreTimeout, Unposted::kRefused};
const Command<TalkService, DeleteHistoryAndRaomRequest> TalkService::kDeleteHistoryAndRoam{
    base::core::SVID_YUB_TALK, kTalkCidDeleteHistoryAndRoam, &TalkService::OnDeleteHistoryAndRoamAnswer,
    kCoreTimeout, Unposted::kRefused};

// The arguments are references that may be gone when the answer arrives, so the session, the query
// and both callbacks are copied into the request. The handler works from that copy alone.
void TalkService::Invoke_GetRoamingMsgs(const std::string& session_id, const QueryMsglogOnlineRequestParam& request,
                                        const QueryMsglogOnlineReply& reply,
                                        const QueryMsglogResultCallback& callback) {
  TalkRoamingMsgsRequest page;
  page.session_id = session_id;
  page.query = request;
  page.callback = callback;
  page.reply = reply;
  SendCommand(FROM_HERE, this, kGetRoamingMsgs, std::move(page));
}

void TalkService::OnGetRoamingMsgsAnswer(
    CommandAnswer<TalkRoamingMsgsRequest, PartialReply<MessageListReply>>& answer) {
  const TalkRoamingMsgsRequest& page = answer.request;
  // The reply is passed as a mutable reference because QueryReply moves the messages out of it;
  // answer.reply.body holds no usable list afterwards. The callback is only handed on in the
  // param, not run here.
  QueryMsglogOnlineParam param = QueryReply(answer.code, page.session_id, page.query.need_save_to_local,
                                            page.query.need_auto_download_attachment, page.callback, answer.reply);
  if (page.reply)
    page.reply(param);
}

void TalkService::Invoke_GetMsgsByKeyword(const std::string& /*session_id*/,
                                          const QueryMsgsByKeywordOnlineRequestParam& request,
                                          const QueryMsglogOnlineReply& reply,
                                          const QueryMsglogResultCallback& callback) {
  // The search names its session in its own parameters.
  TalkQueryMsgsByKeywordRequest search;
  // A caller must fill in the session inside the request, as the separate argument is ignored.
  // With "a" as the argument and "b" in the request, the search is sent for "b" and the answer
  // reports "b".
  search.query = request;
  search.callback = callback;
  search.reply = reply;
  SendCommand(FROM_HERE, this, kGetMsgsByKeyword, std::move(search));
}

void TalkService::OnGetMsgsByKeywordAnswer(
    CommandAnswer<TalkQueryMsgsByKeywordRequest, PartialReply<MessageListReply>>& answer) {
  const TalkQueryMsgsByKeywordRequest& search = answer.request;
  // Both flags are false because a search request has no such choice to pass on, unlike a page of
  // roaming messages, where the caller sets them.
  QueryMsglogOnlineParam param =
      QueryReply(answer.code, search.query.session_id, false, false, search.callback, answer.reply);
  if (search.reply)
    search.reply(param);
}

void TalkService::Invoke_DeleteHistoryAndRaom(const std::string& session_id, int32_t session_type,
                                              const DeleteHistoryOnlineReply& reply) {
  DeleteHistoryAndRaomRequest deletion;
  deletion.session_id = session_id;
  deletion.session_type = session_type;
  deletion.reply = reply;
  SendCommand(FROM_HERE, this, kDeleteHistoryAndRoam, std::move(deletion));
}

// The answer has no body to read: the result code comes from the command and the rest is echoed
// from the request, on success and failure alike.
void TalkService::OnDeleteHistoryAndRoamAnswer(CommandAnswer<DeleteHistoryAndRaomRequest>& answer) {
  DeleteHistoryOnlineParam param;
  param.res_code = answer.code;
  param.session_id = answer.request.session_id;
  param.delete_roam = answer.request.session_type;
  if (answer.request.reply)
    answer.request.reply(param);
}

}  // namespace service
}  // namespace yub

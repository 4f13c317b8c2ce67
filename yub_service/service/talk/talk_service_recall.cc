// The talk service's recall request and recall notices. Invoke_RecallMsg may
// be called from any thread; the rest runs on the core thread.
#include <json/value.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "core/core/host_named_ids.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/yub_core.h"
#include "extension/json/json_reader.h"
#include "extension/log/log.h"
#include "yub_service/service/notify/notify_service_interface.h"
#include "yub_service/service/sync/sync_service_interface.h"
#include "yub_service/service/talk/talk_msg_order.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// Whether the host can name every id a recall notice hands it: the session,
// the sender, the operator and the recalled message.
bool HostCanNameRecall(const base::core::Property& notice) {
  return base::core::RecordHostCanName(
      notice, {kRecallTagTo, kRecallTagFrom, kRecallTagOperator, kRecallTagClientMsgId}, "a recall notice");
}

// The account named by member "srcFromAccount" of the recall's extension
// text; empty when absent or not parsable.
std::string SourceSender(const std::string& extension) {
  Json::Value root;
  // The order of the tests matters: empty text never reaches the parser, and the object test must
  // come before the lookup below, since jsoncpp does not allow a lookup by name on an array, a
  // number or a string.
  if (extension.empty() || !base::extension::ParseJson(extension, root) || !root.isObject())
    return std::string();
  const Json::Value& sender = root["srcFromAccount"];
  // Only a JSON string counts. asString would turn a number such as 42 into "42", so the type is
  // tested first and a number gives an empty account. A missing member reads as null and ends the
  // same way.
  return sender.isString() ? sender.asString() : std::string();
}

}  // namespace

// Everything but the code is taken from the request, because the server's answer brings no record
// of its own. A failed recall therefore fills the same fields as a successful one, and the
// receiver must check res_code before acting on them.
RecallMsgAckParam RecallAnswerOf(const RecallMsgRequest& request, int32_t code) {
  RecallMsgAckParam param;
  param.res_code = code;
  const base::core::Property& recall = request.recall;
  param.client_msg_id = recall.get_string(kRecallTagClientMsgId);
  param.talk_id = recall.get_string(kRecallTagTo);
  param.server_msg_id = recall.get_uint64(kRecallTagServerMsgId);
  param.msg_timetag = recall.get_uint64(kRecallTagTime);
  param.update_msglog = true;
  param.callback = request.callback;
  param.notify = recall.get_string(kRecallTagNotify);
  // The kind in the recall record is not itself a session type, so it is mapped before it is
  // reported.
  param.session_type = SessionTypeOfRecallKind(recall.get_int32(kRecallTagKind));
  param.operator_id = recall.get_string(kRecallTagOperator);
  // The sender comes from the extension text, not from the record's own kRecallTagFrom, and is
  // empty when the extension does not name one.
  param.from_id = SourceSender(recall.get_string(kRecallTagExtension));
  return param;
}

const Command<TalkService, RecallMsgRequest> TalkService::kRecallMsg{
    base::core::SVID_YUB_TALK, kTalkCidRecallMsg, &TalkService::OnRecallMsgAnswer, kCoreTimeout, Unposted::kRefused};

void TalkService::Invoke_RecallMsg(const base::core::Property& recall, const TalkReplyCallback& reply,
                                   const RecallResultCallback& callback) {
  // The two callbacks travel separately: reply goes with the command and comes back as
  // answer.reply_callback, while callback sits in the request and is handed on inside the param.
  SendCommand(FROM_HERE, this, kRecallMsg, RecallMsgRequest(recall, callback), reply);
}

void TalkService::OnRecallMsgAnswer(CommandAnswer<RecallMsgRequest>& answer) {
  RecallMsgAckParam param = RecallAnswerOf(answer.request, answer.code);
  // The param lives on this stack frame, so the receiver may use the pointer only during the call
  // and must copy what it wants to keep.
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

int TalkService::OnPacket_RecevieRecallMsg(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  ReceiveRecallMsgsParam param;
  base::core::Property notice;
  notice.unmarshal(body);
  // Read before the notice is moved into the param below; afterwards the record could no longer be
  // relied on for its id, which the mark-read at the end needs.
  const uint64_t notice_id = notice.get_uint64(kRecallTagNoticeId);
  // Dropped, it is settled with the server all the same.
  if (HostCanNameRecall(notice)) {
    param.msgs.push_back(std::move(notice));
    param.feature = kRecallFeatureOnline;
    callbacks_[kTalkCbReceiveRecallMsg].Run(&param);
  }
  if (INotifyService* notify = GetNotifyService())
    notify->Invoke_CachingMarkRead(static_cast<uint8_t>(base::core::SVID_YUB_TALK), kTalkCidRecallPush, notice_id);
  return frame.res;
}

int TalkService::OnPacket_RecevieRecallMsgs(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  NotifyRecallMsgsResponse response;
  response.Read(body);
  // Copied into a vector because std::stable_sort needs random access iterators. Notices that
  // compare equal keep the order of the response.
  std::vector<base::core::Property> ordered(response.notices.begin(), response.notices.end());
  std::stable_sort(ordered.begin(), ordered.end(), SysMsgsCompare);

  std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
  const std::string me = core ? core->GetUid() : std::string();
  std::list<uint64_t> ids;
  std::map<std::string, std::list<base::core::Property>> groups;
  for (const base::core::Property& notice : ordered) {
    // Collected before the filter below, so a notice that is dropped is still marked read. With
    // another feature the list stays empty and no batch mark is sent.
    if (response.feature == kRecallFeatureOffline)
      ids.push_back(notice.get_uint64(kRecallTagNoticeId));
    if (!HostCanNameRecall(notice))
      continue;
    // With "me" logged in, a one-to-one notice from "bob" to "me" gets the key "bob", and one from
    // "me" to "bob" keeps its receiver, also "bob", so both land in one group. A notice of another
    // kind from "bob" to "t1" stays under "t1".
    std::string key = notice.get_string(kRecallTagTo);
    // A one-to-one notice belongs to the session of the other account.
    if (notice.get_int32(kRecallTagKind) == kRecallKindP2P && notice.get_string(kRecallTagFrom) != me)
      key = notice.get_string(kRecallTagFrom);
    groups[key].push_back(notice);
  }
  // One callback per session. Sessions come in the order of their keys, not of time; only within a
  // session do the notices keep the sorted order.
  for (auto& group : groups) {
    ReceiveRecallMsgsParam param;
    param.feature = response.feature;
    param.msgs = std::move(group.second);
    // When Run returns false the remaining groups are skipped, but the marks and the timetag below
    // are still handled.
    if (!callbacks_[kTalkCbReceiveRecallMsg].Run(&param))
      break;
  }
  if (!ids.empty()) {
    if (INotifyService* notify = GetNotifyService())
      notify->Invoke_BatchMarkRead(static_cast<uint8_t>(base::core::SVID_YUB_TALK), kTalkCidRecallListPush, ids);
  }
  // Stored after the callbacks have run, and also when no notice could be delivered.
  if (ISyncService* sync = GetSyncService())
    sync->SetTimetag(kSyncItemRecallMsg, response.timetag);
  return frame.res;
}

}  // namespace service
}  // namespace yub

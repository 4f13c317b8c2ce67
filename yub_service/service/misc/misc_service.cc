/*
 * Sends the misc commands and turns their answers, and the server's pushes, into result objects
 * for callbacks. A static Command ties a command id to its request and reply types, its answer
 * handler and a timeout; an Invoke_ method passes it with the arguments to SendCommand. The answer
 * returns through OnWaitablePacket and DeliverAnswer to that handler, which fills a result object
 * on its stack and runs the caller's callback. Pushes enter at OnPacket, whose return value tells
 * the outcome. Upload tokens are left to token_cache_, and exception reports stay local, passing
 * only through the core thread.
 */
#include "yub_service/service/misc/misc_service.h"

#include <exception>
#include <memory>
#include <utility>

#include "core/core/link_frame.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_service/service/misc/misc_tags.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

constexpr uint8_t kSid = base::core::SVID_YUB_MISC;
// Answer timeouts for the commands below. A command that names none, such as kGetUlkToken or
// kGetCurrentServerTime, takes the default of Command.
constexpr int kShortTimeout = 15;
constexpr int kLongTimeout = 30;

// The param lives on the handler's stack, so a receiver must copy what it wants to keep before
// returning. Without a callback the answer is dropped.
void RunIfSet(const ReplyCallback& callback, base::core::IAsynCallbackParam* param) {
  if (callback)
    callback(param);
}

}  // namespace

// The only command sent by the token cache and not by an Invoke_ method; its handler passes the
// answer back to the cache.
const Command<MiscService, GetUlkTokenRequest, GetUlkTokenResponse> MiscService::kGetUlkToken{
    kSid, kMiscCidGetUlkToken, &MiscService::OnGetUlkTokenAnswer};
// This command and kTransAudioMsg are the two that pass Unposted::kRefused. It comes after the
// timeout, so the timeout has to be written out here as well.
const Command<MiscService, CommitSDKLogUrlRequest> MiscService::kCommitSDKLogUrl{
    kSid, kMiscCidCommitSDKLogUrl, &MiscService::OnWaitPacket_CommitSDKURL, kCoreTimeout, Unposted::kRefused};
const Command<MiscService, PropertyRequest, TextReply> MiscService::kTransAudioMsg{
    kSid, kMiscCidTransAudio, &MiscService::OnWaitPacket_TransAudioMsg, kLongTimeout, Unposted::kRefused};
const Command<MiscService, PropertyRequest, DocTransGetTokenResponse> MiscService::kGetDocTransUlkToken{
    kSid, kMiscCidDocTransToken, &MiscService::OnWaitPacket_GetDocTransUlkToken, kShortTimeout};
// Commands whose result is just a code and one property share the OnPropertyAnswer template. Its
// first argument picks the result class the callback receives and must match what the caller casts
// to; its second must be the command's request type.
const Command<MiscService, TextRequest, PropertyReply> MiscService::kGetDocTransInfo{
    kSid, kMiscCidDocTransInfo, &MiscService::OnPropertyAnswer<GetDocTransInfoParam, TextRequest>, kLongTimeout};
const Command<MiscService, PropertyRequest, DocTransGetInfoListResponse> MiscService::kGetDocTransInfoList{
    kSid, kMiscCidDocTransInfoList, &MiscService::OnWaitPacket_GetDocTransInfoList, kLongTimeout};
const Command<MiscService, TextRequest> MiscService::kDelDocTrans{kSid, kMiscCidDelDocTrans,
                                                                 &MiscService::OnWaitPacket_DelDocTrans, kLongTimeout};
const Command<MiscService, TextRequest> MiscService::kUploadNetDetect{
    kSid, kMiscCidUploadNetDetect, &MiscService::OnWaitPacket_UploadNetDetect, kLongTimeout};
const Command<MiscService, PropertyRequest, PropertyReply> MiscService::kSyncAntispam{
    kSid, kMiscCidSyncAntispam, &MiscService::OnPropertyAnswer<SyncAntispamParam, PropertyRequest>, kLongTimeout};
// Has a handler of its own, although the reply is one property, because the caller's user_data
// must be copied from the request into the result.
const Command<MiscService, PropertyRequest, PropertyReply> MiscService::kGetQuickTransInfo{
    kSid, kMiscCidQuickTrans, &MiscService::OnWaitPacket_GetQuickTransInfo, kLongTimeout};
const Command<MiscService, PropertyRequest, PropertyReply> MiscService::kLocalLogsBackupUpload{
    kSid, kMiscCidBackupUpload, &MiscService::OnPropertyAnswer<LocalLogsBackupUploadParam, PropertyRequest>,
    kLongTimeout};
const Command<MiscService, PropertyRequest, LocalLogsBackupAsyncListFromSrvResponse>
    MiscService::kLocalLogsBackupDownload{kSid, kMiscCidBackupList, &MiscService::OnLocalLogsBackupDownload,
                                          kLongTimeout};
const Command<MiscService, LocalLogsBackupRemoveRequest, PropertyReply> MiscService::kDeleteLocalLogsBackup{
    kSid, kMiscCidBackupDelete,
    &MiscService::OnPropertyAnswer<LocalLogsBackupDeleteParam, LocalLogsBackupRemoveRequest>, kLongTimeout};
const Command<MiscService, UlkSafeURLToOriginURLRequest, UlkSafeURLToOriginURLResponse>
    MiscService::kSafeURLToOriginURL{kSid, kMiscCidSafeUrlToOrigin, &MiscService::OnSafeURLToOriginURL,
                                     kLongTimeout};
const Command<MiscService, EmptyRequest, GetCurrentServerTimeResponse> MiscService::kGetCurrentServerTime{
    kSid, kMiscCidServerTime, &MiscService::OnGetCurrentServerTime};

// Built on the first call; the language makes this initialisation run once even if several threads
// arrive together. Callers share the one vector, which is const to them.
const std::vector<std::string>& DefaultUlkTokenTags() {
  // Never destroyed: the library's threads may read it through the process's exit.
  static const std::vector<std::string>& tags = *new std::vector<std::string>{
      kPROFILE_TOKEN_TAG, kIMRESOURCE_TOKEN_TAG, kSYSTEM_TOKEN_TAG, kSYSTEM_ULK_SCENE_TOKEN_TAG};
  return tags;
}

// The cache gets two functions instead of a link to this class: one sends the token command, the
// other fetches the core at the moment it is needed. The first captures this, which holds because
// the cache is a member and is destroyed with the service. The round closes when
// OnGetUlkTokenAnswer gives the cache the reply.
MiscService::MiscService()
    : token_cache_(
          [this](GetUlkTokenRequest request, ReplyCallback callback) {
            SendCommand(FROM_HERE, this, kGetUlkToken, std::move(request), std::move(callback));
          },
          [] { return IYubCore_Get(); }, DefaultUlkTokenTags()) {}

MiscService::~MiscService() = default;

// The service deletes itself, so it must have been created with new and must not be touched after
// this call.
void MiscService::Release() { delete this; }

// ---- upload tokens ----

void MiscService::Invoke_InitUlkCache(const std::map<std::string, int32_t>& scenes, const ServiceCallback& callback) {
  token_cache_.Init(scenes, callback);
}

int MiscService::FetchUlkToken(base::core::Property& token, const std::string& tag) {
  return token_cache_.FetchUlkToken(token, tag);
}

void MiscService::OnGetUlkTokenAnswer(CommandAnswer<GetUlkTokenRequest, GetUlkTokenResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  // The task that came with the request goes back to the cache along with the code, so the cache
  // can tell which fetch was answered. The tokens are moved, so answer.reply must not be read
  // afterwards.
  token_cache_.OnGetUlkTokenAnswer(answer.code, answer.request.task, std::move(answer.reply.tokens),
                                   answer.reply_callback);
}

// ---- commands ----

void MiscService::Invoke_CommitSDKLogUrl(const std::string& url, const ServiceCallback& callback,
                                         const std::function<void(int)>& completion) {
  // The completion travels inside the request object but is not marshalled;
  // OnWaitPacket_CommitSDKURL takes it out again when the answer comes.
  SendCommand(FROM_HERE, this, kCommitSDKLogUrl, CommitSDKLogUrlRequest(url, completion), callback);
}

void MiscService::Invoke_TransAudioMsg(const base::core::Property& audio, const ServiceCallback& callback) {
  SendCommand(FROM_HERE, this, kTransAudioMsg, PropertyRequest(audio), callback);
}

void MiscService::Invoke_GetDocTransUlkToken(const base::core::Property& document, const ServiceCallback& callback) {
  SendCommand(FROM_HERE, this, kGetDocTransUlkToken, PropertyRequest(document), callback);
}

void MiscService::Invoke_GetDocTransInfo(const std::string& id, const ServiceCallback& callback) {
  SendCommand(FROM_HERE, this, kGetDocTransInfo, TextRequest(id), callback);
}

void MiscService::Invoke_GetDocTransInfoList(const base::core::Property& page, const ServiceCallback& callback) {
  SendCommand(FROM_HERE, this, kGetDocTransInfoList, PropertyRequest(page), callback);
}

void MiscService::Invoke_DelDocTrans(const std::string& id, const ServiceCallback& callback) {
  // The id is also kept in the request object, from which the answer handler copies it into the
  // result.
  SendCommand(FROM_HERE, this, kDelDocTrans, TextRequest(id), callback);
}

void MiscService::Invoke_UploadNetDetect(const std::string& data, const ServiceCallback& callback) {
  SendCommand(FROM_HERE, this, kUploadNetDetect, TextRequest(data), callback);
}

void MiscService::Invoke_SyncAntispam(const base::core::Property& request, const ServiceCallback& callback) {
  SendCommand(FROM_HERE, this, kSyncAntispam, PropertyRequest(request), callback);
}

void MiscService::Invoke_GetQuickTransInfo(const base::core::Property& request, void* user_data,
                                           const ServiceCallback& callback) {
  // The pointer is only stored and handed back, never dereferenced here; keeping its target alive
  // is the caller's business.
  SendCommand(FROM_HERE, this, kGetQuickTransInfo, PropertyRequest(request, user_data), callback);
}

void MiscService::Invoke_LocalLogsBackupUpload(const base::core::Property& record, void*,
                                               const ServiceCallback& callback) {
  SendCommand(FROM_HERE, this, kLocalLogsBackupUpload, PropertyRequest(record), callback);
}

void MiscService::Invoke_LocalLogsBackupDownload(const base::core::Property& request, void*,
                                                 const ServiceCallback& callback) {
  SendCommand(FROM_HERE, this, kLocalLogsBackupDownload, PropertyRequest(request), callback);
}

void MiscService::Invoke_DeleteLocalLogsBackup(uint64_t id, void*, const ServiceCallback& callback) {
  SendCommand(FROM_HERE, this, kDeleteLocalLogsBackup, LocalLogsBackupRemoveRequest(id), callback);
}

void MiscService::Invoke_SafeURLToOriginURL(const std::string& url, const ServiceCallback& callback) {
  SendCommand(FROM_HERE, this, kSafeURLToOriginURL, UlkSafeURLToOriginURLRequest(url), callback);
}

void MiscService::Invoke_GetCurrentServerTime(const ServiceCallback& callback) {
  SendCommand(FROM_HERE, this, kGetCurrentServerTime, EmptyRequest(), callback);
}

// ---- answers (core thread) ----

bool MiscService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                   const base::core::CoreCallback& callback) {
  // A failed answer is only logged here and still delivered, because the caller must learn the
  // code.
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("Misc Service OnWaitablePacket command id {0} res error: {1}") << static_cast<int>(frame.cid)
                                                                           << frame.res;
  return DeliverAnswer(frame, body, callback);
}

void MiscService::OnWaitPacket_CommitSDKURL(CommandAnswer<CommitSDKLogUrlRequest>& answer) {
  FeedbackParam param(answer.code);
  // The completion is not run here: it is handed to the callback whatever the code, and running it
  // is left to the receiver.
  param.completion = answer.request.completion;
  RunIfSet(answer.reply_callback, &param);
}

void MiscService::OnWaitPacket_TransAudioMsg(CommandAnswer<PropertyRequest, TextReply>& answer) {
  TransAudioMsgParam param(answer.code);
  // The reply is not needed after this handler, so its content is moved into the result instead of
  // copied. The other handlers do the same with strings, properties and lists.
  param.text = std::move(answer.reply.text);
  RunIfSet(answer.reply_callback, &param);
}

void MiscService::OnWaitPacket_GetDocTransUlkToken(CommandAnswer<PropertyRequest, DocTransGetTokenResponse>& answer) {
  GetDocTransTokenParam param(answer.code);
  param.token = std::move(answer.reply.token);
  param.doc_token = std::move(answer.reply.doc_token);
  RunIfSet(answer.reply_callback, &param);
}

void MiscService::OnWaitPacket_GetDocTransInfoList(
    CommandAnswer<PropertyRequest, DocTransGetInfoListResponse>& answer) {
  GetDocTransInfoListParam param(answer.code);
  // This is the number the server sent, passed on as it is. A page of 10 records may carry a count
  // of 50, so it must not be replaced by the list's size.
  param.count = answer.reply.count;
  param.records = std::move(answer.reply.records);
  RunIfSet(answer.reply_callback, &param);
}

void MiscService::OnWaitPacket_DelDocTrans(CommandAnswer<TextRequest>& answer) {
  DelDocTransInfoParam param(answer.code);
  // The reply has no body, so the id comes from the request. The callback can thus tell which
  // document was meant, even when the deletion failed.
  param.id = answer.request.text;
  RunIfSet(answer.reply_callback, &param);
}

void MiscService::OnWaitPacket_UploadNetDetect(CommandAnswer<TextRequest>& answer) {
  NetDetectUploadParam param(answer.code);
  RunIfSet(answer.reply_callback, &param);
}

void MiscService::OnWaitPacket_GetQuickTransInfo(CommandAnswer<PropertyRequest, PropertyReply>& answer) {
  QuickTransFileParam param(answer.code, std::move(answer.reply.bag));
  // Set whatever the code, so the caller gets its pointer back after a failure too.
  param.user_data = answer.request.user_data;
  RunIfSet(answer.reply_callback, &param);
}

void MiscService::OnLocalLogsBackupDownload(
    CommandAnswer<PropertyRequest, LocalLogsBackupAsyncListFromSrvResponse>& answer) {
  LocalLogsBackupSyncListFromSrvParam param(answer.code);
  param.records = std::move(answer.reply.records);
  // This reply carries no separate count, so it is taken from the list: 3 records give 3. It must
  // be read from param.records after the move, because the moved-from list no longer has a
  // dependable size.
  param.count = static_cast<int>(param.records.size());
  RunIfSet(answer.reply_callback, &param);
}

void MiscService::OnSafeURLToOriginURL(
    CommandAnswer<UlkSafeURLToOriginURLRequest, UlkSafeURLToOriginURLResponse>& answer) {
  UlkSafeURLOriginURLParam param(answer.code);
  param.origin_url = std::move(answer.reply.origin_url);
  RunIfSet(answer.reply_callback, &param);
}

void MiscService::OnGetCurrentServerTime(CommandAnswer<EmptyRequest, GetCurrentServerTimeResponse>& answer) {
  GetCurrentServerTimeParam param(answer.code);
  // Passed on unchanged; it stays 0 when no reply body was read, so receivers should check the
  // code first.
  param.server_time = answer.reply.time_ms;
  RunIfSet(answer.reply_callback, &param);
}

// Param must be constructible from a code and a property. The definition can stay in this source
// file because the Command definitions above, which use it, are here too; a use from another
// source file would not find it.
template <typename Param, typename Request>
void MiscService::OnPropertyAnswer(CommandAnswer<Request, PropertyReply>& answer) {
  Param param(answer.code, std::move(answer.reply.bag));
  RunIfSet(answer.reply_callback, &param);
}

// ---- pushes (core thread) ----

int MiscService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(kThreadCore);
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("Misc Service OnPacket command id {0} res error: {1}") << static_cast<int>(frame.cid)
                                                                     << static_cast<int>(frame.res);
  // The return value decides what becomes of the push: a handled one is done with, while the other
  // codes report why it was not taken.
  switch (frame.cid) {
    case kMiscCidGetUlkToken:
      // The body is not read; a push with this id is merely acknowledged when its result code is
      // good. Answers to the service's own token requests arrive through OnWaitablePacket instead.
      return frame.res == base::core::ResultOk ? base::core::kOnPacketHandled : base::core::kOnPacketLinkFrameError;
    case kMiscCidNotifySDKLogUpload:
      return OnPacket_NotifySDKLogUpload(frame);
    case kMiscCidNotifyDocTrans:
      return OnPropertyPush<DocTransRetParam>(frame, body, doc_trans_cb_);
    case kMiscCidNotifyNetDetect:
      // Nothing in the library waits for a network-detection request; a host
      // may listen. Read, it is done with and marked read.
      return OnPropertyPush<NetDetectNotifyParam>(frame, body, net_detect_cb_, /*receiver_optional=*/true);
    case kMiscCidNotifyCmd:
      // A receiver is required here: with none registered the result is kOnPacketLocalError,
      // unlike the network-detection push above.
      return OnPropertyPush<CmdNotifyParam>(frame, body, cmd_cb_);
    default:
      // Nothing here takes it: left unread on the server.
      return base::core::kOnPacketCommandNotSupport;
  }
}

// This push carries nothing to pass on, so the receiver is run with a null param and must not
// dereference it.
int MiscService::OnPacket_NotifySDKLogUpload(const base::core::LinkFrame& frame) {
  if (frame.res != base::core::ResultOk)
    return base::core::kOnPacketLinkFrameError;
  // No receiver yet: the request stays on the server for the one that comes.
  return sdk_log_upload_cb_.Run(nullptr) ? base::core::kOnPacketHandled : base::core::kOnPacketLocalError;
}

// Shared path of the pushes whose body is one property. A bad frame or an unreadable body returns
// kOnPacketLinkFrameError before the receiver is run, so a receiver sees only fully read
// properties.
template <typename Param>
int MiscService::OnPropertyPush(const base::core::LinkFrame& frame, const nbase::Unpack& body,
                                const PushCallback& receiver, bool receiver_optional) {
  if (frame.res != base::core::ResultOk)
    return base::core::kOnPacketLinkFrameError;
  Param param(base::core::ResultOk);
  // Unmarshalling a truncated body throws. Caught here, it costs this one push and does not unwind
  // into the code that dispatches packets on the core thread.
  try {
    param.bag.unmarshal(body);
  } catch (const std::exception& error) {
    YLOG_ERR("Misc Service OnPacket command id {0} body unreadable: {1}") << static_cast<int>(frame.cid)
                                                                           << error.what();
    return base::core::kOnPacketLinkFrameError;
  }
  // Run comes first and on its own line, so an optional receiver is still called when there is
  // one. With no receiver, receiver_optional true gives kOnPacketHandled and false gives
  // kOnPacketLocalError.
  const bool received = receiver.Run(&param);
  return received || receiver_optional ? base::core::kOnPacketHandled : base::core::kOnPacketLocalError;
}

// ---- local exception reports ----

void MiscService::RegisterExcepionReportCallback(ServiceCallback callback) {
  // The callback is looked up when a posted report runs, not when it is posted, so one registered
  // in between still receives that report.
  exception_report_cb_.Set(std::move(callback));
}

// The kind and text are captured by value because the task runs after this call may have returned.
// The lambda also holds a bare this, so it is wrapped in ToWeakCallback to tie it to the service's
// lifetime. If the task cannot be posted, the report is dropped with a warning and the caller is
// not told.
void MiscService::Invoke_ReportExcetion(SDKException kind, const std::string& text) {
  // Not a command: a local report that reaches the host from the core thread.
  if (!PostCoreTask(FROM_HERE, ToWeakCallback([this, kind, text] {
        ExceptionParam param(kind, text);
        exception_report_cb_.Run(&param);
      })))
    YLOG_WAR("Misc Service cannot report exception {0}: no core thread") << static_cast<int>(kind);
}

}  // namespace service
}  // namespace yub

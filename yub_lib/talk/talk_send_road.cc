// The steps of one message from the host's send call to the talk service.
#include <json/value.h>

#include <array>
#include <optional>
#include <utility>

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_name.h"
#include "extension/log/log.h"
#include "extension/thread/cleanup_answers.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "extension/time/time_util.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/helper/attachment_path.h"
#include "yub_lib/helper/check_service.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/http/http_manager.h"
#include "yub_lib/http/ulk_manager.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_service/core_pace.h"
#include "yub_service/service/msglog/msglog_def.h"
#include "yub_service/service/talk/talk_protocol.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/service/user/user_info_db.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

// The client's code for an upload block that could not be sent.
constexpr int32_t kCurlSendError = 56;

const char* const kRequiredMembers[] = {"msg_type", "to_type", "client_msg_id", "to_accid"};

// The number a member holds, or `fallback` when it holds none.
int64_t MemberAsInt(const Json::Value& msg, const char* key, int64_t fallback) {
  int64_t value = fallback;
  return JsonAsInt64(JsonMember(msg, key), value) ? value : fallback;
}

std::string MemberAsText(const Json::Value& msg, const char* key) {
  std::string text;
  (void)JsonAsString(JsonMember(msg, key), text);
  return text;
}

constexpr int64_t kFileMessageType = 6;
// Members of a file message's history `msg_param` that say where its upload
// stands in the object store.
constexpr char kResumeBucket[] = "ulk_bucket";
constexpr char kResumeObject[] = "ulk_object";
constexpr char kResumeContext[] = "ulk_context";
constexpr char kResumeHeaderToken[] = "ulk_header_token";

// Takes the resume data of a history `msg_param` into `upload` when all four
// members are there.
void TakeResumeData(const std::string& msg_param, UploadData& upload) {
  Json::Value param;
  if (!JsonParseObject(msg_param, param))
    return;
  const std::string bucket = MemberAsText(param, kResumeBucket);
  const std::string object = MemberAsText(param, kResumeObject);
  const std::string context = MemberAsText(param, kResumeContext);
  const std::string token = MemberAsText(param, kResumeHeaderToken);
  if (bucket.empty() || object.empty() || context.empty() || token.empty())
    return;
  upload.bucket = bucket;
  upload.object = object;
  upload.context = context;
  upload.upload_token = token;
  upload.continue_trans = true;
}

// The message's attachment is a host file still to be uploaded: a type with
// an upload, a "local_res_path" named, and no URL in the attachment yet. What
// the path names is not asked here: whatever cannot be read as a regular file
// ends the send once the pre-processing tried to open it. An attachment that
// already has its URL was uploaded before and goes as the host gave it.
bool NeedsUpload(const Json::Value& msg) {
  if (!IsMsgTypeWithUpload(static_cast<int32_t>(MemberAsInt(msg, "msg_type", 0))) ||
      MemberAsText(msg, "local_res_path").empty())
    return false;
  Json::Value attach;
  return !JsonParseObject(MemberAsText(msg, "msg_attach"), attach) || MemberAsText(attach, "url").empty();
}

// Fills what the host left out of an attachment; true when anything changed.
// `content_md5` is the digest this computed of the file (`source`, open at
// `path`; null when that is no regular file), empty when the host gave one
// (which is never trusted as the file's own).
bool FillAttachment(Json::Value& attach, const std::string& path, const base::SourceFile* source,
                    std::string& content_md5) {
  bool filled = false;
  // The digest of the content, not of the path: the attachment's local copy
  // is named by it, and a file rewritten at one path must not meet the copy
  // of its earlier content.
  if (MemberAsText(attach, "md5").empty()) {
    std::string md5;
    if (source && nbase::CalculateFileMd5(*source, md5)) {
      attach["md5"] = md5;
      content_md5 = md5;
      filled = true;
    }
  }
  if (MemberAsInt(attach, "size", 0) == 0) {
    attach["size"] = Json::Int64(source ? source->size() : 0);
    filled = true;
  }
  if (MemberAsText(attach, "name").empty()) {
    std::string name;
    nbase::FilePathApartFileName(path, name);
    attach["name"] = name;
    filled = true;
  }
  if (MemberAsText(attach, "ext").empty()) {
    std::string ext;
    nbase::FilePathExtension(path, ext);
    attach["ext"] = ext;
    filled = true;
  }
  return filled;
}

}  // namespace

void TalkManager::InvokeSendMsg(const std::string& json, const SendProgressCallback& progress) {
  Json::Value msg;
  bool complete = JsonParseObject(json, msg);
  for (const char* key : kRequiredMembers)
    complete = complete && msg.isMember(key);
  if (!complete) {
    YLOG_ERR("**********Send msg but parameters needed are error:\r\n{0}") << json;
    AnswerRejectedSend(msg, kResMsgNotConvertible);
    return;
  }
  // The host could never name the message again: every text it gets back is
  // JSON, which cannot carry such an id unchanged. Nothing is stored or sent.
  if (!JsonCarriesText(MemberAsText(msg, "client_msg_id"))) {
    YLOG_ERR("**********Send msg refused: its client_msg_id is not UTF-8 text");
    AnswerRejectedSend(msg, kResParameterError);
    return;
  }
  uint32_t status = 0;
  const Json::Value& given = JsonMember(msg, "log_status");
  if (!given.isNull() && (!JsonAsUInt(given, status) || (status != 0 && status != 4 && status != 9)))
    YLOG_WAR("Invoke send msg but local log status({0}) needs check again and SDK will replace status with "
             "kYUBMsgLogStatusSending.")
        << given.toStyledString();
  msg["log_status"] = service::kMsgLogStatusSending;
  // Held to the pace of the core thread and of the server that reads the
  // texts: the place lasts while the send is under way (its step on 100 for
  // an attachment included), until its ack or whatever else ends it, so a
  // host that sends without a pause cannot queue work without end ahead of
  // a logout's task, answer and end, nor frames without end in front of a
  // server that reads slowly.
  service::CorePace::Ticket ticket = service::ImCorePace().Take();
  // From here the send is under way until its ack, whichever thread it is on.
  AddSendingQueue(MemberAsText(msg, "client_msg_id"), MemberAsText(msg, "to_accid"), ticket);

  SendMsgDataDocker job;
  job.callback = progress;
  const bool needs_upload = NeedsUpload(msg);
  if (needs_upload) {
    Json::Value attach;
    if (JsonParseObject(MemberAsText(msg, "msg_attach"), attach) && !attach.isMember("upload_tag")) {
      attach["upload_tag"] = "yub_default_im";
      msg["msg_attach"] = GetNoStyledJsonString(attach);
    }
  }
  job.msg = std::make_shared<Json::Value>(std::move(msg));
  if (needs_upload) {
    nbase::ThreadManager::PostTask(service::kThreadMiscGlobal,
                                   ToWeakCallback([this, job = std::move(job), ticket]() mutable {
                                     PreProcessMsg(std::move(job));
                                   }),
                                   FROM_HERE);
    return;
  }
  nbase::ThreadManager::PostTask(service::kThreadCore, ToWeakCallback([this, job = std::move(job), ticket]() mutable {
                                   DoInvokeSendMsg(std::move(job));
                                 }),
                                 FROM_HERE);
}

void TalkManager::AnswerRejectedSend(const Json::Value& msg, int32_t code) {
  const std::string talk_id = MemberAsText(msg, "to_accid");
  const std::string msg_id = MemberAsText(msg, "client_msg_id");
  nbase::ThreadManager::PostTask(service::kThreadCore,
                                 ToWeakCallback([this, talk_id, msg_id, code, ticket = service::ImCorePace().Take()] {
                                   RunSendMsgAckCb(talk_id, msg_id, code, 0, true, 0);
                                 }),
                                 FROM_HERE);
}

void TalkManager::PreProcessMsg(SendMsgDataDocker job) {
  DCHECK_ON_THREAD(service::kThreadMiscGlobal);
  Json::Value& msg = *job.msg;
  if (EndedInQueue(MemberAsText(msg, "to_accid"), MemberAsText(msg, "client_msg_id")))
    return;
  const std::string path = MemberAsText(msg, "local_res_path");
  const std::string upload_tag = MemberAsText(msg, "upload_tag");
  Json::Value attach;
  if (!JsonParseObject(MemberAsText(msg, "msg_attach"), attach)) {
    YLOG_ERR("*****Process msg finds attachment can not be parsed.");
    attach = Json::Value(Json::objectValue);
  }
  if (!path.empty())
    job.source = base::SourceFile::Open(base::FilePath(path));
  const bool filled = FillAttachment(attach, path, job.source.get(), job.file_md5);
  if (!upload_tag.empty())
    attach["upload_tag"] = upload_tag;
  if (filled)
    msg["msg_attach"] = GetNoStyledJsonString(attach);
  job.file_size = MemberAsInt(attach, "size", 0);
  DoInvokeSendMsg(std::move(job));
}

void TalkManager::DoInvokeSendMsg(SendMsgDataDocker job) {
  if (EndedInQueue(MemberAsText(*job.msg, "to_accid"), MemberAsText(*job.msg, "client_msg_id")))
    return;
  // A logout's end answered it while it waited here (20001, with every send
  // still under way): it is neither stored nor sent, and its work would only
  // delay what comes after it.
  if (!IsMsgSending(MemberAsText(*job.msg, "client_msg_id"))) {
    YLOG_APP("Send of id:{0} ended while queued, not stored") << MemberAsText(*job.msg, "client_msg_id");
    return;
  }
  if (MemberAsInt(*job.msg, "resend_flag", 0) == 0 && job.write_db) {
    (*job.msg)["time"] = Json::UInt64(static_cast<uint64_t>(base::extension::GetCurrentTimestampMS()));
    // Both read the message on their own threads (the row is made on 104,
    // the session's conversion runs on 105): neither copies it here.
    MsglogManager::GetInstance()->WriteMsgDBAsync(job.msg, true);
    if (std::shared_ptr<MsglogSessionFollowUp> sessions = MsglogManager::GetInstance()->session_follow_up())
      sessions->UpdateRecentSession(job.msg, 0, true, service::kMsgLogStatusSending);
  }
  DoSendMsg(std::move(job));
}

void TalkManager::DoSendMsg(SendMsgDataDocker job) {
  if (job.check_attachment && CheckUploadAttachment(job) != 0)
    return;
  // A text comes here on the core thread and goes on at once; a message
  // whose upload ended comes from the transfer's thread.
  if (nbase::ThreadManager::IsCurrentThread(service::kThreadCore)) {
    SendConvertedOnCore(*job.msg);
    return;
  }
  // Counted in the core thread's pace (a library thread never waits for it).
  nbase::ThreadManager::PostTask(service::kThreadCore,
                                 ToWeakCallback([this, msg = std::shared_ptr<const Json::Value>(std::move(job.msg)),
                                                 ticket = service::ImCorePace().Take()] {
                                   SendConvertedOnCore(*msg);
                                 }),
                                 FROM_HERE);
}

void TalkManager::EndSendOnCore(const std::string& talk_id, const std::string& msg_id, int32_t code) {
  // Still under way until the answer runs: should the core thread stop
  // first, the clean-up answers it.
  // Counted in the core thread's pace, as the step that posts it was.
  nbase::ThreadManager::PostTask(service::kThreadCore,
                                 ToWeakCallback([this, talk_id, msg_id, code, ticket = service::ImCorePace().Take()] {
                                   if (!TakeSending(msg_id))
                                     return;
                                   // 20000 here is a text the clean-up cut
                                   // short (its core is gone): a call made
                                   // inside its answer answers nothing, as
                                   // inside the clean-up's other answers.
                                   std::optional<nbase::CleanupAnswerScope> for_cleanup;
                                   if (code == kResSDKNotReady)
                                     for_cleanup.emplace();
                                   RunSendMsgAckCb(talk_id, msg_id, code, 0, true, 0);
                                 }),
                                 FROM_HERE);
}

int TalkManager::CheckUploadAttachment(const SendMsgDataDocker& job) {
  const Json::Value& msg = *job.msg;
  if (!NeedsUpload(msg))
    return 0;
  const std::string id = MemberAsText(msg, "client_msg_id");
  if (!job.source) {
    // Nothing at the path, no regular file there (a folder, a FIFO, a
    // device), or one that could not be opened (no descriptor left, no
    // permission): the message would go without its file. It ends as an
    // upload that failed, before the upload takes a token of its scene.
    YLOG_ERR("[http]Attachment of {0} cannot be read, not sent") << id;
    MsglogManager::GetInstance()->SetMsglogStatusAsync(id, service::kMsgLogStatusSendFailed, nullptr);
    EndSendOnCore(MemberAsText(msg, "to_accid"), id, kResUploadFailed);
    return -1;
  }
  Json::Value attach;
  (void)JsonParseObject(MemberAsText(msg, "msg_attach"), attach);
  YLOG_APP("[http]Upload attachment start({0})") << id;
  UploadData upload;
  upload.file_path = MemberAsText(msg, "local_res_path");
  upload.task_id = id;
  upload.call_id = MemberAsText(msg, "to_accid");
  upload.upload_tag = MemberAsText(attach, "upload_tag");
  upload.file_size = job.file_size;
  upload.file_md5 = job.file_md5;
  upload.source = job.source;
  upload.msg_attach = msg.toStyledString();
  if (MemberAsInt(msg, "msg_type", 0) == kFileMessageType)
    StartFileUpload(std::move(upload), job.callback);
  else
    StartAttachmentUpload(std::move(upload), job.callback);
  return 1;
}

void TalkManager::StartAttachmentUpload(UploadData upload, const SendProgressCallback& progress) {
  upload.progress_cb = nullptr;
  if (progress)
    upload.progress_cb = [progress](base::core::IAsynCallbackParam* param) {
      if (auto* done = dynamic_cast<UploadProgressCallbackParam*>(param))
        progress(done->transferred_size, done->total_size);
    };
  // The job as started comes along: an end before any request carries only
  // a few of its fields, and a retry needs them all.
  UploadData started = upload;
  upload.complete_cb = ToWeakCallback([this, started, progress](base::core::IAsynCallbackParam* param) {
    CallbackUploadAttachment(started, progress, param);
  });
  UlkManager::GetInstance()->InvokeUploadAttachment(upload, 0);
}

void TalkManager::StartFileUpload(UploadData upload, const SendProgressCallback& progress) {
  MsglogManager::GetInstance()->PostWithService(
      ToWeakCallback([this, upload, progress](service::IMsglogService* store) mutable {
        service::MsgLog row;
        if (store && store->QueryLogByUUID(upload.task_id, row))
          TakeResumeData(row.msg_param, upload);
        nbase::ThreadManager::PostTask(service::kThreadCore,
                                       ToWeakCallback([this, upload = std::move(upload), progress]() mutable {
                                         StartAttachmentUpload(std::move(upload), progress);
                                       }));
      }));
}

void TalkManager::SaveResumeData(const UploadData& job) {
  const std::array<std::pair<const char*, std::string>, 4> members = {{{kResumeBucket, job.bucket},
                                                                       {kResumeObject, job.object},
                                                                       {kResumeContext, job.context},
                                                                       {kResumeHeaderToken, job.upload_token}}};
  MsglogManager::GetInstance()->PostWithService([id = job.task_id, members](service::IMsglogService* store) {
    service::MsgLog row;
    if (!store || !store->QueryLogByUUID(id, row))
      return;
    std::string param = row.msg_param.empty() ? std::string("{}") : row.msg_param;
    for (const auto& [key, value] : members)
      param = ReplaceValueInJsonString(param, key, value, true);
    if (!store->SetMsglogParam(id, param))
      YLOG_WAR("[http]Upload resume data not stored for {0}") << id;
  });
}

void TalkManager::CallbackUploadAttachment(const UploadData& started, const SendProgressCallback& progress,
                                           base::core::IAsynCallbackParam* param) {
  auto* done = dynamic_cast<UploadCompletedCallbackParam*>(param);
  if (!done)
    return;
  // A job that reached the engine comes back whole; one that ended before
  // goes on from the job as it was started.
  UploadData job = done->upload_data.upload_url.empty() ? started : UploadData(done->upload_data);
  if (!done->upload_data.msg_attach.empty())
    job.msg_attach = done->upload_data.msg_attach;
  Json::Value msg;
  if (!JsonParseObject(job.msg_attach, msg))
    msg = Json::Value(Json::objectValue);
  const std::string id = MemberAsText(msg, "client_msg_id");
  const std::string talk_id = MemberAsText(msg, "to_accid");
  const int32_t code = done->res_code;
  YLOG_APP("[http]Upload attachment end {0}, rescode:{1}, user_stop:{2}") << id << code << done->stopped;
  if (done->success && code == 200 && !done->stopped) {
    Json::Value attach;
    if (JsonParseObject(MemberAsText(msg, "msg_attach"), attach)) {
      UlkManager::GetInstance()->InvokeUploadCb(200, MemberAsText(attach, "url"), job.call_id, id);
      const int64_t given = MemberAsInt(attach, "size", 0);
      if (job.uploaded_size > 0 && given != job.uploaded_size) {
        YLOG_APP("[http]Http-uploaded res size({0}) is different from inputed size({1}) by dev.")
            << job.uploaded_size << given;
        attach["size"] = Json::Int64(job.uploaded_size);
      }
      msg["msg_attach"] = GetNoStyledJsonString(attach);
    }
    MsglogManager::GetInstance()->SetMsglogAttachAsync(id, MemberAsText(msg, "msg_attach"), nullptr);
    SendMsgDataDocker next;
    next.msg = std::make_shared<Json::Value>(std::move(msg));
    next.check_attachment = false;
    DoSendMsg(std::move(next));
    return;
  }
  // Queued on 104 before any answer below, so a resend's read finds it.
  if (MemberAsInt(msg, "msg_type", 0) == kFileMessageType)
    SaveResumeData(job);
  if (done->stopped) {
    // The answer marks the row failed; "stopped" is written after it, so it
    // is the row's last word (both writes queue on the history thread).
    nbase::ThreadManager::PostTask(service::kThreadCore, ToWeakCallback([this, talk_id, id] {
                                     if (TakeSending(id))
                                       RunSendMsgAckCb(talk_id, id, kResUploadStopped, 0, true, 0);
                                     MsglogManager::GetInstance()->SetMsglogStatusAsync(
                                         id, service::kMsgLogStatusSendCancel, nullptr);
                                   }));
    return;
  }
  if (code == kResUploadRefused) {
    MsglogManager::GetInstance()->SetMsglogStatusAsync(id, service::kMsgLogStatusSendFailed, nullptr);
    EndSendOnCore(talk_id, id, code);
    return;
  }
  YLOG_ERR("[http]Upload attachment error {0}, rescode:{1}, url:{2}, reply:{3}, {4}")
      << id << code << job.upload_url.substr(0, job.upload_url.find('?')) << done->response.size()
      << job.upload_host;
  UlkManager* ulk = UlkManager::GetInstance();
  (void)ulk->InvokeAddHostIndex();
  if (!job.upload_host.empty())
    ulk->SetExceptionalUploadHost(job.upload_host);
  if (code == kCurlSendError)
    job.ResetBlockSize(true);
  if (job.retry_times >= job.max_retry_times) {
    MsglogManager::GetInstance()->SetMsglogStatusAsync(id, service::kMsgLogStatusSendFailed, nullptr);
    EndSendOnCore(talk_id, id, kResUploadFailed);
    return;
  }
  ++job.retry_times;
  // The next try goes on where the store left off, on the next host.
  job.continue_trans = !job.context.empty();
  YLOG_APP("Upload attachment {0} retry the {1} time.") << id << job.retry_times;
  StartAttachmentUpload(std::move(job), progress);
}

uint64_t TalkManager::OwnCardTime() {
  DCHECK_ON_THREAD(service::kThreadCore);
  service::UInfoDB* store = service::UInfoDB::GetInstance();
  // Read before asking: a write that starts meanwhile moves it again.
  const uint64_t generation = store->card_generation();
  const std::string account = CurrentAccount();
  if (own_card_.generation == generation && own_card_.account == account)
    return own_card_.time;
  uint64_t time = 0;
  base::core::Property card;
  if (store->IsOpen() && store->QueryUserInfo(account, card))
    time = card.get_uint64(service::kUInfoTagUpdateTime);
  own_card_ = OwnCardMemo{generation, account, time};
  return time;
}

void TalkManager::SendConvertedOnCore(const Json::Value& json) {
  DCHECK_ON_THREAD(service::kThreadCore);
  base::core::Property msg;
  if (!TalkMsgJsonStrToProperty(json, msg, true)) {
    EndSendOnCore(MemberAsText(json, "to_accid"), MemberAsText(json, "client_msg_id"),
                  kResMsgNotConvertible);
    return;
  }
  msg.put_uint64(kTalkTagSenderUInfoTimetag, OwnCardTime());

  auto* talk = base::core::ServiceOf<service::ITalkService>(service::IYubCore_Get());
  const std::string id = msg.get_string(kTalkTagClientMsgId);
  if (!IsMsgSending(id)) {
    // A logout answered it on the way: it must not go out under whoever
    // logs in next.
    YLOG_APP("Send of id:{0} ended on its way, not sent") << id;
    return;
  }
  if (!talk) {
    // Not logged in (never, or logged out meanwhile): nothing will carry the
    // message, so it ends now, with the code the other operations give.
    YLOG_ERR("No talk service to send id:{0}") << id;
    EndSendOnCore(msg.get_string(kTalkTagToAccid), id, tools::AbsentServiceCode());
    return;
  }
  YLOG_APP("*****Post send-msg id: {0}") << id;
  talk->Invoke_SendMsg(std::move(msg));
}

void TalkManager::InvokeStopSendMsg(const std::string& json) {
  uint32_t type = 0;
  // Only file uploads can be stopped; a type of 6.5 or "6" is none.
  if (!JsonAsUInt(FetchValueFromJsonString(json, "msg_type"), type) || type != 6) {
    YLOG_WAR("Not support stopping sending msg({0}) for now!") << type;
    return;
  }
  std::string id;
  (void)JsonAsString(FetchValueFromJsonString(json, "client_msg_id"), id);
  HttpManager::GetInstance()->StopUploadResourceRange(id);
}

}  // namespace yub

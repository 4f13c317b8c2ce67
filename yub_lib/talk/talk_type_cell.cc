#include "yub_lib/talk/talk_type_cell.h"

#include <map>
#include <mutex>
#include <utility>

#include "core/core/global_config.h"
#include "core/core/private_server_setting.h"
#include "extension/file_util/file_util.h"
#include "extension/strings/string_util.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/helper/attachment_path.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"
#include "yub_lib/helper/talk_helper.h"

namespace yub {

namespace {

constexpr int32_t kResultOk = kResSuccess;
constexpr int32_t kResultNotConvertible = kResMsgNotConvertible;

std::mutex& HooksLock() {
  static std::mutex lock;
  return lock;
}

TypeCellHooks& Hooks() {
  // Never destroyed: the library's threads may read it through the process's exit.
  static TypeCellHooks& hooks = *new TypeCellHooks;
  return hooks;
}

std::string AttachUrl(const std::string& attach) {
  Json::Value parsed;
  std::string url;
  if (!JsonParseObject(attach, parsed) || !JsonAsString(JsonMember(parsed, "url"), url))
    return std::string();
  return url;
}

// A peer's address is fetched only over http or https.
bool IsFetchableUrl(const std::string& url) { return !url.empty() && IsHttpUrl(url); }

bool FileExists(const std::string& path) { return nbase::FilePathIsExist(path, false); }

// `msg_attach` of a message JSON with its `url` replaced.
void ReplaceAttachUrl(Json::Value& msg, const std::string& url) {
  std::string attach;
  if (!JsonAsString(JsonMember(msg, "msg_attach"), attach))
    return;
  Json::Value parsed;
  if (attach.empty())
    parsed = Json::Value(Json::objectValue);
  else if (!JsonParseObject(attach, parsed))
    return;
  parsed["url"] = url;
  msg["msg_attach"] = GetNoStyledJsonString(parsed);
}

void StartDownload(Json::Value msg, const std::string& local_path, const std::string& url) {
  msg["local_res_path"] = local_path;
  ReplaceAttachUrl(msg, url);
  auto download = GetTypeCellHooks().download;
  if (download)
    download(msg, local_path, url);
}

std::string AppendQuery(const std::string& url, const std::string& query) {
  return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

}  // namespace

void SetTypeCellHooks(const TypeCellHooks& hooks) {
  std::lock_guard<std::mutex> hold(HooksLock());
  Hooks() = hooks;
}

TypeCellHooks GetTypeCellHooks() {
  std::lock_guard<std::mutex> hold(HooksLock());
  return Hooks();
}

AutoDownloadPredicate ITalkTypeCell::AlwaysTrue() {
  return [] { return true; };
}

std::shared_ptr<ITalkTypeCell> ITalkTypeCell::GetTalkTypeCell(int32_t msg_type) {
  static std::mutex lock;
  // Never destroyed: the library's threads may read it through the process's exit.
  static std::map<int32_t, std::shared_ptr<ITalkTypeCell>>& cells =
      *new std::map<int32_t, std::shared_ptr<ITalkTypeCell>>{
          {1, std::make_shared<TalkTypeCell_Image>()},
          {2, std::make_shared<TalkTypeCell_Audio>()},
          {3, std::make_shared<TalkTypeCell_Video>()},
      };
  std::lock_guard<std::mutex> hold(lock);
  auto& cell = cells[msg_type];
  if (!cell)
    cell = std::make_shared<TalkTypeCell>(msg_type);
  return cell;
}

TypeCellFollowUp ITalkTypeCell::MachiningMessage(service::ReceiveMsgParam& param, Json::Value& out,
                                                 const AutoDownloadPredicate& predicate) {
  return OnMachiningMessage(param, out, predicate);
}

TypeCellFollowUp ITalkTypeCell::MachiningMessage(service::MsgLog& log, Json::Value& out,
                                                 const AutoDownloadPredicate& predicate) {
  return OnMachiningMessage(log, out, predicate);
}

TypeCellFollowUp TalkTypeCellBase::OnMachiningMessage(service::ReceiveMsgParam& param, Json::Value& out,
                                                      const AutoDownloadPredicate& predicate) {
  std::string attach = param.msg.get_string(kTalkTagAttach);
  std::string recovered;
  if (RecoverMessageAttach(attach, recovered) && !recovered.empty()) {
    attach = recovered;
    param.msg.put_string(kTalkTagAttach, attach);
  }
  out[Json::StaticString("rescode")] = kResultOk;
  const auto feature = param.is_leave    ? kMsgFeatureLeaveMsg
                      : param.is_roam   ? kMsgFeatureRoamMsg
                      : param.is_sync   ? kMsgFeatureSyncMsg
                      : param.is_custom ? kMsgFeatureCustomizedMsg
                                        : kMsgFeatureDefault;
  out[Json::StaticString("feature")] = feature;
  Json::Value content;
  AssembleTalkMsg(param, content);
  if (attach.empty()) {
    out[Json::StaticString("content")] = std::move(content);
    return TypeCellFollowUp();
  }
  bool download = false;
  std::string path;
  if (CheckMsgAttachment(attach) == kResultOk && NeedAutoDownloadMsgAttachment(attach, predicate) &&
      GetMsgAttachmentLocalPath(attach, path)) {
    content["local_res_path"] = path;
    download = true;
    if (FileExists(path)) {
      out["rescode"] = kResAttachmentOnDisk;
      download = false;
    }
  }
  out["content"] = content;  // the follow-up below keeps its own copy
  auto self = shared_from_this();
  return [self, download, content = std::move(content), attach] {
    std::string local, url;
    if (download && self->GetMsgAttachmentLocalPath(attach, local) && self->GetMsgAttachmentURL(attach, url))
      self->DownloadMsgAttachment(content, local, url);
    if (self->NeedAutoDownloadMsgAttachmentThumbImage(attach) &&
        self->GetMsgAttachmentThumbImageLocalPath(attach, local) &&
        self->GetMsgAttachmentThumbImageURL(attach, url) && !FileExists(local)) {
      self->DownloadMsgThumbImage(content, local, url);
    }
  };
}

TypeCellFollowUp TalkTypeCellBase::OnMachiningMessage(service::MsgLog& log, Json::Value& out,
                                                      const AutoDownloadPredicate& predicate) {
  std::string attach = log.msg_attach;
  std::string recovered;
  if (RecoverMessageAttach(attach, recovered) && !recovered.empty()) {
    attach = recovered;
    log.msg_attach = attach;
  }
  if (log.msg_status == service::kMsgLogStatusSending) {
    const TypeCellHooks hooks = GetTypeCellHooks();
    const bool sending = hooks.is_msg_sending && hooks.is_msg_sending(log.uuid);
    if (!sending) {
      // Interrupted by an exit or a crash: it will never be acknowledged.
      log.msg_status = service::kMsgLogStatusSendFailed;
      if (hooks.set_status)
        hooks.set_status(log.uuid, service::kMsgLogStatusSendFailed);
    }
  }
  TalkMsglogToJson(log, out);
  if (attach.empty())
    return TypeCellFollowUp();
  const bool need = NeedAutoDownloadMsgAttachment(attach, predicate);
  const bool thumb = NeedAutoDownloadMsgAttachmentThumbImage(attach);
  bool download = false;
  std::string path;
  if (need && GetMsgAttachmentLocalPath(attach, path)) {
    out["local_res_path"] = path;
    download = !FileExists(path);
  }
  auto self = shared_from_this();
  Json::Value copy = out;
  return [self, download, thumb, copy, attach] {
    std::string local, url;
    if (thumb && self->GetMsgAttachmentThumbImageLocalPath(attach, local) && !FileExists(local) &&
        self->GetMsgAttachmentThumbImageURL(attach, url)) {
      self->DownloadMsgThumbImage(copy, local, url);
    }
    if (download && self->GetMsgAttachmentLocalPath(attach, local) && self->GetMsgAttachmentURL(attach, url))
      self->DownloadMsgAttachment(copy, local, url);
  };
}

bool TalkTypeCellBase::RecoverMessageAttach(const std::string& attach, std::string& out) {
  Json::Value parsed;
  if (attach.empty() || !JsonParseObject(attach, parsed))
    return false;
  std::string url;
  if (!JsonAsString(JsonMember(parsed, "url"), url) || url.empty())
    return false;
  auto* setting = base::core::PrivateServerSetting::GetInstance();
  const std::string host_key = setting->ulk_accelerate_host_;
  const std::string address = setting->ulk_accelerate_;
  if (host_key.empty() || address.empty())
    return false;
  const std::string host = GetURLHost(url);
  const size_t at = host.find(host_key);
  if (at == std::string::npos)
    return false;
  size_t host_start = url.find("//");
  host_start = host_start == std::string::npos ? 0 : host_start + 2;
  const size_t path_start = url.find('/', host_start);
  const std::string rest = path_start == std::string::npos ? std::string() : url.substr(path_start + 1);
  std::string bucket, object;
  if (at > 0) {
    object = rest;
    bucket = host;
    nbase::StringReplaceAll("." + host_key, "", bucket);
  } else {
    const size_t slash = rest.find('/');
    bucket = rest.substr(0, slash);
    object = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
  }
  std::string rewritten = url.substr(0, host_start) + address;
  nbase::StringReplaceAll("{bucket}", bucket, rewritten);
  nbase::StringReplaceAll("{object}", object, rewritten);
  parsed["url"] = rewritten;
  out = GetNoStyledJsonString(parsed);
  return true;
}

int32_t TalkTypeCellBase::CheckMsgAttachment(const std::string& attach) {
  return IsMsgWithAttachmentUrlValid(attach) ? kResultOk : kResultNotConvertible;
}

bool TalkTypeCellBase::NeedAutoDownloadMsgAttachment(const std::string&, const AutoDownloadPredicate&) {
  return false;
}

bool TalkTypeCellBase::NeedAutoDownloadMsgAttachmentThumbImage(const std::string&) { return false; }

bool TalkTypeCellBase::GetMsgAttachmentLocalPath(const std::string& attach, std::string& out) {
  return MakeAttachmentPath(attach, msg_type_, std::string(), out);
}

bool TalkTypeCellBase::GetMsgAttachmentThumbImageLocalPath(const std::string&, std::string&) { return false; }

bool TalkTypeCellBase::GetMsgAttachmentURL(const std::string& attach, std::string& out) {
  out = AttachUrl(attach);
  return out.empty() || IsHttpUrl(out);
}

bool TalkTypeCellBase::GetMsgAttachmentThumbImageURL(const std::string&, std::string&) { return false; }

void TalkTypeCellBase::AssembleTalkMsg(const service::ReceiveMsgParam& param, Json::Value& out) {
  const base::core::Property& msg = param.msg;
  AssembleTalkMsgMembers(msg, out);
  // Member names are literals: the object keeps pointers to them, not copies.
  out[Json::StaticString("to_accid")] = msg.get_string(kTalkTagToAccid);
  out[Json::StaticString("resend_flag")] = msg.get_int32(kTalkTagResendFlag);
  out[Json::StaticString("from_id")] = msg.get_string(kTalkTagFromId);
  out[Json::StaticString("from_nick")] = msg.get_string(kTalkTagFromNick);
}

void TalkTypeCellBase::DownloadMsgAttachment(Json::Value msg, const std::string& local_path, const std::string& url) {
  StartDownload(std::move(msg), local_path, url);
}

void TalkTypeCellBase::DownloadMsgThumbImage(Json::Value msg, const std::string& local_path, const std::string& url) {
  StartDownload(std::move(msg), local_path, url);
}

bool TalkTypeCellBase::DownloadRule(const std::string& attach, const AutoDownloadPredicate& predicate) {
  if (!base::core::GlobalConfig::GetInstance()->preload_attach_)
    return false;
  if (predicate && !predicate())
    return false;
  return IsFetchableUrl(AttachUrl(attach));
}

bool TalkTypeCellBase::ThumbnailRule(const std::string& attach) {
  auto* config = base::core::GlobalConfig::GetInstance();
  if (config->preload_image_quality_ <= 0 && config->preload_image_resize_.empty())
    return false;
  return IsFetchableUrl(AttachUrl(attach));
}

bool TalkTypeCellBase::ThumbnailPath(const std::string& attach, std::string& out) {
  return MakeThumbImagePath(attach, msg_type_, out);
}

bool TalkTypeCell_Image::NeedAutoDownloadMsgAttachment(const std::string& attach,
                                                       const AutoDownloadPredicate& predicate) {
  return DownloadRule(attach, predicate);
}

bool TalkTypeCell_Image::NeedAutoDownloadMsgAttachmentThumbImage(const std::string& attach) {
  return ThumbnailRule(attach);
}

bool TalkTypeCell_Image::GetMsgAttachmentThumbImageLocalPath(const std::string& attach, std::string& out) {
  return ThumbnailPath(attach, out);
}

bool TalkTypeCell_Image::GetMsgAttachmentThumbImageURL(const std::string& attach, std::string& out) {
  const std::string url = AttachUrl(attach);
  if (!IsFetchableUrl(url))
    return false;
  if (url.find("quality=") != std::string::npos || url.find("thumbnail=") != std::string::npos) {
    out = url;
    return true;
  }
  auto* config = base::core::GlobalConfig::GetInstance();
  out = AppendQuery(url, "imageView");
  if (config->preload_image_quality_ >= 0)
    out += "&quality=" + std::to_string(config->preload_image_quality_);
  if (!config->preload_image_resize_.empty()) {
    out += "&thumbnail=" + config->preload_image_resize_;
    if (config->animated_image_thumbnail_enabled_)
      out += "&tostatic=0";
  }
  return true;
}

bool TalkTypeCell_Video::NeedAutoDownloadMsgAttachment(const std::string& attach,
                                                       const AutoDownloadPredicate& predicate) {
  return DownloadRule(attach, predicate);
}

bool TalkTypeCell_Video::NeedAutoDownloadMsgAttachmentThumbImage(const std::string& attach) {
  return ThumbnailRule(attach);
}

bool TalkTypeCell_Video::GetMsgAttachmentThumbImageLocalPath(const std::string& attach, std::string& out) {
  return ThumbnailPath(attach, out);
}

bool TalkTypeCell_Video::GetMsgAttachmentThumbImageURL(const std::string& attach, std::string& out) {
  const std::string url = AttachUrl(attach);
  if (!IsFetchableUrl(url))
    return false;
  out = AppendQuery(url, "vframe&offset=1&type=jpg");
  return true;
}

bool TalkTypeCell_Audio::NeedAutoDownloadMsgAttachment(const std::string& attach,
                                                       const AutoDownloadPredicate& predicate) {
  return DownloadRule(attach, predicate);
}

}  // namespace yub

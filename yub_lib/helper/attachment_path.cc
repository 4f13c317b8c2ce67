/*
 * Builds local paths for message attachments and thumbnails from the attachment's JSON text. The
 * folder comes from CreateAttachmentDir and the name from GetAttachmentFileName; JoinInside then
 * checks the joined path against the user folder. The Make functions stop at the path, while the
 * Get functions that take an attachment also require a file there. Both kinds may create the
 * folder on the way, and both fail when there is no user folder.
 */
#include "yub_lib/helper/attachment_path.h"

#include <json/value.h>

#include "core/core/global_config.h"
#include "core/core/yub_core.h"
#include "core/core/yub_core_registry.h"
#include "extension/encrypt/encrypt_impl.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"
#include "extension/log/log.h"
#include "extension/strings/string_util.h"
#include "yub_lib/helper/json_member.h"

namespace yub {

namespace {

// Text that is no object, a missing member and an unreadable one all give an empty string, so
// callers test only for that.
std::string AttachMember(const std::string& attach, const char* key) {
  Json::Value parsed;
  std::string text;
  if (!JsonParseObject(attach, parsed) || !JsonAsString(JsonMember(parsed, key), text))
    return std::string();
  return text;
}

// Hex digits include neither '/' nor '.', so a text that passes is a plain file name.
bool IsHexDigest(const std::string& text) {
  if (text.size() != 32)
    return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex)
      return false;
  }
  return true;
}

std::string UserDirectory() {
  auto core = base::core::IYubCore_Get(0);
  return core ? core->GetUserDirectory() : std::string();
}

bool FileExists(const std::string& path) { return nbase::FilePathIsExist(path, false); }

// Joins folder and name and checks the result stays in the user folder.
bool JoinInside(const std::string& folder, const std::string& name, std::string& out) {
  // `out` is set before the check and keeps the path when the check fails, so callers must go by
  // the result.
  out = folder + name;
  const std::string user_dir = UserDirectory();
  return !user_dir.empty() && IsPathInsideFolder(user_dir, out);
}

}  // namespace

bool IsMsgTypeWithUpload(int32_t msg_type) {
  return msg_type == 1 || msg_type == 2 || msg_type == 3 || msg_type == 6 || msg_type == 100;
}

bool NeedUploadMsgAttachment(int32_t msg_type, const std::string& local_path) {
  return IsMsgTypeWithUpload(msg_type) && !local_path.empty() && FileExists(local_path);
}

bool IsMsgWithAttachmentUrlValid(const std::string& attach) { return !AttachMember(attach, "url").empty(); }

bool CreateAttachmentDir(int32_t msg_type, std::string& out) {
  const std::string user_dir = UserDirectory();
  if (user_dir.empty())
    return false;
  std::string name;
  GetAttachmentDirName(static_cast<AppDataType>(msg_type), name);
  // The name is appended directly, so the user folder must end with "/": "/u/" with type 1 gives
  // "/u/image/".
  out = user_dir + name + "/";
  if (nbase::FilePathIsExist(out, true))
    return true;
  return base::extension::CreateDirectoryRecursively(out);
}

std::string GetAttachmentFileName(const std::string& attach) {
  const std::string md5 = AttachMember(attach, "md5");
  if (IsHexDigest(md5))
    return md5;
  if (md5.empty())
    YLOG_WAR("getattachmentfilepath attach:{0}, MD5 NONE") << attach;
  else
    YLOG_WAR("getattachmentfilepath attach md5 is not a digest, named by url");
  // The URL is hashed, not used as text, so none of its characters reach the file name.
  return base::extension::GetMD5(AttachMember(attach, "url"));
}

// For a file "ab", no template gives "thumb_ab", the template "t_" gives "t_ab", and
// "{filename}_s" gives "ab_s".
std::string GetThumbImageFileName(const std::string& file_name) {
  std::string name = base::core::GlobalConfig::GetInstance()->preload_image_name_template_;
  if (name.empty())
    return "thumb_" + file_name;
  if (name.find("{filename}") == std::string::npos)
    return name + file_name;
  nbase::StringReplaceAll("{filename}", file_name, name);
  return name;
}

bool GetAttachmentFilePath(const std::string& attach, int32_t msg_type, std::string& out) {
  return GetAttachmentFilePath(attach, msg_type, std::string(), out);
}

bool MakeAttachmentPath(const std::string& attach, int32_t msg_type, const std::string& suffix, std::string& out) {
  const std::string name = GetAttachmentFileName(attach);
  std::string folder;
  if (!CreateAttachmentDir(msg_type, folder)) {
    // On failure `out` is the folder that could not be made, or empty when there is no user
    // folder.
    out = folder;
    return false;
  }
  return JoinInside(folder, name + suffix, out);
}

bool MakeThumbImagePath(const std::string& attach, int32_t msg_type, std::string& out) {
  std::string folder;
  if (!CreateAttachmentDir(msg_type, folder)) {
    out = folder;
    return false;
  }
  return JoinInside(folder, GetThumbImageFileName(GetAttachmentFileName(attach)), out);
}

// False means either that no path could be made or that no file is there; MakeAttachmentPath tells
// the two apart.
bool GetAttachmentFilePath(const std::string& attach, int32_t msg_type, const std::string& suffix,
                           std::string& out) {
  return MakeAttachmentPath(attach, msg_type, suffix, out) && FileExists(out);
}

bool GetThumbImagePath(const std::string& attach, std::string& out) {
  return MakeThumbImagePath(attach, kAppDataTypeImage, out) && FileExists(out);
}

std::string GetAttachmentTmpFilePath(const std::string& path) { return path + ".tmp"; }

// Undoes GetAttachmentTmpFilePath, one suffix at a time: "a.tmp.tmp" becomes "a.tmp", and "a"
// stays as it is.
std::string GetAttachmentFilePath(const std::string& path) {
  // Never destroyed: the library's threads may read it through the process's exit.
  static const std::string& kTmp = *new std::string(".tmp");
  if (path.size() >= kTmp.size() && path.compare(path.size() - kTmp.size(), kTmp.size(), kTmp) == 0)
    return path.substr(0, path.size() - kTmp.size());
  return path;
}

// The closing "/" in the prefix matters: without it "/u/ab" would count as inside "/u/a".
bool IsPathInsideFolder(const std::string& folder, const std::string& path) {
  if (folder.empty() || folder.back() != '/' || path.compare(0, folder.size(), folder) != 0)
    return false;
  const std::string rest = path.substr(folder.size());
  if (rest.empty() || rest.front() == '/')
    return false;
  size_t start = 0;
  // `<=` admits the empty piece after a final "/"; substr at size() is valid and gives an empty
  // string.
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos)
      end = rest.size();
    const std::string piece = rest.substr(start, end - start);
    // Only a whole piece counts: "image/../x" is refused, "a..b" passes.
    if (piece == "..")
      return false;
    start = end + 1;
  }
  return true;
}

std::string GetURLHost(const std::string& url) {
  size_t start = url.find("//");
  start = start == std::string::npos ? 0 : start + 2;
  size_t end = url.find('/', start);
  std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return nbase::MakeLowerString(host);
}

bool IsHttpUrl(const std::string& url) {
  const std::string lower = nbase::MakeLowerString(url.substr(0, 8));
  return lower.compare(0, 7, "http://") == 0 || lower.compare(0, 8, "https://") == 0;
}

}  // namespace yub

// Where message attachments, their thumbnails and unfinished downloads live
// in the user folder. Names taken from peers never leave their folder. No
// state; any thread.
#ifndef YUB_LIB_HELPER_ATTACHMENT_PATH_H_
#define YUB_LIB_HELPER_ATTACHMENT_PATH_H_

#include <cstdint>
#include <string>

#include "yub_lib/helper/attachment_dir.h"

namespace yub {

// The message types whose attachment is a file uploaded before the message
// goes: image, audio, video, file and custom (1, 2, 3, 6, 100).
bool IsMsgTypeWithUpload(int32_t msg_type);
// Types with an upload and an existing file (anything but a folder) at the
// path.
bool NeedUploadMsgAttachment(int32_t msg_type, const std::string& local_path);
// The attachment description has a non-empty `url`.
bool IsMsgWithAttachmentUrlValid(const std::string& attach);

// The folder of the type in the user folder, made when missing.
bool CreateAttachmentDir(int32_t msg_type, std::string& out);

// The local file name of an attachment: its `md5` when that is 32 hex
// digits, else the MD5 text of its `url`. Never a path piece of a peer's.
std::string GetAttachmentFileName(const std::string& attach);
// Thumbnail name of a file by the configured template.
std::string GetThumbImageFileName(const std::string& file_name);

// Sets `out` to the attachment's local path in the folder of `msg_type`
// (made when missing); false when there is no folder.
bool MakeAttachmentPath(const std::string& attach, int32_t msg_type, const std::string& suffix, std::string& out);
// Sets `out` to the thumbnail path in the folder of `msg_type`.
bool MakeThumbImagePath(const std::string& attach, int32_t msg_type, std::string& out);

// Sets `out` to the attachment's local path; true when a file exists there.
bool GetAttachmentFilePath(const std::string& attach, int32_t msg_type, std::string& out);
bool GetAttachmentFilePath(const std::string& attach, int32_t msg_type, const std::string& suffix,
                           std::string& out);
// Image thumbnail path; true when a file exists there.
bool GetThumbImagePath(const std::string& attach, std::string& out);

std::string GetAttachmentTmpFilePath(const std::string& path);
// `path` without a final ".tmp".
std::string GetAttachmentFilePath(const std::string& path);

// True when `path` names something below `folder` (which ends with "/"):
// no absolute escape, no ".." piece.
bool IsPathInsideFolder(const std::string& folder, const std::string& path);

// The lower-cased host of a URL: after the first "//" (or from the start)
// up to the next "/".
std::string GetURLHost(const std::string& url);
// True for an http or https URL.
bool IsHttpUrl(const std::string& url);

}  // namespace yub

#endif  // YUB_LIB_HELPER_ATTACHMENT_PATH_H_

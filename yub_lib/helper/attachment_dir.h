#ifndef YUB_LIB_HELPER_ATTACHMENT_DIR_H_
#define YUB_LIB_HELPER_ATTACHMENT_DIR_H_

#include <string>

namespace yub {

// The kinds of data kept in folders of their own under the user's folder.
enum AppDataType : int {
  kAppDataTypeImage = 1,
  kAppDataTypeAudio = 2,
  kAppDataTypeVideo = 3,
  kAppDataTypeRes = 4,  // any other value means this one too
};

// "image", "audio", "video", or "res" for any other value; always true.
bool GetAttachmentDirName(AppDataType type, std::string& out);

}  // namespace yub

#endif  // YUB_LIB_HELPER_ATTACHMENT_DIR_H_

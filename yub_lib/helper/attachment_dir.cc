/*
 * Maps a type number to the folder name for its files; unlisted numbers, such as 6, share "res".
 */
#include "yub_lib/helper/attachment_dir.h"

namespace yub {

bool GetAttachmentDirName(AppDataType type, std::string& out) {
  switch (type) {
    case kAppDataTypeImage:
      out = "image";
      break;
    case kAppDataTypeAudio:
      out = "audio";
      break;
    case kAppDataTypeVideo:
      out = "video";
      break;
    default:
      out = "res";
      break;
  }
  return true;
}

}  // namespace yub

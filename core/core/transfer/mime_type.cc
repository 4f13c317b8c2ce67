#include "core/core/transfer/mime_type.h"

#include <map>

namespace base {
namespace core {

namespace {

constexpr char kDefaultMimeType[] = "application/octet-stream";

// Built once, completely, before the first lookup on any thread (a local
// static is initialised under the language's own once-guard).
const std::map<std::string, std::string>& MimeTypeMap() {
  // Never destroyed: the library's threads may read it through the process's exit.
  static const std::map<std::string, std::string>& mime_type_map_ = *new std::map<std::string, std::string>{
      {".doc", "application/msword"},
      {".dot", "application/msword"},
      {".docx", "application/msword"},
      {".xls", "application/vnd.ms-excel"},
      {".xlsx", "application/vnd.ms-excel"},
      {".ppt", "application/vnd.ms-powerpoint"},
      {".pptx", "application/vnd.ms-powerpoint"},
      {".pdf", "application/pdf"},
      {".bmp", "image/bmp"},
      {".bm", "image/bmp"},
      {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},
      {".gif", "image/gif"},
      {".png", "image/png"},
      {".aac", "audio/mpeg"},
      {".amr", "audio/mpeg"},
  };
  return mime_type_map_;
}

}  // namespace

std::string GetMimeType(const std::string& extension) {
  if (extension.empty())
    return kDefaultMimeType;
  const auto& map = MimeTypeMap();
  auto it = map.find(extension);
  return it == map.end() ? kDefaultMimeType : it->second;
}

}  // namespace core
}  // namespace base

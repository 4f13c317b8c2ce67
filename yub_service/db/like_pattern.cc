#include "yub_service/db/like_pattern.h"

namespace yub {
namespace service {

std::string ContainsLikePattern(const std::string& keyword) {
  std::string pattern;
  pattern.reserve(keyword.size() + 2);
  pattern += '%';
  for (char c : keyword) {
    if (c == '%' || c == '_' || c == '\\')
      pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

}  // namespace service
}  // namespace yub

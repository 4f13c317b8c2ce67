/*
 * Turns a library string into a C heap buffer the host owns.
 */
#include "c_sdk/common/yub_api_adaptor.h"

#include <cstring>

namespace yub {
namespace capi {
inline namespace YUB_CAPI_LIBRARY_NAMESPACE {

char* ReturnText(const std::string& text) {
  // The extra zeroed byte terminates the text: "abc" takes four.
  char* buffer = static_cast<char*>(std::calloc(text.size() + 1, 1));
  if (buffer)
    std::memcpy(buffer, text.data(), text.size());
  return buffer;
}

}  // namespace YUB_CAPI_LIBRARY_NAMESPACE
}  // namespace capi
}  // namespace yub

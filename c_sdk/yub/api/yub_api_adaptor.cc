/*
 * Gives the host its own copy of a text, made by YubToolsProvider.
 */
#include "c_sdk/yub/api/yub_api_adaptor.h"

#include "yub_lib/api/yub_tools_provider.h"

namespace yub {
namespace capi {

char* ReturnText(const std::string& text) { return YubToolsProvider::CopyStrBuf(text); }

}  // namespace capi
}  // namespace yub

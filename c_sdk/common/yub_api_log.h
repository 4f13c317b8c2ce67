#ifndef C_SDK_COMMON_YUB_API_LOG_H_
#define C_SDK_COMMON_YUB_API_LOG_H_

// The lines the C interface writes to the main log: an entry line per call,
// a delivery line per host callback, an error line where a call is refused
// before it reaches a manager. {0}, {1}... take the arguments in order (an
// argument whose placeholder is missing is left out). Nothing is formatted
// when the level is filtered.

#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>

#include "c_sdk/common/yub_api_library.h"
#include "extension/log/log.h"

namespace yub {
namespace capi {
inline namespace YUB_CAPI_LIBRARY_NAMESPACE {

// Operands of a line.
inline const char* ApiLogArg(const char* text) { return text ? text : ""; }
inline const char* ApiLogArg(std::nullptr_t) { return ""; }
inline const std::string& ApiLogArg(const std::string& text) { return text; }
inline std::string ApiLogArg(const std::unique_ptr<std::string>& text) { return text ? *text : std::string(); }
template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>>
auto ApiLogArg(T value) {
  if constexpr (std::is_enum_v<T>)
    return static_cast<long long>(value);
  else
    return value;
}

enum class ApiLogLevel { kApp, kError };

template <typename... Args>
void WriteApiLine(ApiLogLevel level, const char* file, int line, const char* format, const Args&... args) {
  using MainLog = nbase::LogFlag<nbase::Log>;
  const nbase::LOG_LEVEL value = level == ApiLogLevel::kError ? nbase::LV_ERR : nbase::LV_APP;
  if (!nbase::TQLogImpl<MainLog>::GetInstance()->IsLevelEnabled(value))
    return;
  nbase::TQLogHelper<MainLog> statement(file, line, value, format);
  (void)std::initializer_list<int>{((void)(statement << ApiLogArg(args)), 0)...};
}

}  // namespace YUB_CAPI_LIBRARY_NAMESPACE
}  // namespace capi
}  // namespace yub

// The entry line of an exported function (level 5).
#define YUB_API_LOG(format, ...) \
  ::yub::capi::WriteApiLine(::yub::capi::ApiLogLevel::kApp, __FILE__, __LINE__, format, ##__VA_ARGS__)
// A call refused at the C boundary (level 1).
#define YUB_API_ERR(format, ...) \
  ::yub::capi::WriteApiLine(::yub::capi::ApiLogLevel::kError, __FILE__, __LINE__, format, ##__VA_ARGS__)

#endif  // C_SDK_COMMON_YUB_API_LOG_H_

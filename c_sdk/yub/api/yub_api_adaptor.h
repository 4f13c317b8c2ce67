#ifndef C_SDK_YUB_API_YUB_API_ADAPTOR_H_
#define C_SDK_YUB_API_YUB_API_ADAPTOR_H_

// The one adaptor every exported C function is built from. A function body is
// a row made of these pieces:
//
//   void yub_x_do(const char* a, const char* json_ext, yub_result_cb_func cb, const void* ud) {
//     YUB_API_LOG("[api]x.call do, a:{0}", a);                          // entry line
//     XManager::GetInstance()->InvokeDo(yub::capi::Str(a),              // NULL reads as ""
//         yub::capi::BindResult<int, std::string, std::string>(         // what the manager delivers
//             "[api]x.invoke do cb({0})", cb, ud));                      // delivery line, host call
//   }
//   void yub_x_reg_y_cb(const char* json_ext, yub_result_cb_func cb, const void* ud) {
//     YUB_API_LOG("[api]x.reg y cb");
//     XManager::GetInstance()->SetYCallback(
//         yub::capi::BindNotice<int, std::string>("[api]x.invoke y cb({0})", cb, ud));
//   }
//   char* yub_x_get(...) { return yub::capi::ReturnText(text); }         // freed by the host
//
// Manager values reach the host as: std::string and std::unique_ptr<std::string>
// -> const char* (valid during the call; a null unique_ptr reads as ""),
// arithmetic values and enums unchanged; user_data always comes last. A row
// whose host shape differs from the manager's (an always-null argument, a
// reshaped result) writes its own lambda around the same pieces.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "extension/log/log.h"
#include "extension/strings/string_format.h"

namespace yub {
namespace capi {

// A host text argument; a null pointer reads as the empty text.
inline std::string Str(const char* text) { return nbase::Char2String(text); }

// Operands of an API log line.
inline std::string LogArg(const char* text) { return Str(text); }
inline const std::string& LogArg(const std::string& text) { return text; }
inline std::string LogArg(const std::unique_ptr<std::string>& text) {
  return text ? *text : std::string();
}
template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>>
auto LogArg(T value) {
  if constexpr (std::is_enum_v<T>)
    return static_cast<long long>(value);
  else
    return value;
}

// One level-5 line of the main log; {0}, {1}... take the arguments in order
// (an argument whose placeholder is missing is left out). Formats nothing when
// the level is filtered.
template <typename... Args>
void WriteApiLine(const char* file, int line, const char* format, const Args&... args) {
  using MainLog = nbase::LogFlag<nbase::Log>;
  if (!nbase::TQLogImpl<MainLog>::GetInstance()->IsLevelEnabled(nbase::LV_APP))
    return;
  nbase::TQLogHelper<MainLog> statement(file, line, nbase::LV_APP, format);
  (void)std::initializer_list<int>{((void)(statement << LogArg(args)), 0)...};
}

// Manager values in the form the host's callback takes.
inline const char* ToC(const std::string& text) { return text.c_str(); }
inline const char* ToC(const std::unique_ptr<std::string>& text) { return text ? text->c_str() : ""; }
template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>>
T ToC(T value) {
  return value;
}

// The result function of one operation around the host's (callback, user_data):
// writes the delivery line (none when `invoke_line` is null), then calls the
// host when its callback is not null. Never empty, so the operation always runs.
template <typename... ManagerArgs, typename HostCallback>
std::function<void(ManagerArgs...)> BindResult(const char* invoke_line, HostCallback callback,
                                               const void* user_data) {
  static_assert(std::is_pointer_v<HostCallback>, "host callbacks are C function pointers");
  return [invoke_line, callback, user_data](ManagerArgs... args) {
    if (invoke_line)
      WriteApiLine(__FILE__, __LINE__, invoke_line, args...);
    if (callback)
      callback(ToC(args)..., user_data);
  };
}

// The same for a registration: a null callback gives an empty function, which
// switches the notification off.
template <typename... ManagerArgs, typename HostCallback>
std::function<void(ManagerArgs...)> BindNotice(const char* invoke_line, HostCallback callback,
                                               const void* user_data) {
  if (!callback)
    return nullptr;
  return BindResult<ManagerArgs...>(invoke_line, callback, user_data);
}

// A registration whose host callback takes (text, extension, user_data) and
// always gets a NULL extension.
template <typename HostCallback>
std::function<void(std::string)> BindTextNoticeNullExt(HostCallback callback, const void* user_data) {
  static_assert(std::is_pointer_v<HostCallback>, "host callbacks are C function pointers");
  if (!callback)
    return nullptr;
  return [callback, user_data](const std::string& text) { callback(text.c_str(), nullptr, user_data); };
}

// The same for a host callback that takes (code, text, extension, user_data).
template <typename HostCallback>
std::function<void(int32_t, std::string)> BindCodeTextNoticeNullExt(HostCallback callback, const void* user_data) {
  static_assert(std::is_pointer_v<HostCallback>, "host callbacks are C function pointers");
  if (!callback)
    return nullptr;
  return [callback, user_data](int32_t code, const std::string& text) {
    callback(code, text.c_str(), nullptr, user_data);
  };
}

// A copy of `text` that the host frees with yub_global_free_str_buf: always
// NUL-terminated, a one-byte buffer for an empty text.
char* ReturnText(const std::string& text);

}  // namespace capi
}  // namespace yub

// The entry line of an exported function.
#define YUB_API_LOG(format, ...) ::yub::capi::WriteApiLine(__FILE__, __LINE__, format, ##__VA_ARGS__)

#endif  // C_SDK_YUB_API_YUB_API_ADAPTOR_H_

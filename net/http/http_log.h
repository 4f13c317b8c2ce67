#ifndef NET_HTTP_HTTP_LOG_H_
#define NET_HTTP_HTTP_LOG_H_

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "zorvane_export.h"

namespace net {

// Levels of the HTTP log lines, the same numbers as the log object's.
enum HttpLogLevel { kHttpLogErr = 2, kHttpLogWar = 3, kHttpLogApp = 5, kHttpLogPro = 6 };

// Writes one line to the process's HTTP log; "{0}", "{1}" in `format` are
// filled with `args` in order.
ZORVANE_EXPORT void WriteHttpLog(int level, const std::string& format, const std::vector<std::string>& args);

// Whether a line of this level would be written at all, so callers skip the
// formatting of lines nobody reads.
ZORVANE_EXPORT bool HttpLogEnabled(int level);

// Scheme, host and path of a URL: user information, query and fragment can
// carry tokens and never go to a log.
ZORVANE_EXPORT std::string LoggableUrl(const std::string& url);

// Integers a stream writes as digits (not characters, not truth values).
template <typename T>
constexpr bool kHttpLogNumber = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                                !std::is_same_v<T, signed char> && !std::is_same_v<T, unsigned char> &&
                                !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char16_t> &&
                                !std::is_same_v<T, char32_t>;

// An integer is written by std::to_string, the same digits a stream writes,
// without making a stream (and taking its locale) per argument.
template <typename T>
std::string HttpLogArg(const T& value) {
  if constexpr (kHttpLogNumber<T>) {
    return std::to_string(value);
  } else {
    std::ostringstream out;
    out << value;
    return out.str();
  }
}
inline std::string HttpLogArg(bool value) { return value ? "true" : "false"; }
inline std::string HttpLogArg(const std::string& value) { return value; }
inline std::string HttpLogArg(const char* value) { return value ? value : ""; }
inline std::string HttpLogArg(const void* value) {
  std::ostringstream out;
  out << std::hex << reinterpret_cast<uintptr_t>(value);
  return out.str();
}

template <typename... Args>
void HttpLog(int level, const std::string& format, const Args&... args) {
  if (!HttpLogEnabled(level)) return;
  WriteHttpLog(level, format, std::vector<std::string>{HttpLogArg(args)...});
}

}  // namespace net

#endif  // NET_HTTP_HTTP_LOG_H_

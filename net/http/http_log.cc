#include "net/http/http_log.h"

#include <cstdio>
#include <cstdlib>

namespace net {

namespace {

std::string Fill(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size() + 32);
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '{') {
      size_t close = format.find('}', i + 1);
      if (close != std::string::npos && close > i + 1) {
        const std::string digits = format.substr(i + 1, close - i - 1);
        if (digits.find_first_not_of("0123456789") == std::string::npos) {
          size_t index = std::strtoul(digits.c_str(), nullptr, 10);
          if (index < args.size()) out += args[index];
          i = close;
          continue;
        }
      }
    }
    out += format[i];
  }
  return out;
}

}  // namespace

// The process's log objects are not wired in yet; until they are, lines go to
// standard error when ZORVANE_HTTP_LOG names the highest level to show.
bool HttpLogEnabled(int level) {
  static const int max_level = [] {
    const char* env = std::getenv("ZORVANE_HTTP_LOG");
    return env ? std::atoi(env) : 0;
  }();
  return level <= max_level;
}

void WriteHttpLog(int level, const std::string& format, const std::vector<std::string>& args) {
  if (!HttpLogEnabled(level)) return;
  std::fprintf(stderr, "%d %s\n", level, Fill(format, args).c_str());
}

std::string LoggableUrl(const std::string& url) {
  size_t scheme_end = url.find("://");
  size_t authority = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  size_t cut = url.find_first_of("?#", authority);
  std::string head = url.substr(0, cut);
  size_t path = head.find('/', authority);
  size_t at = head.rfind('@', path == std::string::npos ? head.size() : path);
  if (at != std::string::npos && at >= authority) head.erase(authority, at + 1 - authority);
  return head;
}

}  // namespace net

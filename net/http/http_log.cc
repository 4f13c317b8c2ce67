/*
 * Hands finished log lines to the process's HTTP log object and reduces URLs to what may be
 * logged.
 */
#include "net/http/http_log.h"

#include "extension/log/log.h"

namespace net {

bool HttpLogEnabled(int level) {
  return nbase::TQLogImpl<nbase::LogFlag<nbase::HttpLog>>::GetInstance()->IsLevelEnabled(level);
}

void WriteHttpLog(int level, const std::string& format, const std::vector<std::string>& args) {
  nbase::TQLogHelper<nbase::LogFlag<nbase::HttpLog>> statement(
      __FILE__, __LINE__, static_cast<nbase::LOG_LEVEL>(level), format);
  for (const std::string& arg : args) statement << arg;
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

/*
 * Logs a service type mismatch once per pair of id and type name, remembered process-wide; the
 * lock is let go before the log line is written.
 */
#include "core/core/service_of.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "extension/log/log.h"

namespace base {
namespace core {

void ServiceOfWrongType(unsigned short service_id, const char* wanted) {
  const std::string type = wanted ? wanted : "";
  // Never deleted, so calls made during static destruction still find both.
  static std::mutex& lock = *new std::mutex;
  static std::set<std::pair<unsigned short, std::string>>& logged =
      *new std::set<std::pair<unsigned short, std::string>>;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!logged.emplace(service_id, type).second)
      return;
  }
  YLOG_WAR("service {0} is not a {1}: looked up as missing") << service_id << type;
}

}  // namespace core
}  // namespace base

#ifndef YUB_SERVICE_SERVICE_USER_ROBOT_CACHE_H_
#define YUB_SERVICE_SERVICE_USER_ROBOT_CACHE_H_

#include <memory>
#include <string>

#include "yub_service/service/user/user_protocol.h"

namespace yub {
namespace service {

// The robots the server last pushed. Replaced whole on the core thread and
// read on the host's threads, so it is an immutable list swapped atomically:
// a reader takes its own reference and copies from it; no lock, no torn list.
class RobotCache {
 public:
  // Keeps, in arrival order, the robots with a non-empty robot id.
  void Replace(const PropertyList& robots);
  // The current list (never null).
  std::shared_ptr<const PropertyList> Snapshot() const;
  // The first robot whose account is `accid`; false (out untouched) when none.
  bool Find(const std::string& accid, base::core::Property& out) const;

 private:
  std::shared_ptr<const PropertyList> robots_ = std::make_shared<const PropertyList>();
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_USER_ROBOT_CACHE_H_

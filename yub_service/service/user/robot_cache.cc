/*
 * Publishes the robot list as an immutable snapshot: Replace builds a new list aside and swaps it
 * in, while Find searches whichever list it picked up.
 */
#include "yub_service/service/user/robot_cache.h"

#include <atomic>

namespace yub {
namespace service {

void RobotCache::Replace(const PropertyList& robots) {
  auto next = std::make_shared<PropertyList>();
  for (const base::core::Property& robot : robots) {
    if (!robot.get_string(kRobotTagRid).empty())
      next->push_back(robot);
  }
  std::atomic_store(&robots_, std::shared_ptr<const PropertyList>(std::move(next)));
}

std::shared_ptr<const PropertyList> RobotCache::Snapshot() const { return std::atomic_load(&robots_); }

bool RobotCache::Find(const std::string& accid, base::core::Property& out) const {
  // The local reference keeps this list alive if Replace swaps in another during the loop.
  const std::shared_ptr<const PropertyList> robots = Snapshot();
  for (const base::core::Property& robot : *robots) {
    if (robot.get_string(kRobotTagAccid) == accid) {
      out = robot;
      return true;
    }
  }
  return false;
}

}  // namespace service
}  // namespace yub

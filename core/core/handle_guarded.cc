/*
 * Writes the error line for a frame whose handling threw, with its ids and the reason given.
 */
#include "core/core/handle_guarded.h"

#include <string>

#include "extension/log/log.h"

namespace base {
namespace core {

void LogDroppedFrame(const LinkFrame& frame, const char* why) {
  YLOG_ERR("Drop frame SID {0} CID {1} SER {2}: body cannot be read ({3})")
      << frame.sid << frame.cid << frame.ser << std::string(why);
}

}  // namespace core
}  // namespace base

/*
 * Fills a frame for a given service and command with a fixed tag and result code.
 */
#include "support/loopback_server/dev_service.h"

#include <utility>

namespace testing_support {

LoopbackFrame DevPushFrame(uint8_t sid, uint8_t cid, std::string body) {
  LoopbackFrame frame;
  frame.sid = sid;
  frame.cid = cid;
  frame.tag = 0x02;
  frame.res = 200;
  frame.body = std::move(body);
  return frame;
}

}  // namespace testing_support

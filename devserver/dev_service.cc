/*
 * Helpers shared by the services: one builds push frames, the other reads a sync time tag
 * strictly, turning any malformed text into 0.
 */
#include "devserver/dev_service.h"

#include <cerrno>
#include <cstdlib>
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

uint64_t DevSyncRequest::Tag(uint32_t tag) const {
  auto it = tags.find(tag);
  // The first character must be a digit because strtoull would accept leading blanks and signs,
  // and "-1" would wrap to a huge tag.
  if (it == tags.end() || it->second.empty() || it->second[0] < '0' || it->second[0] > '9')
    return 0;
  // strtoull sets errno on overflow but never clears it, so an old error would spoil the check.
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(it->second.c_str(), &end, 10);
  // The whole text must be used: "12" gives 12, "12x" gives 0, and so does a number too big for
  // the type.
  return (errno == 0 && end && *end == '\0') ? value : 0;
}

}  // namespace testing_support

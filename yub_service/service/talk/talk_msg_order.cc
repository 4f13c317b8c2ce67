/*
 * Orders received Properties by one number, smallest first; the three comparisons differ just in
 * the tag they read.
 */
#include "yub_service/service/talk/talk_msg_order.h"

namespace yub {
namespace service {

namespace {

bool Earlier(const base::core::Property& a, const base::core::Property& b, uint32_t tag) {
  // Strictly less, as sorting requires: equal times give false both ways round.
  return a.get_uint64(tag) < b.get_uint64(tag);
}

}  // namespace

bool MsgsCompare(const base::core::Property& a, const base::core::Property& b) { return Earlier(a, b, 7); }

bool SysMsgsCompare(const base::core::Property& a, const base::core::Property& b) { return Earlier(a, b, 0); }

bool BroadcastMsgsCompare(const base::core::Property& a, const base::core::Property& b) {
  return Earlier(a, b, 4);
}

}  // namespace service
}  // namespace yub

/*
 * Writes and reads the batch mark-read body, whose two methods must keep the same field order, and
 * looks up list commands in a fixed table to find their owners' ids.
 */
#include "yub_service/service/notify/notify_protocol.h"

namespace yub {
namespace service {
namespace {

struct Relabel {
  uint8_t notify_cid;
  uint8_t sid;
  uint8_t cid;
};

// Offline lists of the talk (7) and user (3) services.
constexpr Relabel kListPushes[] = {
    {4, 7, 200},  {6, 7, 201},  {8, 7, 202},  {9, 7, 203},  {12, 7, 204}, {13, 3, 150},
    {14, 7, 205}, {15, 3, 151}, {16, 7, 206}, {17, 7, 207}, {18, 7, 209}, {19, 7, 208},
    {20, 7, 210},
};

}  // namespace

void BatchMarkReadRequest::marshal(nbase::Pack& pack) const {
  pack.push_uint8(sid);
  pack.push_uint8(cid);
  pack.push_varint(static_cast<uint32_t>(keys.size()));
  for (uint64_t key : keys)
    pack.push_uint64(key);
}

void BatchMarkReadRequest::unmarshal(const nbase::Unpack& unpack) {
  sid = unpack.pop_uint8();
  cid = unpack.pop_uint8();
  uint32_t count = unpack.pop_varint();
  keys.clear();
  // The test uses the count before the decrement, so 0 pops no key and 2 pops two.
  while (count-- > 0)
    keys.push_back(unpack.pop_uint64());
}

// Without a match both outputs stay untouched; 13, for example, gives service 3, command 150.
bool RelabelListPush(uint8_t notify_cid, uint8_t* sid, uint8_t* cid) {
  for (const Relabel& relabel : kListPushes) {
    if (relabel.notify_cid == notify_cid) {
      *sid = relabel.sid;
      *cid = relabel.cid;
      return true;
    }
  }
  return false;
}

}  // namespace service
}  // namespace yub

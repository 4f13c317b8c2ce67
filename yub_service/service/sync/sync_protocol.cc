/*
 * Packs and unpacks the team list: a varint count, then an id and a time tag per team, both as
 * 64-bit numbers.
 */
#include "yub_service/service/sync/sync_protocol.h"

#include <string>

#include "extension/strings/string_number.h"

namespace yub {
namespace service {

void SyncTListRequest::marshal(nbase::Pack& pack) const {
  pack.push_varint(static_cast<uint32_t>(teams.size()));
  for (const auto& team : teams) {
    uint64_t id = 0;
    // An id that is not a number goes out as 0 instead of being skipped, which keeps the count
    // true.
    if (!team.first.empty() && !nbase::StringToUint64(team.first, &id))
      id = 0;
    pack.push_uint64(id);
    pack.push_uint64(team.second);
  }
}

void SyncTListRequest::unmarshal(const nbase::Unpack& unpack) {
  uint32_t count = unpack.pop_varint();
  teams.clear();
  while (count-- > 0) {
    const std::string id = nbase::Uint64ToString(unpack.pop_uint64());
    teams[id] = unpack.pop_uint64();
  }
}

}  // namespace service
}  // namespace yub

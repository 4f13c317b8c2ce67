// Bodies of service 5 (sync).
#ifndef YUB_SERVICE_SERVICE_SYNC_SYNC_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_SYNC_SYNC_PROTOCOL_H_

#include <cstdint>

#include "core/core/property.h"
#include "extension/memory/packet.h"
#include "yub_service/service/sync/sync_service_interface.h"

namespace yub {
namespace service {

enum SyncCommand : uint8_t {
  kSyncCmdSyncAll = 1,
  kSyncCmdTeamMembers = 2,
  kSyncCmdSuperTeamMembers = 3,
};

// Command 1: every time tag the client holds, as a property bag.
struct SyncRequest : public nbase::Marshallable {
  void marshal(nbase::Pack& pack) const override { property.marshal(pack); }
  void unmarshal(const nbase::Unpack& unpack) override { property.unmarshal(unpack); }
  base::core::Property property;
};

// Commands 2 and 3: team ids (as numbers, in the map's text order) with
// their member-list time tags.
struct SyncTListRequest : public nbase::Marshallable {
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack& unpack) override;
  TeamSyncMap teams;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SYNC_SYNC_PROTOCOL_H_

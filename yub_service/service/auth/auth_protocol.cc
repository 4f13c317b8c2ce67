/*
 * Decodes the login answer and the notice about other clients, and codes the device id list used
 * for kicking in both directions. AuthService passes the decoded client lists through the filter
 * below before its callbacks see them.
 */
#include "yub_service/service/auth/auth_protocol.h"

#include "core/core/system_info.h"

namespace yub {
namespace service {
namespace {

// Appends without clearing, so a record is meant to be unmarshalled once, when fresh.
void PopProperties(const nbase::Unpack& unpack, std::list<base::core::Property>& out) {
  for (uint32_t count = unpack.pop_varint(); count > 0; --count) {
    base::core::Property property;
    property.unmarshal(unpack);
    out.push_back(std::move(property));
  }
}

}  // namespace

void LoginResponse::unmarshal(const nbase::Unpack& unpack) {
  property.unmarshal(unpack);
  PopProperties(unpack, other_clients);
}

void NotifyMultiSpotLoginResponse::unmarshal(const nbase::Unpack& unpack) {
  type = unpack.pop_uint8();
  PopProperties(unpack, clients);
}

void KickClientList::marshal(nbase::Pack& pack) const {
  pack.push_varint(static_cast<uint32_t>(device_ids.size()));
  for (const std::string& id : device_ids)
    pack.push_varstr(id);
}

void KickClientList::unmarshal(const nbase::Unpack& unpack) {
  for (uint32_t count = unpack.pop_varint(); count > 0; --count)
    device_ids.push_back(unpack.pop_varstr());
}

bool FilterMultiClientProperty(const std::list<base::core::Property>& clients,
                               std::list<base::core::Property>& out) {
  const std::string own = base::core::GetLoginDeviceIDEx();
  for (const base::core::Property& client : clients) {
    std::string device;
    // Tag 13 is where FillAuthPresProperty puts this device's id at login. With own id A, the
    // clients A, B and one without the tag leave B and the untagged one.
    if (client.get_string(13, device) && device == own)
      continue;
    out.push_back(client);
  }
  // True whether or not a record was dropped; out is appended to, not cleared.
  return true;
}

}  // namespace service
}  // namespace yub

/*
 * Writes handshake bodies into a pack: the base marshal has the subclass write its fields first,
 * because the ciphertext after them carries no mark of its start.
 */
#include "core/core/handshakeprotocol/handshake_request.h"

namespace base {
namespace core {

void EncrpytedContentReqeust::marshal(nbase::Pack& pack) const {
  on_marshal(pack);
  pack.push(content.data(), content.size());
}

void GetSessionKeyReqeust::on_marshal(nbase::Pack& pack) const { pack.push_uint32(key_version); }

void HandshakeReqeust::on_marshal(nbase::Pack& pack) const {
  Property bag;
  for (uint32_t tag = 0; tag < 8; ++tag)
    bag.put_int32(tag, values[tag]);
  bag.put_string(8, app_key);
  bag.marshal(pack);
}

void SymmetricKeyReqeust::marshal(nbase::Pack& pack) const {
  // The key goes into a copy, so props itself stays unchanged.
  Property bag = props;
  bag.put_string(0, key);
  bag.marshal(pack);
}

}  // namespace core
}  // namespace base

#ifndef CORE_CORE_HANDSHAKEPROTOCOL_HANDSHAKE_REQUEST_H_
#define CORE_CORE_HANDSHAKEPROTOCOL_HANDSHAKE_REQUEST_H_

#include <cstdint>
#include <string>

#include "core/core/property.h"
#include "extension/memory/packet.h"

namespace base {
namespace core {

// A handshake body: its own fields, then the public-key ciphertext running to
// the end of the frame (no length in front).
class EncrpytedContentReqeust : public nbase::Marshallable {
 public:
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}

  std::string content;

 protected:
  virtual void on_marshal(nbase::Pack& pack) const = 0;
};

// Old handshake (command 1): the key version, then the ciphertext.
class GetSessionKeyReqeust : public EncrpytedContentReqeust {
 public:
  uint32_t key_version = 0;

 protected:
  void on_marshal(nbase::Pack& pack) const override;
};

// New handshake (command 5): a property bag, then the ciphertext.
class HandshakeReqeust : public EncrpytedContentReqeust {
 public:
  int32_t values[8] = {};  // tags 0 to 7
  std::string app_key;     // tag 8

 protected:
  void on_marshal(nbase::Pack& pack) const override;
};

// The new handshake's plaintext head: a bag holding the link key under tag 0.
class SymmetricKeyReqeust : public nbase::Marshallable {
 public:
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}

  std::string key;
  Property props;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HANDSHAKEPROTOCOL_HANDSHAKE_REQUEST_H_

#ifndef CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ENCRYPT_ALGORITHM_H_
#define CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ENCRYPT_ALGORITHM_H_

#include <cstdint>

#include "zorvane_export.h"

namespace base {
namespace core {

// Symmetric link ciphers; 3 names none.
enum SymmetricEncryptAlgorithmIndex : int32_t {
  kSymmetricRC4 = 1,
  kSymmetricAES128 = 2,
  kSymmetricSM4 = 4,
};

// Public-key algorithms that carry the link key to the server.
enum ASymmetricEncryptAlgorithmIndex : int32_t {
  kASymmetricRSA = 1,
  kASymmetricSM2 = 2,
};

enum EncryptAlgorithmKind : int32_t {
  kEncryptAlgorithmSymmetric = 1,
  kEncryptAlgorithmASymmetric = 2,
};

// Common base of the link's algorithms, over the index type of its side.
template <typename IndexType>
class ZORVANE_EXPORT IEncryptAlgorithm {
 public:
  IEncryptAlgorithm(EncryptAlgorithmKind kind, IndexType index)
      : kind_(kind), index_(index) {}
  virtual ~IEncryptAlgorithm() = default;

  IEncryptAlgorithm(const IEncryptAlgorithm&) = delete;
  IEncryptAlgorithm& operator=(const IEncryptAlgorithm&) = delete;

  // Keys the algorithm; false leaves it unusable.
  [[nodiscard]] virtual bool Init() = 0;
  virtual bool Check() = 0;
  virtual bool Save() = 0;

  EncryptAlgorithmKind GetKind() const { return kind_; }
  IndexType GetIndex() const { return index_; }
  int32_t GetKeyVersion() const { return key_version_; }

 protected:
  void SetKeyVersion(int32_t version) { key_version_ = version; }

 private:
  const EncryptAlgorithmKind kind_;
  const IndexType index_;
  int32_t key_version_ = 0;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ENCRYPT_ALGORITHM_H_

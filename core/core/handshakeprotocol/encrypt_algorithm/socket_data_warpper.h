#ifndef CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_SOCKET_DATA_WARPPER_H_
#define CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_SOCKET_DATA_WARPPER_H_

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "extension/memory/varint.h"

namespace base {
namespace core {

// Puts enciphered frames onto the TCP byte stream and takes them off again.
// Lives on the link thread of one link socket, for one connection.
class ISocketDataWarpper {
 public:
  enum SocketDataWarpperType : int32_t {
    kSocketDataWarpperStream = 0,
    kSocketDataWarpperBlock = 1,
  };

  virtual ~ISocketDataWarpper() = default;

  // Feeds received ciphertext; true when a complete unit can be taken.
  virtual bool OnReceiveSymmetricData(const char* data, size_t size) = 0;
  // Takes the next complete unit; true when a further complete unit follows.
  virtual bool GetReceivedSymmetricPack(std::string& unit) = 0;
  // The bytes to write for one enciphered frame; returns their number
  // (0 when the ciphertext cannot be framed).
  size_t PackSendData(const std::string& cipher, std::string& out) {
    out.clear();
    return AppendSendData(std::string(cipher), out);
  }
  // Appends the bytes to write for one enciphered frame to `out`, taking the
  // ciphertext over (moved, not copied, where it is written as it is and
  // `out` is empty); returns their number, 0 when it cannot be framed.
  virtual size_t AppendSendData(std::string&& cipher, std::string& out) = 0;
  // True once the received stream could not be cut into units; the link must
  // then be closed, since no later byte can be trusted to start a unit.
  virtual bool HasFailed() const { return false; }

  // A stream wrapper for 0, a block wrapper for 1, empty otherwise.
  static std::shared_ptr<ISocketDataWarpper> CreateSocketDataWarpper(
      SocketDataWarpperType type);
};

// For the stream cipher: no framing, the ciphertext is the frame's length.
class SocketDataWarpper_Stream : public ISocketDataWarpper {
 public:
  bool OnReceiveSymmetricData(const char* data, size_t size) override;
  bool GetReceivedSymmetricPack(std::string& unit) override;
  size_t AppendSendData(std::string&& cipher, std::string& out) override;

 private:
  std::string received_;
};

// For the block ciphers: each unit is a varint ciphertext length (at most 4
// bytes on receipt) followed by the ciphertext.
class SocketDataWarpper_Block : public ISocketDataWarpper {
 public:
  // Largest varint that fits in the 4 prefix bytes a receiver accepts.
  static constexpr uint32_t kMaxUnitLength = nbase::kVarintMaxValue;

  struct ReceiveDataItem {
    // -1 while the length prefix has not been read completely.
    int32_t expected_length = -1;
    std::string data;
    // Prefix bytes held while a read ended inside the prefix.
    std::string prefix;

    bool IsComplete() const {
      return expected_length >= 0 &&
             data.size() == static_cast<size_t>(expected_length);
    }
    // Takes what the item still lacks from [data, data + n); *next points at
    // the first byte not taken. Throws nbase::NException on a prefix longer
    // than 4 bytes, taking nothing.
    bool ReceiveData(const char* input, size_t n, const char** next);
  };

  SocketDataWarpper_Block();

  bool OnReceiveSymmetricData(const char* data, size_t size) override;
  bool GetReceivedSymmetricPack(std::string& unit) override;
  size_t AppendSendData(std::string&& cipher, std::string& out) override;
  bool HasFailed() const override { return failed_; }

 private:
  std::list<ReceiveDataItem> items_;
  bool failed_ = false;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_SOCKET_DATA_WARPPER_H_

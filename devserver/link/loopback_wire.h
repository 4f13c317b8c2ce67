#ifndef DEVSERVER_LINK_LOOPBACK_WIRE_H_
#define DEVSERVER_LINK_LOOPBACK_WIRE_H_

// The little-endian marshalling the test messaging server reads and writes:
// fixed-width integers, 7-bit varints, varint-prefixed strings and property
// bags (varint count, then tag and value pairs in ascending tag order).
// Written apart from the client's codec so that a shared bug cannot hide.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace testing_support {

// Reads from a byte string; throws std::runtime_error on short input.
struct WireReader {
  const std::string& data;
  size_t at = 0;
  explicit WireReader(const std::string& d, size_t start = 0) : data(d), at(start) {}
  void Need(size_t n);
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  uint32_t Varint();
  std::string Bytes(size_t n);
  std::string VarStr();
  std::string Rest();
  bool AtEnd() const { return at >= data.size(); }
};

void PutVarint(std::string* out, uint32_t v);
void PutU16(std::string* out, uint16_t v);
void PutU32(std::string* out, uint32_t v);
void PutU64(std::string* out, uint64_t v);
void PutVarStr(std::string* out, const std::string& text);

// A property bag: numbers travel as decimal text.
using WireBag = std::map<uint32_t, std::string>;
WireBag ReadBag(WireReader& reader);
std::string WriteBag(const WireBag& bag);
// A bag's value of `tag`, empty when the bag has none.
std::string BagTag(const WireBag& bag, uint32_t tag);

// Milliseconds since the epoch: the servers' message times and time tags.
uint64_t NowMs();

}  // namespace testing_support

#endif  // DEVSERVER_LINK_LOOPBACK_WIRE_H_

/*
 * Decodes and encodes little-endian integers, base-128 varints, length-prefixed strings and tagged
 * bags. Reads advance one shared cursor, so calls must follow the order in which the fields were
 * written; a fixed-size or length-prefixed read that runs short throws std::runtime_error. Writers
 * append to the caller's string.
 */
#include "devserver/link/loopback_wire.h"

#include <chrono>
#include <stdexcept>

namespace testing_support {

void WireReader::Need(size_t n) {
  // The first test keeps the unsigned subtraction from wrapping when the cursor is past the end;
  // comparing n with what remains avoids overflow in at + n.
  if (data.size() < at || data.size() - at < n)
    throw std::runtime_error("short input");
}

uint8_t WireReader::U8() {
  Need(1);
  return static_cast<uint8_t>(data[at++]);
}

uint16_t WireReader::U16() {
  uint16_t v = U8();
  v |= static_cast<uint16_t>(U8() << 8);
  return v;
}

uint32_t WireReader::U32() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(U8()) << (8 * i);
  return v;
}

uint64_t WireReader::U64() {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i)
    v |= static_cast<uint64_t>(U8()) << (8 * i);
  return v;
}

uint32_t WireReader::Varint() {
  uint32_t v = 0;
  // Seven bits per byte, lowest group first: AC 02 gives 0x2c + (2 << 7) = 300. A fifth byte with
  // its top bit still set leads to the throw.
  for (int shift = 0; shift < 35; shift += 7) {
    const uint8_t b = U8();
    v |= static_cast<uint32_t>(b & 0x7f) << shift;
    if (!(b & 0x80))
      return v;
  }
  throw std::runtime_error("varint too long");
}

std::string WireReader::Bytes(size_t n) {
  Need(n);
  std::string s = data.substr(at, n);
  at += n;
  return s;
}

std::string WireReader::VarStr() { return Bytes(Varint()); }

std::string WireReader::Rest() {
  std::string s = at < data.size() ? data.substr(at) : std::string();
  at = data.size();
  return s;
}

void PutVarint(std::string* out, uint32_t v) {
  // The body runs before the test, so 0 still yields one byte.
  do {
    uint8_t b = v & 0x7f;
    v >>= 7;
    if (v)
      b |= 0x80;
    out->push_back(static_cast<char>(b));
  } while (v);
}

void PutU16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v & 0xff));
  out->push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void PutU64(std::string* out, uint64_t v) {
  for (int i = 0; i < 8; ++i)
    out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void PutVarStr(std::string* out, const std::string& text) {
  PutVarint(out, static_cast<uint32_t>(text.size()));
  *out += text;
}

WireBag ReadBag(WireReader& reader) {
  WireBag bag;
  uint32_t count = reader.Varint();
  // A count larger than the input can fill ends in the reader's throw; a repeated tag keeps its
  // last value.
  while (count-- > 0) {
    const uint32_t tag = reader.Varint();
    bag[tag] = reader.VarStr();
  }
  return bag;
}

std::string WriteBag(const WireBag& bag) {
  std::string out;
  PutVarint(&out, static_cast<uint32_t>(bag.size()));
  for (const auto& entry : bag) {
    PutVarint(&out, entry.first);
    PutVarStr(&out, entry.second);
  }
  return out;
}

std::string BagTag(const WireBag& bag, uint32_t tag) {
  auto it = bag.find(tag);
  // Callers cannot tell an absent tag from one with an empty value.
  return it == bag.end() ? std::string() : it->second;
}

// Wall-clock time can step backwards when the system clock is adjusted, so differences are not
// dependable durations.
uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace testing_support

/*
 * Pins the byte format and the failure behaviour of a packing buffer, its writer and its reader.
 * Pack appends to a PackBuffer, and Unpack walks the finished bytes with a cursor that the pop
 * calls move forward. Expected bytes are spelled out, so an error made alike in writing and
 * reading can't cancel out. Failure cases also check what is left behind: a refused write leaves
 * the buffer as it was, while a refused read may already have consumed part of its input.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/core/property.h"
#include "extension/memory/packet.h"

namespace {

using nbase::NException;
using nbase::Pack;
using nbase::PackBuffer;
using nbase::Unpack;

// Takes ints because values above 127 would be a narrowing error in a braced list of signed chars.
// Embedded zeros are kept, which a plain string literal would cut off.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

// Copies by size and not up to a terminator, as packed data may contain zero bytes.
std::string Packed(const PackBuffer& buffer) {
  return std::string(buffer.data(), buffer.size());
}

struct VarintCase {
  uint32_t value;
  std::string bytes;
};

// One case either side of every length boundary.
const VarintCase kVarints[] = {
    {0, Bytes({0x00})},
    {127, Bytes({0x7F})},
    {128, Bytes({0x80, 0x01})},
    {300, Bytes({0xAC, 0x02})},
    {16383, Bytes({0xFF, 0x7F})},
    {16384, Bytes({0x80, 0x80, 0x01})},
    {2097151, Bytes({0xFF, 0xFF, 0x7F})},
    {2097152, Bytes({0x80, 0x80, 0x80, 0x01})},
    {268435455, Bytes({0xFF, 0xFF, 0xFF, 0x7F})},
};

TEST(Pack, VarintGoldenBytesBothWays) {
  // Each byte carries seven bits, lowest group first, and a set high bit announces another byte.
  // For 300 = 2 * 128 + 44 the first byte is 44 + 128 = 0xAC and the second is 0x02.
  for (const VarintCase& c : kVarints) {
    PackBuffer buffer;
    Pack(buffer).push_varint(c.value);
    EXPECT_EQ(Packed(buffer), c.bytes) << c.value;
    Unpack unpack(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(unpack.pop_varint(), c.value);
    EXPECT_TRUE(unpack.empty());
  }
}

TEST(Pack, VarintAboveFourBytesIsRefusedBothWays) {
  // A value needing a fifth byte is refused and leaves the buffer unchanged.
  PackBuffer buffer;
  try {
    // Four groups of seven bits hold at most 2^28 - 1 = 268435455, and this is the next value up.
    Pack(buffer).push_varint(268435456);
    FAIL() << "no exception";
  } catch (const NException& e) {
    // The code here is 1, unlike the 5005 of the reads that run short; callers may tell the two
    // apart.
    EXPECT_EQ(e.code(), 1u);
  }
  EXPECT_EQ(buffer.size(), 0u);
  // A fourth byte that still announces a fifth is refused on reading.
  const std::string five = Bytes({0x80, 0x80, 0x80, 0x80, 0x01});
  Unpack unpack(five.data(), five.size());
  try {
    unpack.pop_varint();
    FAIL() << "no exception";
  } catch (const NException& e) {
    EXPECT_EQ(e.code(), 1u);
    EXPECT_STREQ(e.what(), "Variable length quantity is too long");
  }
  // The four bytes taken before the failure stay consumed.
  EXPECT_EQ(unpack.size(), 1u);
}

TEST(Pack, FixedWidthIntegersAreLittleEndian) {
  PackBuffer buffer;
  Pack pack(buffer);
  // The push calls chain. The digits are chosen so that the lowest byte of each value follows the
  // highest of the one before: 0x0302 goes out as 02 03, and the whole reads 1 to 15.
  pack.push_uint8(0x01).push_uint16(0x0302).push_uint32(0x07060504).push_uint64(0x0F0E0D0C0B0A0908ull);
  EXPECT_EQ(Packed(buffer), Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  Unpack unpack(buffer.data(), buffer.size());
  EXPECT_EQ(unpack.pop_uint8(), 0x01);
  EXPECT_EQ(unpack.pop_uint16(), 0x0302);
  EXPECT_EQ(unpack.pop_uint32(), 0x07060504u);
  EXPECT_EQ(unpack.pop_uint64(), 0x0F0E0D0C0B0A0908ull);
  EXPECT_TRUE(unpack.empty());
}

TEST(Pack, VarstrAndDecimalUint64) {
  PackBuffer buffer;
  Pack pack(buffer);
  const std::string binary("a\0b", 3);
  pack.push_varstr(binary.data(), binary.size());
  // Decimal text goes out as a fixed eight-byte integer with no length in front. Empty text gives
  // 0, the largest 64-bit value gives eight FF bytes, and "12x" stops at the first non-digit and
  // gives 12.
  pack.push_varstr_as_uint64("");
  pack.push_varstr_as_uint64("18446744073709551615");
  pack.push_varstr_as_uint64("12x");
  std::string want = Bytes({0x03}) + binary + std::string(8, '\0') + std::string(8, '\xFF') +
                     Bytes({12, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Packed(buffer), want);
  Unpack unpack(buffer.data(), buffer.size());
  // The length prefix carries the string past its embedded zero.
  EXPECT_EQ(unpack.pop_varstr(), binary);
}

TEST(Pack, PackOutputStartsAtItsOffset) {
  PackBuffer buffer;
  // Bytes already in the buffer belong to someone else: the Pack records offset 2 when it is
  // built, and its data and size cover only what follows.
  buffer.append("xy", 2);
  Pack pack(buffer);
  pack.push_uint8(7);
  EXPECT_EQ(pack.offset(), 2u);
  EXPECT_EQ(std::string(pack.data(), pack.size()), Bytes({7}));
}

// One read that must fail for lack of bytes, with the exact message and code and the number of
// bytes that must still be unread afterwards.
struct ShortReadCase {
  const char* what;
  std::function<void(const Unpack&)> read;
  size_t available;       // bytes offered (fewer than needed)
  const char* message;
  uint32_t code;
  size_t left_after;      // bytes left unread after the failure
};

TEST(Pack, ShortReadsThrowAndKeepTheCursor) {
  // The first three bytes have their high bit set, so a varint given just these three still wants
  // a fourth and fails inside pop_uint8. That is why its message names the one-byte read; bool
  // shares that read too.
  const std::string data = Bytes({0x81, 0x82, 0x83, 0x05, 0x61, 0x62, 0x63, 0x64});
  const ShortReadCase cases[] = {
      {"uint8", [](const Unpack& u) { u.pop_uint8(); }, 0, "pop_uint8: not enough data", 5005, 0},
      {"bool", [](const Unpack& u) { u.pop_bool(); }, 0, "pop_uint8: not enough data", 5005, 0},
      {"uint16", [](const Unpack& u) { u.pop_uint16(); }, 1, "pop_uint16: not enough data", 5005, 1},
      {"uint32", [](const Unpack& u) { u.pop_uint32(); }, 3, "pop_uint32: not enough data", 5005, 3},
      {"uint64", [](const Unpack& u) { u.pop_uint64(); }, 7, "pop_uint64: not enough data", 5005, 7},
      {"fetch", [](const Unpack& u) { u.pop_fetch_ptr(5); }, 4, "pop_fetch_ptr: not enough data", 5005, 4},
      // Varint bytes taken before running out stay consumed.
      {"varint", [](const Unpack& u) { u.pop_varint(); }, 3, "pop_uint8: not enough data", 5005, 0},
  };
  for (const ShortReadCase& c : cases) {
    // Only the first bytes of the data are offered, as many as the case says.
    Unpack unpack(data.data(), c.available);
    try {
      c.read(unpack);
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const NException& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
      EXPECT_EQ(e.code(), c.code) << c.what;
    }
    EXPECT_EQ(unpack.size(), c.left_after) << c.what;
    // The cursor must match the count: available minus left over gives the bytes consumed, 0 for
    // the fixed-width reads and 3 for the varint.
    EXPECT_EQ(unpack.data(), data.data() + (c.available - c.left_after)) << c.what;
  }
}

TEST(Pack, VarstrShortOfBytesKeepsItsLengthConsumed) {
  // Length 5, only four bytes follow.
  const std::string data = Bytes({0x05, 0x61, 0x62, 0x63, 0x64});
  Unpack unpack(data.data(), data.size());
  EXPECT_THROW(unpack.pop_varstr(), NException);
  // The length byte was read before the shortage was noticed and isn't given back, so four of the
  // five bytes remain.
  EXPECT_EQ(unpack.size(), 4u);
}

TEST(Pack, BufferGrowsInWholeBlocks) {
  PackBuffer buffer;
  EXPECT_EQ(buffer.blocks(), 0u);
  std::string chunk(40000, 'z');
  // 40000 bytes take two blocks, so storage grows by whole blocks while size() still reports the
  // exact length.
  buffer.append(chunk.data(), chunk.size());
  EXPECT_EQ(buffer.blocks(), 2u);
  // Bytes added by a resize are zeroed, as the next check shows for the first of them.
  buffer.resize(buffer.size() + 2);
  EXPECT_EQ(buffer.data()[40000], 0);
  // Covers offsets 39999 to 40001, ending exactly at the size of 40002, so the overwrite doesn't
  // grow the buffer.
  buffer.replace(39999, "abc", 3);
  EXPECT_EQ(buffer.size(), 40002u);
  EXPECT_EQ(std::string(buffer.data() + 39999, 3), "abc");
  PackBuffer empty;
  // Reserving allocates storage but leaves the size at 0.
  empty.reserve(10);
  EXPECT_EQ(empty.blocks(), 1u);
  EXPECT_EQ(empty.size(), 0u);
}

TEST(Pack, MovedBufferTakesTheStorageOver) {
  PackBuffer buffer;
  buffer.append("frame", 5);
  // Kept so the moves can be checked by address: equal text alone would also pass for a copy.
  const char* storage = buffer.data();
  PackBuffer moved(std::move(buffer));
  EXPECT_EQ(moved.data(), storage) << "moved, not copied";
  EXPECT_EQ(Packed(moved), "frame");
  EXPECT_EQ(buffer.size(), 0u);  // NOLINT: a moved-from buffer is empty and usable
  EXPECT_EQ(buffer.blocks(), 0u);
  buffer.append("again", 5);
  EXPECT_EQ(Packed(buffer), "again");

  PackBuffer assigned;
  assigned.append("old", 3);
  // Assignment drops the target's "old" contents and takes over the same storage once more.
  assigned = std::move(moved);
  EXPECT_EQ(assigned.data(), storage);
  EXPECT_EQ(Packed(assigned), "frame");
  EXPECT_EQ(moved.size(), 0u);  // NOLINT
}

TEST(Pack, OverflowThrowsAndLeavesTheBufferUnchanged) {
  PackBuffer buffer;
  buffer.append("ab", 2);
  // The largest size allowed; the calls below each ask for one byte more. The replace does so by
  // starting at the limit with a length of 1.
  const size_t too_big = PackBuffer::kMaxBlocks * PackBuffer::kBlockSize;
  try {
    buffer.resize(too_big + 1);
    FAIL() << "no exception";
  } catch (const NException& e) {
    EXPECT_STREQ(e.what(), "resize buffer overflow");
    EXPECT_EQ(e.code(), 5005u);
  }
  EXPECT_THROW(buffer.reserve(too_big + 1), NException);
  EXPECT_THROW(buffer.replace(too_big, "x", 1), NException);
  EXPECT_EQ(Packed(buffer), "ab");

  Pack pack(buffer);
  try {
    // The source has just one byte but claims 2^31, so the size must be refused before anything is
    // read from it. The length prefix may not be written either, or the buffer would no longer be
    // "ab".
    pack.push_varstr("x", size_t{1} << 31);
    FAIL() << "no exception";
  } catch (const NException& e) {
    EXPECT_STREQ(e.what(), "push_varstr: varstr too big");
  }
  EXPECT_EQ(Packed(buffer), "ab");
}

}  // namespace

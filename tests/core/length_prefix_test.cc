// Every reader and writer of the 7-bit length prefix against one table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/core/handshakeprotocol/encrypt_algorithm/socket_data_warpper.h"
#include "core/core/link_frame.h"
#include "core/core/link_frame_cutter.h"
#include "core/core/link_packer.h"
#include "extension/memory/packet.h"
#include "extension/memory/varint.h"

namespace base {
namespace core {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

struct Golden {
  uint32_t value;
  std::string bytes;
};

// One row either side of every length boundary, up to the largest value.
const Golden kGolden[] = {
    {0, Bytes({0x00})},
    {5, Bytes({0x05})},
    {127, Bytes({0x7F})},
    {128, Bytes({0x80, 0x01})},
    {300, Bytes({0xAC, 0x02})},
    {16383, Bytes({0xFF, 0x7F})},
    {16384, Bytes({0x80, 0x80, 0x01})},
    {2097151, Bytes({0xFF, 0xFF, 0x7F})},
    {2097152, Bytes({0x80, 0x80, 0x80, 0x01})},
    {268435455, Bytes({0xFF, 0xFF, 0xFF, 0x7F})},
};

// Prefixes no reader may accept: a fourth byte that announces a fifth.
const std::string kMalformed[] = {
    Bytes({0x80, 0x80, 0x80, 0x80, 0x01}),
    Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
};

// Frames and units are only built for rows small enough to hold in memory.
constexpr uint32_t kLargestBuilt = 2097152;

TEST(LengthPrefix, CodecMatchesTheTable) {
  for (const Golden& g : kGolden) {
    SCOPED_TRACE(g.value);
    char out[nbase::kVarintMaxBytes];
    const size_t n = nbase::EncodeVarint(g.value, out);
    EXPECT_EQ(std::string(out, n), g.bytes);
    const nbase::VarintRead read = nbase::DecodeVarint(g.bytes.data(), g.bytes.size());
    EXPECT_EQ(read.status, nbase::VarintRead::kComplete);
    EXPECT_EQ(read.value, g.value);
    EXPECT_EQ(read.length, g.bytes.size());
    // Every proper beginning of the prefix asks for more.
    for (size_t cut = 0; cut < g.bytes.size(); ++cut)
      EXPECT_EQ(nbase::DecodeVarint(g.bytes.data(), cut).status, nbase::VarintRead::kNeedMore);
  }
  char out[nbase::kVarintMaxBytes];
  EXPECT_EQ(nbase::EncodeVarint(nbase::kVarintMaxValue + 1, out), 0u);
  for (const std::string& bad : kMalformed) {
    const nbase::VarintRead read = nbase::DecodeVarint(bad.data(), bad.size());
    EXPECT_EQ(read.status, nbase::VarintRead::kMalformed);
    EXPECT_EQ(read.length, 4u);
  }
}

TEST(LengthPrefix, PackAndPackerWriteTheTable) {
  for (const Golden& g : kGolden) {
    SCOPED_TRACE(g.value);
    nbase::PackBuffer buffer;
    nbase::Pack(buffer).push_varint(g.value);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), g.bytes);
    std::vector<uint8_t> vt;
    LinkPacker::length_to_vt(g.value, vt);
    // The packer's prefix of an empty frame is empty: a frame is never 0 bytes long.
    EXPECT_EQ(std::string(vt.begin(), vt.end()), g.value == 0 ? std::string() : g.bytes);
  }
  nbase::PackBuffer buffer;
  EXPECT_THROW(nbase::Pack(buffer).push_varint(nbase::kVarintMaxValue + 1), nbase::NException);
  std::vector<uint8_t> vt;
  LinkPacker::length_to_vt(nbase::kVarintMaxValue + 1, vt);
  EXPECT_TRUE(vt.empty());
}

TEST(LengthPrefix, EveryReaderTakesTheTableAndRefusesAFifthByte) {
  const std::string header = Bytes({0x07, 0x09, 0x02, 0x00, 0x00});
  for (const Golden& g : kGolden) {
    SCOPED_TRACE(g.value);
    nbase::Unpack unpack(g.bytes.data(), g.bytes.size());
    EXPECT_EQ(unpack.pop_varint(), g.value);

    // The frame reader skips exactly the prefix.
    const std::string frame_bytes = g.bytes + header;
    LinkFrame frame;
    nbase::Unpack frame_unpack(frame_bytes.data(), frame_bytes.size());
    frame.unmarshal(frame_unpack);
    EXPECT_EQ(frame.sid, 7);
    EXPECT_EQ(frame.ser, 2);

    if (g.value > kLargestBuilt)
      continue;
    const std::string payload(g.value, 'p');
    // The block wrapper writes and reads the same prefix.
    SocketDataWarpper_Block block;
    std::string wrapped;
    block.PackSendData(payload, wrapped);
    EXPECT_EQ(wrapped, g.bytes + payload);
    EXPECT_TRUE(block.OnReceiveSymmetricData(wrapped.data(), wrapped.size()) || g.value == 0);
    std::string unit;
    block.GetReceivedSymmetricPack(unit);
    EXPECT_EQ(unit.size(), payload.size());

    // The link's frame cutter hands out prefix and frame whole.
    if (g.value < 5)
      continue;
    LinkFrameCutter cutter(nbase::kVarintMaxValue);
    cutter.Append(wrapped.data(), wrapped.size());
    std::vector<size_t> sizes;
    EXPECT_TRUE(cutter.Cut([&](const char*, size_t size) {
      sizes.push_back(size);
      return true;
    }));
    EXPECT_EQ(sizes, std::vector<size_t>{wrapped.size()});
  }

  for (const std::string& bad : kMalformed) {
    const std::string bytes = bad + header;
    nbase::Unpack unpack(bytes.data(), bytes.size());
    EXPECT_THROW(unpack.pop_varint(), nbase::NException);
    LinkFrame frame;
    nbase::Unpack frame_unpack(bytes.data(), bytes.size());
    EXPECT_THROW(frame.unmarshal(frame_unpack), nbase::NException);
    SocketDataWarpper_Block block;
    EXPECT_FALSE(block.OnReceiveSymmetricData(bytes.data(), bytes.size()));
    LinkFrameCutter cutter(nbase::kVarintMaxValue);
    cutter.Append(bytes.data(), bytes.size());
    int frames = 0;
    EXPECT_FALSE(cutter.Cut([&](const char*, size_t) { return ++frames, true; }));
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(cutter.size(), 0u);
  }
}

}  // namespace
}  // namespace core
}  // namespace base

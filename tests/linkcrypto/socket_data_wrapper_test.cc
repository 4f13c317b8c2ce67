/*
 * Checks how ciphertext is framed on a byte stream and recovered from reads cut at arbitrary
 * places. The block kind puts a length prefix before each unit, while the stream kind passes bytes
 * through without boundaries. On the receiving side OnReceiveSymmetricData answers whether
 * something can be taken, and GetReceivedSymmetricPack hands it out and answers whether more is
 * waiting. PackUnit builds the wire bytes and Feed runs that receive loop for the table-driven
 * cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core/handshakeprotocol/encrypt_algorithm/socket_data_warpper.h"

namespace base {
namespace core {
namespace {

// Takes ints so that a value such as 0x80 can stand in the braces without a narrowing error where
// char is signed.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

// Bytes count up from the seed and wrap after 256, so units made with different seeds differ from
// their first byte.
std::string Filler(size_t size, char seed) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>(seed + i);
  return text;
}

// Each call uses a new block object, so no receive or send state passes between units. The
// returned count must match what was written to the empty string.
std::string PackUnit(const std::string& cipher) {
  SocketDataWarpper_Block block;
  std::string out;
  const size_t written = block.PackSendData(cipher, out);
  EXPECT_EQ(written, out.size());
  return out;
}

// Feeds the reads in order; returns what each feed answered and every unit
// taken in the order the receiver is meant to take them.
struct Fed {
  std::vector<bool> answers;
  std::vector<std::string> units;
};

Fed Feed(ISocketDataWarpper& warpper, const std::vector<std::string>& reads) {
  Fed fed;
  for (const std::string& read : reads) {
    bool ready = warpper.OnReceiveSymmetricData(read.data(), read.size());
    fed.answers.push_back(ready);
    // The answer of GetReceivedSymmetricPack concerns the next unit, not the one just filled in,
    // so the unit is stored even when the answer is false.
    while (ready) {
      std::string unit;
      ready = warpper.GetReceivedSymmetricPack(unit);
      fed.units.push_back(unit);
    }
  }
  return fed;
}

TEST(SocketDataWrapper, FactoryKnowsTwoTypes) {
  EXPECT_NE(nullptr, ISocketDataWarpper::CreateSocketDataWarpper(
                         ISocketDataWarpper::kSocketDataWarpperStream));
  EXPECT_NE(nullptr, ISocketDataWarpper::CreateSocketDataWarpper(
                         ISocketDataWarpper::kSocketDataWarpperBlock));
  EXPECT_EQ(nullptr, ISocketDataWarpper::CreateSocketDataWarpper(
                         static_cast<ISocketDataWarpper::SocketDataWarpperType>(2)));
}

TEST(SocketDataWrapper, BlockUnitPrefixes) {
  // The prefix carries seven bits a byte, lowest first, with the top bit set while more follow.
  // 112 fits in one byte as 70; 128 has zero low bits and then 1, giving 80 01; 16384 is 1 shifted
  // by 14, giving 80 80 01.
  struct Row {
    size_t size;
    std::string prefix;
  } rows[] = {
      {16, Bytes({0x10})},
      {32, Bytes({0x20})},
      {112, Bytes({0x70})},
      {128, Bytes({0x80, 0x01})},
      {16384, Bytes({0x80, 0x80, 0x01})},
  };
  for (const Row& row : rows) {
    const std::string cipher = Filler(row.size, 'a');
    EXPECT_EQ(row.prefix + cipher, PackUnit(cipher)) << row.size;
  }
}

TEST(SocketDataWrapper, BlockUnitsAcrossReads) {
  const std::string one = Filler(32, 'a'), two = Filler(128, 'k');
  // u1 is 33 bytes, one of them prefix, and u2 is 130 bytes, two of them prefix, so cutting u2
  // after its first byte splits the prefix itself.
  const std::string u1 = PackUnit(one), u2 = PackUnit(two);
  struct Row {
    const char* name;
    std::vector<std::string> reads;
    std::vector<bool> answers;
    std::vector<std::string> units;
  } rows[] = {
      {"two units in one read", {u1 + u2}, {true}, {one, two}},
      {"one unit over three reads",
       {u1.substr(0, 5), u1.substr(5, 10), u1.substr(15)},
       {false, false, true},
       {one}},
      {"two-byte prefix split after its first byte",
       {u2.substr(0, 1), u2.substr(1, 40), u2.substr(41)},
       {false, false, true},
       {two}},
      {"unit ends where the next prefix begins",
       {u1 + u2.substr(0, 1), u2.substr(1)},
       {true, true},
       {one, two}},
      {"byte by byte", {}, {}, {one}},
  };
  // Fills the last row, whose reads depend on the length of u1: 33 one-byte reads, where the last
  // alone answers true. The index 4 ties this loop to the row's place in the table.
  for (int i = 0; i < static_cast<int>(u1.size()); ++i) {
    rows[4].reads.push_back(u1.substr(i, 1));
    rows[4].answers.push_back(i + 1 == static_cast<int>(u1.size()));
  }
  for (const Row& row : rows) {
    SocketDataWarpper_Block block;
    const Fed fed = Feed(block, row.reads);
    EXPECT_EQ(row.answers, fed.answers) << row.name;
    EXPECT_EQ(row.units, fed.units) << row.name;
    EXPECT_FALSE(block.HasFailed()) << row.name;
  }
}

TEST(SocketDataWrapper, TwoUnitsInOneReadAreTakenInOrder) {
  const std::string one = Filler(16, 'a'), two = Filler(48, 'q');
  SocketDataWarpper_Block block;
  const std::string read = PackUnit(one) + PackUnit(two);
  ASSERT_TRUE(block.OnReceiveSymmetricData(read.data(), read.size()));
  std::string unit;
  EXPECT_TRUE(block.GetReceivedSymmetricPack(unit));
  EXPECT_EQ(one, unit);
  // False here still comes with a unit: it says that nothing is left after this one. A further
  // take gives an empty string.
  EXPECT_FALSE(block.GetReceivedSymmetricPack(unit));
  EXPECT_EQ(two, unit);
  EXPECT_FALSE(block.GetReceivedSymmetricPack(unit));
  EXPECT_EQ("", unit);
}

TEST(SocketDataWrapper, MalformedPrefixFailsTheStream) {
  SocketDataWarpper_Block block;
  const std::string good = PackUnit(Filler(16, 'z'));
  // Four continuation bytes in a row are already more than the receiver accepts, although the same
  // arithmetic would give 1 shifted by 28.
  const std::string bad = Bytes({0x80, 0x80, 0x80, 0x80, 0x01}) + Filler(20, 'b');
  EXPECT_FALSE(block.OnReceiveSymmetricData(bad.data(), bad.size()));
  EXPECT_TRUE(block.HasFailed());
  // The preset text shows that a refused take clears the string instead of leaving old content.
  std::string unit = "stale";
  EXPECT_FALSE(block.GetReceivedSymmetricPack(unit));
  EXPECT_EQ("", unit);
  // Nothing later is handed out either: the unit boundaries are lost.
  EXPECT_FALSE(block.OnReceiveSymmetricData(good.data(), good.size()));
  EXPECT_FALSE(block.GetReceivedSymmetricPack(unit));
  EXPECT_EQ("", unit);
}

TEST(SocketDataWrapper, MalformedPrefixSplitAcrossReads) {
  SocketDataWarpper_Block block;
  // 80 80 is also how the prefix of 16384 begins, so the receiver cannot fail yet and has to
  // remember these bytes until the next read.
  const std::string first = Bytes({0x80, 0x80});
  const std::string second = Bytes({0x80, 0x80, 0x01});
  EXPECT_FALSE(block.OnReceiveSymmetricData(first.data(), first.size()));
  EXPECT_FALSE(block.HasFailed());
  EXPECT_FALSE(block.OnReceiveSymmetricData(second.data(), second.size()));
  EXPECT_TRUE(block.HasFailed());
}

// Frames sealed one after another go behind the bytes still to write; a
// stream's ciphertext sealed into an empty buffer becomes it without a copy.
TEST(SocketDataWrapper, SendDataIsAppendedBehindWhatWaits) {
  SocketDataWarpper_Stream stream;
  std::string out;
  // 1000 characters are too many for a string's inline buffer, so a move hands over the heap
  // storage and the address can be compared. The pointer is taken before the move for that reason.
  std::string cipher(1000, 'c');
  const char* storage = cipher.data();
  EXPECT_EQ(1000u, stream.AppendSendData(std::move(cipher), out));
  EXPECT_EQ(out.data(), storage);
  EXPECT_EQ(2u, stream.AppendSendData("de", out));
  EXPECT_EQ(std::string(1000, 'c') + "de", out);

  SocketDataWarpper_Block block;
  std::string units = "waiting";
  const std::string first = Filler(16, 'a');
  const std::string second = Filler(200, 'b');
  // The result counts what this call added, not the whole buffer: 16 plus a one-byte prefix is 17,
  // and 200 plus a two-byte prefix is 202.
  EXPECT_EQ(17u, block.AppendSendData(std::string(first), units));
  EXPECT_EQ(202u, block.AppendSendData(std::string(second), units));
  EXPECT_EQ("waiting" + PackUnit(first) + PackUnit(second), units);
}

TEST(SocketDataWrapper, StreamHandsOutEverythingAndAnswersFalse) {
  SocketDataWarpper_Stream stream;
  std::string out;
  EXPECT_EQ(3u, stream.PackSendData("xyz", out));
  EXPECT_EQ("xyz", out);
  EXPECT_TRUE(stream.OnReceiveSymmetricData("abc", 3));
  EXPECT_TRUE(stream.OnReceiveSymmetricData("de", 2));
  std::string unit;
  // Both reads come out joined, since a stream has no units, and one take empties it, so the
  // answer is false at once.
  EXPECT_FALSE(stream.GetReceivedSymmetricPack(unit));
  EXPECT_EQ("abcde", unit);
  EXPECT_FALSE(stream.GetReceivedSymmetricPack(unit));
  EXPECT_EQ("", unit);
  EXPECT_FALSE(stream.HasFailed());
}

}  // namespace
}  // namespace core
}  // namespace base

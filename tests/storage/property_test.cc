/*
 * Checks a map from numeric tags to strings: its wire form, how reading merges into existing
 * contents, and its typed accessors. Values are kept as text whatever type they were stored with,
 * and numbers are converted on the way in and out. Helpers marshal through a Pack and unmarshal
 * through an Unpack, so bytes can be compared directly.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "core/core/property.h"
#include "extension/memory/packet.h"

namespace {

using base::core::Property;

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

std::string Marshal(const Property& p) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  p.marshal(pack);
  return std::string(buffer.data(), buffer.size());
}

// Reads into the given object without clearing it first, which the merge test relies on.
void Unmarshal(const std::string& bytes, Property& p) {
  nbase::Unpack unpack(bytes.data(), bytes.size());
  p.unmarshal(unpack);
}

Property Bag(std::initializer_list<std::pair<const uint32_t, std::string>> entries) {
  return Property(Property::PropertyMap(entries));
}

// The form is a count, then for each entry the tag as a varint, the length and the bytes. {300,
// ""} becomes 01, AC 02, 00. The last case enters its tags in reverse and expects the same bytes
// as the second, since output is sorted by tag.
TEST(Property, GoldenWireForms) {
  struct Case {
    Property bag;
    std::string bytes;
  } cases[] = {
      {Bag({}), Bytes({0x00})},
      {Bag({{1, "a"}, {7, "200"}}), Bytes({0x02, 0x01, 0x01, 0x61, 0x07, 0x03, 0x32, 0x30, 0x30})},
      {Bag({{300, ""}}), Bytes({0x01, 0xAC, 0x02, 0x00})},
      {Bag({{7, "200"}, {1, "a"}}), Bytes({0x02, 0x01, 0x01, 0x61, 0x07, 0x03, 0x32, 0x30, 0x30})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Marshal(c.bag), c.bytes);
    Property back;
    Unmarshal(c.bytes, back);
    EXPECT_EQ(back, c.bag);
  }
}

TEST(Property, UnmarshalMergesAndLastDuplicateWins) {
  Property fresh;
  // Two entries share tag 5, first "A" and then "B"; entries are applied in order, so the later
  // one stays.
  Unmarshal(Bytes({0x02, 0x05, 0x01, 0x41, 0x05, 0x01, 0x42}), fresh);
  EXPECT_EQ(fresh, Bag({{5, "B"}}));

  Property filled = Bag({{1, "x"}, {2, "y"}});
  // Tag 2 is overwritten and tag 1, absent from the input, is kept. An input with a count of zero
  // therefore changes nothing.
  Unmarshal(Marshal(Bag({{2, "z"}})), filled);
  EXPECT_EQ(filled, Bag({{1, "x"}, {2, "z"}}));

  Property unchanged = Bag({{1, "x"}});
  Unmarshal(Bytes({0x00}), unchanged);
  EXPECT_EQ(unchanged, Bag({{1, "x"}}));
}

TEST(Property, ShortInputAtEveryOffsetThrows) {
  const std::string whole = Marshal(Bag({{1, "a"}, {7, "200"}, {300, "xyz"}}));
  // The count of 3 promises more than any shortened input holds, so each cut must throw, including
  // 0, where even the count is missing.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    const std::string part = whole.substr(0, cut);
    nbase::Unpack unpack(part.data(), part.size());
    Property p;
    EXPECT_THROW(p.unmarshal(unpack), nbase::NException) << "cut at " << cut;
    EXPECT_LE(unpack.size(), part.size());
  }
}

TEST(Property, AccessorsStoreDecimalText) {
  Property p;
  p.put_int32(3, -5);
  p.put_uint64(4, UINT64_MAX);
  p.put_uint8(5, 255);
  p.put_uint16(6, 65535);
  p.put_uint32(7, 4294967295u);
  p.put_string(8, "abc");
  EXPECT_EQ(p.get(3), "-5");
  EXPECT_EQ(p.get(4), "18446744073709551615");
  EXPECT_EQ(p.get_int32(3), -5);
  EXPECT_EQ(p.get_uint64(4), UINT64_MAX);
  EXPECT_EQ(p.get_uint8(5), 255);
  EXPECT_EQ(p.get_uint32(7), 4294967295u);
  // The width used for storing isn't remembered: text put in as 16 bits can be read as 32.
  EXPECT_EQ(p.get_uint32(6), 65535u);
  // Text that isn't a number reads as 0, the same as a missing tag. Use the form with an output
  // argument to tell them apart.
  EXPECT_EQ(p.get_int32(8), 0);

  uint64_t u64 = 9;
  EXPECT_TRUE(p.get_uint64(8, u64));  // present, not a number
  EXPECT_EQ(u64, 0u);

  // The outputs start with other values to show that a missing tag resets them as well as
  // answering false.
  int32_t i32 = 9;
  uint8_t u8 = 9;
  uint32_t u32 = 9;
  std::string s = "left";
  EXPECT_FALSE(p.get_int32(99, i32));
  EXPECT_FALSE(p.get_uint8(99, u8));
  EXPECT_FALSE(p.get_uint32(99, u32));
  EXPECT_FALSE(p.get_uint64(99, u64));
  EXPECT_FALSE(p.get_string(99, s));
  EXPECT_EQ(i32, 0);
  EXPECT_EQ(u8, 0);
  EXPECT_EQ(u32, 0u);
  EXPECT_EQ(u64, 0u);
  EXPECT_EQ(s, "");
  EXPECT_EQ(p.get_string(99), "");
  EXPECT_EQ(p.get_uint64(99), 0u);

  // The result tells whether there was something to remove.
  EXPECT_TRUE(p.erase(8));
  EXPECT_FALSE(p.erase(8));
}

TEST(Property, UpdateAndDiff) {
  Property p = Bag({{1, "a"}, {2, "b"}});
  // Keeps entries that the other bag lacks or holds with a different value, with this side's text.
  // Tag 1 is equal and goes, tag 2 stays as "b", and tag 3 exists only on the other side and isn't
  // taken over.
  p.diff(Bag({{1, "a"}, {2, "c"}, {3, "d"}}));
  EXPECT_EQ(p, Bag({{2, "b"}}));

  // Overwrites tag 2 and adds tag 4.
  p.update({{2, "B"}, {4, "d"}});
  EXPECT_EQ(p, Bag({{2, "B"}, {4, "d"}}));
}

}  // namespace

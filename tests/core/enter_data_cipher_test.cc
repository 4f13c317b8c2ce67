// The chatroom enter data's text form: hex of a cipher under a key that is
// made once per process and never leaves it.
#include <json/json.h>

#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "core/core/chatroom_enter_data.h"
#include "extension/json/json_writer.h"
#include "support/run_program.h"

namespace {

namespace core = base::core;
namespace key = base::core::enter_data;

Json::Value Complete() {
  Json::Value data(Json::objectValue);
  for (const char* member : key::kRequired)
    data[member] = "x";
  data[key::kRoomId] = Json::UInt64(18446744073709551615ull);
  data[key::kFormat] = key::kFormatVersion;
  return data;
}

TEST(EnterDataCipher, HexOfWholeBlocksThatReadsBackInThisProcess) {
  // 0, 15, 16 and 17 bytes: PKCS#7 always adds a block's worth or less.
  for (size_t size : {0u, 1u, 15u, 16u, 17u, 100u}) {
    const std::string plain(size, 'p');
    const std::string hex = core::EncipherEnterData(plain);
    EXPECT_EQ(hex.size(), 32 * (1 + size / 16)) << size;
    for (char c : hex)
      ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')) << hex;
    std::string read;
    ASSERT_TRUE(core::DecipherEnterData(hex, &read));
    EXPECT_EQ(read, plain);
  }
  // Upper-case digits read as well.
  std::string hex = core::EncipherEnterData("abc");
  for (char& c : hex)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string read;
  EXPECT_TRUE(core::DecipherEnterData(hex, &read));
  EXPECT_EQ(read, "abc");
}

TEST(EnterDataCipher, TextThatIsNotWholeBlocksIsRefused) {
  const std::string good = core::EncipherEnterData("{\"1\":\"secret\"}");
  struct Case {
    const char* what;
    std::string hex;
  };
  const Case cases[] = {
      {"empty", ""},
      {"odd length", good + "0"},
      {"a digit short", good.substr(0, good.size() - 1)},
      {"half a block short", good.substr(0, good.size() - 16)},
      {"not hex", std::string(good.size(), 'g')},
      {"a space inside", good.substr(0, 10) + " " + good.substr(11)},
  };
  for (const Case& c : cases) {
    std::string read = "left over";
    EXPECT_FALSE(core::DecipherEnterData(c.hex, &read)) << c.what;
    EXPECT_EQ(read, "") << c.what;
  }
}

TEST(EnterDataCipher, ReaderWantsAnObjectWithEveryRequiredMember) {
  Json::Value data;
  std::string missing;
  EXPECT_EQ(core::ReadEnterData("zz", &data), core::EnterDataRead::kUndecipherable);
  EXPECT_EQ(core::ReadEnterData(core::EncipherEnterData("not json"), &data), core::EnterDataRead::kNotObject);
  EXPECT_EQ(core::ReadEnterData(core::EncipherEnterData("[1,2]"), &data), core::EnterDataRead::kNotObject);
  EXPECT_TRUE(data.isNull());
  // Blocks changed or made up: what the key turns them into is no enter data
  // (a made-up last block may still end in valid padding, so only the reader
  // can tell).
  const std::string good = core::EncipherEnterData(base::extension::WriteCompactJson(Complete()));
  std::string flipped = good;
  flipped[good.size() - 40] = flipped[good.size() - 40] == '0' ? '1' : '0';
  EXPECT_NE(core::ReadEnterData(flipped, &data), core::EnterDataRead::kOk);
  EXPECT_NE(core::ReadEnterData(std::string(good.size(), '0'), &data), core::EnterDataRead::kOk);

  const Json::Value complete = Complete();
  ASSERT_EQ(core::ReadEnterData(core::EncipherEnterData(base::extension::WriteCompactJson(complete)), &data, &missing),
            core::EnterDataRead::kOk);
  EXPECT_EQ(data, complete);
  EXPECT_EQ(data[key::kRoomId].asUInt64(), 18446744073709551615ull);
  for (const char* member : key::kRequired) {
    Json::Value partial = complete;
    partial.removeMember(member);
    const std::string hex = core::EncipherEnterData(base::extension::WriteCompactJson(partial));
    EXPECT_EQ(core::ReadEnterData(hex, &data, &missing), core::EnterDataRead::kMissingMember) << member;
    EXPECT_EQ(missing, member);
    EXPECT_EQ(data, partial) << member;
  }
}

TEST(EnterDataCipher, AnotherProcessCannotReadIt) {
  const std::string hex = core::EncipherEnterData(base::extension::WriteCompactJson(Complete()));
  ASSERT_FALSE(hex.empty());
  // The peer reads its own text (and would read ours, were the key built in),
  // but not ours.
  EXPECT_EQ(testing_support::RunProgram({ENTER_DATA_PEER, hex}), 1);
}

}  // namespace

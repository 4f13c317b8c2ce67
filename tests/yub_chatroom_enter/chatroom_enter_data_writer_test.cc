// The enter data object made from an answer and the process's settings.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "base/at_exit.h"
#include "core/core/chatroom_enter_data.h"
#include "core/core/global_config.h"
#include "core/core/private_server_setting.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/plugin/chatroom_enter_data_writer.h"

namespace {

namespace key = base::core::enter_data;
using yub::service::ChatRoomTokenParam;

// Checks how the enter data object is built from an answer plus the process-wide settings, and how
// it survives sealing. Each test hands a ChatRoomTokenParam to MakeChatRoomEnterData, which also
// reads the GlobalConfig and PrivateServerSetting singletons, so settings must be changed before
// that call. The result is then examined as an object, as compact text, or after being sealed and
// read back with ReadEnterData.
ChatRoomTokenParam Answered() {
  ChatRoomTokenParam param;
  param.app_key = "app";
  param.account = "alice";
  param.login_token = "token";
  param.device_id = "device";
  param.connection_id = "consid";
  param.room_id = 18446744073709551615ull;
  param.addresses = {"a:1", "b:2"};
  param.enter_uuid = "uuid";
  param.res_code = 200;
  return param;
}

class ChatroomEnterDataWriter : public ::testing::Test {
 protected:
  base::core::GlobalConfig& config() { return *base::core::GlobalConfig::GetInstance(); }
  base::core::PrivateServerSetting& setting() { return *base::core::PrivateServerSetting::GetInstance(); }

  base::AtExitManager at_exit_;  // fresh settings per test
};

TEST_F(ChatroomEnterDataWriter, TextIsCompactWithMembersInByteOrder) {
  const std::string text = yub::GetNoStyledJsonString(yub::MakeChatRoomEnterData(Answered()));
  EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);
  // Keys sort as text, not as numbers: "1000" comes before "102" because 0 is less than 2 in the
  // third place. The last key is searched from the end so that a nested member of the same name is
  // not taken for it.
  const size_t order[] = {text.find("\"1\":"),   text.find("\"100\":"), text.find("\"1000\":"),
                          text.find("\"102\":"), text.find("\"103\":"), text.find("\"2\":"),
                          text.find("\"26\":"),  text.rfind("\"5\":")};
  for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i)
    EXPECT_LT(order[i - 1], order[i]) << i << " in " << text;
  // The largest 64-bit unsigned value, which would change if the id passed through a signed or
  // floating-point type. It also catches a missing "5", which the order check alone would let
  // through.
  EXPECT_NE(text.find(R"("5":18446744073709551615)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("100":"[\"a:1\",\"b:2\"]")"), std::string::npos) << text;
}

TEST_F(ChatroomEnterDataWriter, PrivateKeysOnlyForAPrivateServer) {
  setting().nego_key_enca_key_parta_ = "";
  setting().nego_key_enca_key_partb_ = "beta";
  setting().nego_key_enca_key_version_ = 3;
  setting().use_test_ = true;
  config().hand_shake_type_ = 0;
  // The numbers differ from each other, so two settings written under each other's key would be
  // noticed.
  config().nego_key_neca_ = 2;
  config().comm_neca_ = 4;
  config().dedicated_cluste_flag_ = true;

  // The key parts are already filled in here, so their absence from the data is due to the flag
  // alone.
  setting().private_flag_ = false;
  Json::Value data = yub::MakeChatRoomEnterData(Answered());
  EXPECT_FALSE(data[key::kPrivateServer].asBool());
  EXPECT_FALSE(data.isMember(key::kPrivateKeys));
  Json::Value link(Json::objectValue);
  link[key::kDedicatedCluster] = true;
  link[key::kNegoKeyNeca] = 2;
  link[key::kCommEnca] = 4;
  link[key::kHandShakeType] = 0;
  // Comparing whole objects also rules out extra members.
  EXPECT_EQ(data[key::kLinkSettings], link);

  setting().private_flag_ = true;
  data = yub::MakeChatRoomEnterData(Answered());
  EXPECT_TRUE(data[key::kPrivateServer].asBool());
  const Json::Value& keys = data[key::kPrivateKeys];
  ASSERT_EQ(keys.size(), 4u);
  // Empty texts are written too.
  EXPECT_TRUE(keys.isMember(key::kKeyPartA));
  EXPECT_EQ(keys[key::kKeyPartA].asString(), "");
  EXPECT_EQ(keys[key::kKeyPartB].asString(), "beta");
  EXPECT_EQ(keys[key::kKeyVersion].asInt(), 3);
  EXPECT_TRUE(keys[key::kUseTest].asBool());
}

TEST_F(ChatroomEnterDataWriter, SealedTextReadsBackWithEveryRequiredMember) {
  config().custom_timeout_ = 45;
  // Only the room and the code are set, as after a failed request; the sealed text must still read
  // back as kOk.
  ChatRoomTokenParam failed;
  failed.room_id = 9;
  failed.res_code = 408;
  for (const ChatRoomTokenParam& param : {Answered(), failed}) {
    const std::string sealed = yub::SealChatRoomEnterData(yub::MakeChatRoomEnterData(param));
    Json::Value data;
    ASSERT_EQ(base::core::ReadEnterData(sealed, &data), base::core::EnterDataRead::kOk);
    EXPECT_EQ(data[key::kRoomId].asUInt64(), param.room_id);
    EXPECT_EQ(data[key::kLoginToken].asString(), param.login_token);
    EXPECT_EQ(data[key::kTimeout].asInt(), 45);
    EXPECT_EQ(data[key::kFormat].asInt(), 1);
  }
  // An empty list is written as null, not as an empty array.
  EXPECT_EQ(yub::ChatRoomAddressText({}), "null");
}

}  // namespace

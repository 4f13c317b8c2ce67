// The initialisation JSON: every key's reading rule, clamps and floors, what
// each parse resets, the private-server examination and the file rule.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "core/core/global_config.h"
#include "core/core/private_server_setting.h"
#include "extension/log/log.h"
#include "support/scoped_temp_dir.h"
#include "yub_lib/helper/init_json_parser.h"

namespace {

using base::core::GlobalConfig;
using base::core::PrivateServerSetting;

// G() and P() return references to process-wide singletons, so assigning a default-built object
// through them resets the settings the parser writes. What one parse stores stays there for the
// next until such an assignment.
GlobalConfig& G() { return *GlobalConfig::GetInstance(); }
PrivateServerSetting& P() { return *PrivateServerSetting::GetInstance(); }

// Puts both singletons back to their defaults before and after each test, because a parse writes
// into them and leaves most of their fields standing. The parser's search for a server file is
// pointed at this test's own folder.
class InitConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    G() = GlobalConfig();
    P() = PrivateServerSetting();
    // No "yub_server.conf" beside the test program is ever picked up.
    yub::SetServerConfFolderForTesting(temp_.path() + "/");
  }
  void TearDown() override {
    yub::SetServerConfFolderForTesting("");
    G() = GlobalConfig();
    P() = PrivateServerSetting();
  }
  // The stream is a temporary, so the file is flushed and closed when the statement ends, before a
  // following parse reads it. Writing to an existing name replaces its content.
  void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  // A new folder for each test, so a "yub_server.conf" written by one test is not found by
  // another. As a member it outlives TearDown, which moves the parser off the folder first.
  testing_support::ScopedTempDir temp_;
};

// One row of the table: the text to parse and a check run after it. The check takes no argument
// because it reads the result from the singleton.
struct Case {
  const char* global_config;  // the "global_config" object
  std::function<bool()> holds;
  const char* what;
};

// The rows show custom_timeout held between 15 and 60: 10 becomes 15, 45 stays, 61 becomes 60.
// 2147483648 is one more than a 32-bit int holds, so it wraps to a negative number and is raised
// to 15 rather than cut to 60.
TEST_F(InitConfig, GlobalKeysClampsAndFloors) {
  const Case cases[] = {
      {R"({"sdk_log_level":3})", [] { return G().sdk_log_level_ == 5; }, "level floor"},
      {R"({"sdk_log_level":6})", [] { return G().sdk_log_level_ == 6; }, "level kept"},
      {R"({"custom_timeout":10})", [] { return G().custom_timeout_ == 15 && G().ping_timeout_ == 15; }, "10"},
      {R"({"custom_timeout":45})", [] { return G().custom_timeout_ == 45 && G().ping_timeout_ == 45; }, "45"},
      {R"({"custom_timeout":61})", [] { return G().custom_timeout_ == 60; }, "61"},
      {R"({"custom_timeout":0})", [] { return G().custom_timeout_ == 15; }, "0"},
      {R"({"custom_timeout":2147483648})", [] { return G().custom_timeout_ == 15; }, "wraps below"},
      {R"({"login_retry_max_times":0})", [] { return G().login_retry_max_times_ == 3; }, "0 keeps"},
      {R"({"login_retry_max_times":7})", [] { return G().login_retry_max_times_ == 7; }, "7"},
      {R"({"caching_markread_count":null})", [] { return G().caching_markread_count_ == 0; }, "member null"},
      {R"({"push_token":null})", [] { return G().push_token_.empty(); }, "present null"},
      {R"({"preload_attach":false,"preload_image_quality":80})",
       [] { return !G().preload_attach_ && G().preload_image_quality_ == 80; }, "preload"},
      {R"({"enable_markread_after_save_db_":true,"dedicated_cluste_flag":true,"comm_enca":2,"hand_shake_type":0})",
       [] { return G().enable_markread_after_save_db_ && G().dedicated_cluste_flag_ && G().comm_neca_ == 2; },
       "odd spellings"},
      {R"({"ip_protocol_version":2,"nego_key_neca":1,"hand_shake_type":0})",
       [] { return G().ip_protocol_version_ == 2 && G().hand_shake_type_ == 0; }, "link keys"},
      {R"({"custom_timeout":{},"sdk_log_level":"high","use_https":[1]})",
       [] { return G().custom_timeout_ == 30 && G().sdk_log_level_ == 5 && G().use_https_; },
       "unconvertible values leave settings alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this reset a row could pass on its predecessor's result: the row with 2147483648
    // expects 15, which the row with 0 has just left behind.
    G() = GlobalConfig();
    const std::string json = std::string(R"({"global_config":)") + c.global_config + "}";
    EXPECT_TRUE(yub::ParseJsonForYubComponent(json.c_str()));
    EXPECT_TRUE(c.holds());
  }
}

// A fraction or a boolean where a setting wants an integer is a value of
// another type, ignored as a text is: "hand_shake_type": 0.9 cut to 0 would
// pick the other handshake.
TEST_F(InitConfig, IntegerSettingsTakeOnlyIntegralNumbers) {
  // Names a key by its enclosing JSON object and pairs it with a reader of the field it sets. The
  // readers widen to int64_t so that one comparison serves all the fields.
  struct Key {
    const char* object;
    const char* key;
    std::function<int64_t()> read;
  };
  const Key keys[] = {
      {"global_config", "hand_shake_type", [] { return G().hand_shake_type_; }},
      {"global_config", "nego_key_neca", [] { return G().nego_key_neca_; }},
      {"global_config", "comm_enca", [] { return G().comm_neca_; }},
      {"global_config", "ip_protocol_version", [] { return G().ip_protocol_version_; }},
      {"global_config", "sdk_log_level", [] { return G().sdk_log_level_; }},
      {"global_config", "preload_image_quality", [] { return G().preload_image_quality_; }},
      {"global_config", "caching_markread_time", [] { return G().caching_markread_time_; }},
      {"global_config", "caching_markread_count", [] { return G().caching_markread_count_; }},
      {"global_config", "custom_timeout", [] { return G().custom_timeout_; }},
      {"global_config", "login_retry_max_times", [] { return G().login_retry_max_times_; }},
      {"private_server_setting", "nego_key_enca_key_version", [] { return P().nego_key_enca_key_version_; }},
  };
  // The values differ in what cutting them would show. For sdk_log_level, 0.9 and 1.5 would be
  // lifted to the floor of 5 anyway, while 20.25 would become 20, above that floor.
  const char* const not_integers[] = {"0.9", "1.5", "-0.5", "20.25", "true", "false"};
  for (const Key& k : keys) {
    G() = GlobalConfig();
    P() = PrivateServerSetting();
    // The expected value is read from a freshly built object, so the test follows a changed
    // default without being edited.
    const int64_t unchanged = k.read();
    for (const char* value : not_integers) {
      SCOPED_TRACE(std::string(k.key) + ": " + value);
      G() = GlobalConfig();
      P() = PrivateServerSetting();
      // Only the field is compared and the parse's result is dropped: a text can be refused after
      // its values were stored, so the result would not tell whether the key was ignored.
      const std::string json = std::string("{\"") + k.object + "\":{\"" + k.key + "\":" + value + "}}";
      (void)yub::ParseJsonForYubComponent(json.c_str());
      EXPECT_EQ(k.read(), unchanged);
    }
  }
  // An integral number with its fraction part written out is one.
  G() = GlobalConfig();
  EXPECT_TRUE(yub::ParseJsonForYubComponent(R"({"global_config":{"hand_shake_type":0.0,"comm_enca":2.0}})"));
  EXPECT_EQ(G().hand_shake_type_, 0);
  EXPECT_EQ(G().comm_neca_, 2);
}

// The second parse runs on what the first one left, with no reset between them. That is what
// separates fields a parse puts back itself from those that keep their last value, such as
// use_https_.
TEST_F(InitConfig, EachParseResetsOnlyItsFourFields) {
  ASSERT_TRUE(yub::ParseJsonForYubComponent(
      R"({"app_key":"k1","global_config":{"db_encrypt_key":"secret","preload_attach":false,
          "preload_image_quality":50,"preload_image_resize":"100x100","use_https":false,"sdk_log_level":2}})"));
  EXPECT_EQ(G().app_key_, "k1");
  EXPECT_EQ(G().db_encrypt_key_, "secret");
  ASSERT_TRUE(yub::ParseJsonForYubComponent(R"({"global_config":{}})"));
  EXPECT_EQ(G().app_key_, "");
  EXPECT_EQ(G().db_encrypt_key_, "");
  EXPECT_TRUE(G().preload_attach_);
  EXPECT_EQ(G().preload_image_quality_, -1);
  EXPECT_EQ(G().preload_image_resize_, "");
  EXPECT_FALSE(G().use_https_);  // not one of the four
  // The 2 in the first text is below the floor of 5, so it does not show here.
  EXPECT_EQ(G().sdk_log_level_, 5);
  // "global_config" that is not an object is ignored.
  EXPECT_TRUE(yub::ParseJsonForYubComponent(R"({"global_config":[1]})"));
  EXPECT_TRUE(yub::ParseJsonForYubComponent("{}"));
}

TEST_F(InitConfig, RefusedTextsAndExaminations) {
  EXPECT_FALSE(yub::ParseJsonForYubComponent(nullptr));
  EXPECT_FALSE(yub::ParseJsonForYubComponent("[]"));
  EXPECT_FALSE(yub::ParseJsonForYubComponent("{"));
  // The old handshake with anything but RSA and RC4.
  EXPECT_FALSE(yub::ParseJsonForYubComponent(R"({"global_config":{"hand_shake_type":1,"nego_key_neca":2}})"));
  // Clears the handshake and key settings of the refused text. A parse does not put every field
  // back, so they could otherwise make the next text fail the same examination.
  G() = GlobalConfig();
  // "use_test" alone does not make the setting private.
  EXPECT_TRUE(yub::ParseJsonForYubComponent(R"({"private_server_setting":{"use_test":true}})"));
  // Has to be checked before the link is parsed below: P() is not reset within this test, and that
  // parse turns the flag on.
  EXPECT_FALSE(P().private_flag_);
  EXPECT_TRUE(P().use_test_);
  // A link without an address-discovery URL: private and incomplete.
  EXPECT_FALSE(yub::ParseJsonForYubComponent(R"({"private_server_setting":{"link":"1.2.3.4:8080"}})"));
  // A refusal does not undo what was stored: the parse returned false, yet the flag is set.
  EXPECT_TRUE(P().private_flag_);
}

TEST_F(InitConfig, PrivateSettingListsLegacyKeyAndAppKey) {
  const char* json = R"({"app_key":"outer","private_server_setting":{
      "appkey":"inner","lbs":"https://lbs.example/lbs","ulk_lbs":"https://ulk.example/lbs",
      "link":"10.0.0.1:8080","ulk_uploader":"https://up.example","ulk_downloader":"https://down.example/{object}",
      "ulk_uploader_host":"up.example",
      "module":"abcdef","version":3}})";
  ASSERT_TRUE(yub::ParseJsonForYubComponent(json));
  // The "appkey" inside the private setting wins over the outer "app_key".
  EXPECT_EQ(G().app_key_, "inner");
  EXPECT_TRUE(P().private_flag_);
  ASSERT_EQ(P().link_.size(), 1u);
  EXPECT_EQ(P().nego_key_enca_key_parta_, "abcdef");
  // The text gives only "module" and "version", so this part keeps a value of its own.
  EXPECT_EQ(P().nego_key_enca_key_partb_, "10001");
  EXPECT_EQ(P().nego_key_enca_key_version_, 3);
  EXPECT_EQ(G().nego_key_neca_, 1);
  EXPECT_EQ(G().comm_neca_, 1);
  // Lists grow with each parse.
  ASSERT_TRUE(yub::ParseJsonForYubComponent(json));
  // The same address is added again, not recognised as a duplicate: one entry after the first
  // parse, two after the second. Starting afresh takes a new PrivateServerSetting.
  EXPECT_EQ(P().link_.size(), 2u);
}

TEST_F(InitConfig, FileBesideTheLibraryOverridesTheInlineSetting) {
  const std::string inline_setting = R"("private_server_setting":{"use_test":true})";
  // The file holds the setting's members directly, without a "private_server_setting" object
  // around them.
  WriteFile(temp_.Append("yub_server.conf"), R"({"ulk_accelerate_host":"from-file"})");
  ASSERT_TRUE(yub::ParseJsonForYubComponent(("{" + inline_setting + "}").c_str()));
  EXPECT_EQ(P().ulk_accelerate_host_, "from-file");
  // The file replaces the inline object as a whole and is not merged with it, so the inline
  // "use_test" has no effect.
  EXPECT_FALSE(P().use_test_);

  // A named file wins over the one beside the library.
  P() = PrivateServerSetting();
  WriteFile(temp_.Append("named.conf"), R"({"use_test":true})");
  // The path goes into the JSON unescaped, so it must hold no quote or backslash.
  const std::string named = R"({"server_conf_file_path":")" + temp_.Append("named.conf") + R"("})";
  ASSERT_TRUE(yub::ParseJsonForYubComponent(named.c_str()));
  EXPECT_TRUE(P().use_test_);
  // "yub_server.conf" is still in the folder, so this shows that it was not read in addition to
  // the named file. The reset above is needed, or the earlier value would still be there.
  EXPECT_NE(P().ulk_accelerate_host_, "from-file");

  // A file that is not a JSON object: the inline object is not consulted.
  P() = PrivateServerSetting();
  WriteFile(temp_.Append("yub_server.conf"), "not json");
  // An unreadable setting does not fail the parse: it returns true and use_test_ keeps the default
  // from the reset above.
  EXPECT_TRUE(yub::ParseJsonForYubComponent(("{" + inline_setting + "}").c_str()));
  EXPECT_FALSE(P().use_test_);
}

}  // namespace

/*
 * Checks how JSON settings are turned into the client's configuration and the server addresses,
 * and which combinations are accepted. ApplyJson fills the fields, correcting or ignoring values
 * out of range, and ExamineConfig then judges the result. The two classes are linked: a server
 * setting reads and changes the GlobalConfig singleton and also hands its probe addresses to the
 * network utility. Tests therefore set the singleton's fields before they apply or examine a
 * server setting.
 */
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include "base/at_exit.h"
#include "core/core/config_defaults.h"
#include "core/core/global_config.h"
#include "core/core/private_server_setting.h"
#include "net/yub_net_util.h"
#include "support/scoped_temp_dir.h"

namespace {

namespace core = base::core;
using core::kPROBE_IPV4_URL;
using core::kPROBE_IPV6_URL;
using core::kULK_DEF_ACCELERATE_ADDRESS;
using core::kULK_DEF_DOWNLOAD_ADDRESS;
using core::PrivateServerSetting;

// A parse failure is reported but does not stop the test, which goes on with whatever value the
// reader left.
Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

// Every test works on fresh singletons: the at-exit manager held here destroys
// them when the test ends.
class GlobalConfig : public ::testing::Test {
 protected:
  // Needs a live at-exit manager when the instance is first made, because the singleton registers
  // its destruction there.
  core::GlobalConfig* global() { return nbase::Singleton<core::GlobalConfig, true>::GetInstance(); }
  PrivateServerSetting* server() {
    return nbase::Singleton<PrivateServerSetting, true>::GetInstance();
  }

  std::unique_ptr<base::AtExitManager> at_exit_ = std::make_unique<base::AtExitManager>();
};

// Timeouts are held between 15 and 60: 10 becomes 15, 100 becomes 60 and 45 stays. A string such
// as "45" has the wrong type and leaves the default 30. A retry count of 0 ends as 3, and a log
// level of 3 is raised to 5 while 6 is kept.
TEST_F(GlobalConfig, TimeOutClampRetryFloorAndLogLevelTable) {
  const struct {
    const char* json;
    int custom_timeout;
    int retries;
    int log_level;
  } table[] = {
      {R"({})", 30, 3, 5},
      {R"({"custom_timeout": 10})", 15, 3, 5},
      {R"({"custom_timeout": 100})", 60, 3, 5},
      {R"({"custom_timeout": 45})", 45, 3, 5},
      {R"({"custom_timeout": -4})", 15, 3, 5},
      {R"({"custom_timeout": "45"})", 30, 3, 5},
      {R"({"login_retry_max_times": 0})", 30, 3, 5},
      {R"({"login_retry_max_times": 5})", 30, 5, 5},
      {R"({"sdk_log_level": 3})", 30, 3, 5},
      {R"({"sdk_log_level": 6})", 30, 3, 6},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.json);
    // A new object for each row, since a field missing from the JSON may keep its value from an
    // earlier parse.
    core::GlobalConfig config;
    config.ApplyJson(ParseJson(row.json));
    EXPECT_EQ(config.custom_timeout_, row.custom_timeout);
    // The ping timeout takes the corrected value, not the raw number from the JSON.
    EXPECT_EQ(config.ping_timeout_, row.custom_timeout);
    EXPECT_EQ(config.login_retry_max_times_, row.retries);
    EXPECT_EQ(config.sdk_log_level_, row.log_level);
  }
}

// The rows sit on both sides of the field limits. 4294967296 is 2^32, which cut to 32 bits would
// be 0, itself an accepted handshake type; the field must stay at its default 1 instead. Likewise
// -1 must not turn into 4294967295 in the unsigned field.
TEST_F(GlobalConfig, NumberOutsideTheFieldIsIgnored) {
  // Numbers the field cannot hold are ignored like members of the wrong
  // type, never cut down to another value.
  const struct {
    const char* json;
    int32_t hand_shake_type;
    uint32_t markread_time;
  } table[] = {
      {R"({"hand_shake_type": 0})", 0, 1000},
      {R"({"hand_shake_type": 4294967296})", 1, 1000},
      {R"({"hand_shake_type": 2147483648})", 1, 1000},
      {R"({"hand_shake_type": -2147483649})", 1, 1000},
      {R"({"hand_shake_type": -2147483648})", -2147483647 - 1, 1000},
      {R"({"hand_shake_type": 18446744073709551615})", 1, 1000},
      {R"({"caching_markread_time": 4294967295})", 1, 4294967295u},
      {R"({"caching_markread_time": 4294967296})", 1, 1000},
      {R"({"caching_markread_time": -1})", 1, 1000},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.json);
    core::GlobalConfig config;
    config.ApplyJson(ParseJson(row.json));
    EXPECT_EQ(config.hand_shake_type_, row.hand_shake_type);
    EXPECT_EQ(config.caching_markread_time_, row.markread_time);
  }
}

TEST_F(GlobalConfig, LogLevelFloorAppliesAtEveryParse) {
  core::GlobalConfig config;
  config.sdk_log_level_ = 2;
  // The JSON does not mention the log level, yet the 2 set by hand is raised to 5.
  config.ApplyJson(ParseJson(R"({"use_https": false})"));
  EXPECT_EQ(config.sdk_log_level_, 5);
  EXPECT_FALSE(config.use_https_);
}

TEST_F(GlobalConfig, FourFieldsComeBackToDefaultsWhenLeftOut) {
  core::GlobalConfig config;
  config.ApplyJson(ParseJson(
      R"({"db_encrypt_key": "k", "preload_attach": false, "preload_image_quality": 80,
          "preload_image_resize": "100x100", "team_msg_ack": true, "comm_enca": 2})"));
  EXPECT_EQ(config.db_encrypt_key_, "k");
  EXPECT_FALSE(config.preload_attach_);
  // The JSON member is spelled "comm_enca" while the field is comm_neca_; renaming either must not
  // change the key that is read.
  EXPECT_EQ(config.comm_neca_, 2);
  // An empty object is enough to reset the database key and the three preload fields. The team
  // acknowledgement and comm_neca_ are left as the first parse set them.
  config.ApplyJson(ParseJson(R"({})"));
  EXPECT_EQ(config.db_encrypt_key_, "");
  EXPECT_TRUE(config.preload_attach_);
  EXPECT_EQ(config.preload_image_quality_, -1);
  EXPECT_EQ(config.preload_image_resize_, "");
  EXPECT_TRUE(config.team_msg_ack_) << "other fields keep their value";
  EXPECT_EQ(config.comm_neca_, 2);
}

// With handshake type 1 both algorithm fields must be 1, so a 2 in either one fails. With type 0
// the pair 2 and 4 passes.
TEST_F(GlobalConfig, OldHandshakeNeedsRsaAndRc4) {
  const struct {
    int hand_shake_type;
    int nego;
    int comm;
    bool ok;
  } table[] = {{1, 1, 1, true}, {1, 2, 1, false}, {1, 1, 2, false}, {0, 2, 4, true}};
  for (const auto& row : table) {
    core::GlobalConfig config;
    config.hand_shake_type_ = row.hand_shake_type;
    config.nego_key_neca_ = row.nego;
    config.comm_neca_ = row.comm;
    EXPECT_EQ(config.ExamineConfig(), row.ok);
  }
}

TEST_F(GlobalConfig, PublicSettingGetsTheBuiltInDefaults) {
  // Without a "link" or "lbs" member the setting stays public, and addresses left blank are filled
  // with defaults. The accelerate host given here is kept.
  server()->ApplyJson(ParseJson(R"({"ulk_accelerate_host": "acc.example"})"));
  EXPECT_FALSE(server()->private_flag_);
  EXPECT_EQ(server()->ulk_accelerate_host_, "acc.example");
  EXPECT_EQ(server()->ulk_downloader_, kULK_DEF_DOWNLOAD_ADDRESS);
  EXPECT_EQ(server()->ulk_accelerate_, kULK_DEF_ACCELERATE_ADDRESS);
  EXPECT_EQ(server()->probe_ipv4_url_, kPROBE_IPV4_URL);
  EXPECT_EQ(server()->probe_ipv6_url_, kPROBE_IPV6_URL);
  EXPECT_TRUE(server()->ExamineConfig());
}

// Applying a setting has an effect outside the object: it replaces the probe configuration held by
// YubNetUtil. The second setting is a separate object, yet its address shows up in the same place.
TEST_F(GlobalConfig, ProbeAddressesReachTheNetworkUtility) {
  server()->ApplyJson(ParseJson(R"({})"));
  net::YubNetUtil::TestAddressFamilyConfig probe = net::YubNetUtil::GetTestAddressFamilyConfig();
  EXPECT_EQ(probe.ipv4_probe_url, kPROBE_IPV4_URL);
  EXPECT_EQ(probe.ipv6_probe_url, kPROBE_IPV6_URL);

  PrivateServerSetting setting;
  setting.ApplyJson(ParseJson(R"({"link": "a:1", "probe_ipv4_url": "http://10.0.0.9/p"})"));
  probe = net::YubNetUtil::GetTestAddressFamilyConfig();
  EXPECT_EQ(probe.ipv4_probe_url, "http://10.0.0.9/p");
  EXPECT_TRUE(probe.dns_test_host.empty());
}

// The first row fails because a link alone lacks the other addresses. The same JSON without an
// upload host then fails with https and passes without it. With https still off, protocol versions
// 1 and 2 make that JSON fail again, as it has neither IPv6 addresses nor probe URLs.
TEST_F(GlobalConfig, PrivateSettingChecks) {
  const struct {
    const char* name;
    const char* json;
    int ip_protocol_version;
    bool use_https;
    bool ok;
  } table[] = {
      {"link only", R"({"link": "10.0.0.1:8080"})", 0, true, false},
      {"complete",
       R"({"link": "10.0.0.1:8080", "lbs": "https://l", "ulk_lbs": "https://u",
           "ulk_uploader": "https://up", "ulk_uploader_host": "up",
           "ulk_downloader": "https://d/{object}"})",
       0, true, true},
      {"complete without upload host, https", R"({"link": "a:1", "lbs": "l", "ulk_lbs": "u",
           "ulk_uploader": "up", "ulk_downloader": "d"})", 0, true, false},
      {"complete without upload host, http", R"({"link": "a:1", "lbs": "l", "ulk_lbs": "u",
           "ulk_uploader": "up", "ulk_downloader": "d"})", 0, false, true},
      {"ipv6 wanted, none given", R"({"link": "a:1", "lbs": "l", "ulk_lbs": "u",
           "ulk_uploader": "up", "ulk_downloader": "d"})", 1, false, false},
      {"probing without probe urls", R"({"link": "a:1", "lbs": "l", "ulk_lbs": "u",
           "ulk_uploader": "up", "ulk_downloader": "d"})", 2, false, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    PrivateServerSetting setting;
    // ExamineConfig depends on these two fields of the shared singleton, so both are set for every
    // row; otherwise a row would inherit them from the one before.
    global()->ip_protocol_version_ = row.ip_protocol_version;
    global()->use_https_ = row.use_https;
    setting.ApplyJson(ParseJson(row.json));
    EXPECT_TRUE(setting.private_flag_);
    EXPECT_EQ(setting.probe_ipv4_url_, "") << "a private setting keeps its blanks";
    EXPECT_EQ(setting.ExamineConfig(), row.ok);
  }
}

TEST_F(GlobalConfig, OlderModuleKeyFillsTheKeyOnce) {
  PrivateServerSetting setting;
  // Start values other than 1, so the change made by the older key is visible below.
  global()->nego_key_neca_ = 2;
  global()->comm_neca_ = 4;
  setting.ApplyJson(ParseJson(R"({"link": "a:1", "module": "C0FFEE", "version": 7,
                                  "nego_key_enca_key_partb": "3"})"));
  EXPECT_EQ(setting.nego_key_enca_key_parta_, "C0FFEE");
  // The older form brings its own second part: the "3" in the JSON is replaced by "10001".
  EXPECT_EQ(setting.nego_key_enca_key_partb_, "10001");
  EXPECT_EQ(setting.nego_key_enca_key_version_, 7);
  EXPECT_EQ(global()->nego_key_neca_, 1);
  EXPECT_EQ(global()->comm_neca_, 1);

  PrivateServerSetting with_key;
  // Put back to 4 to show that "module" has no effect on it when the newer key member is present.
  global()->comm_neca_ = 4;
  with_key.ApplyJson(ParseJson(R"({"link": "a:1", "module": "C0FFEE",
                                   "nego_key_enca_key_parta": "AB"})"));
  EXPECT_EQ(with_key.nego_key_enca_key_parta_, "AB");
  EXPECT_EQ(global()->comm_neca_, 4);
}

TEST_F(GlobalConfig, AppKeyOfTheSettingOverridesAndListsAppend) {
  global()->app_key_ = "from init";
  PrivateServerSetting setting;
  setting.ApplyJson(ParseJson(R"({"appkey": "from setting", "link": "a:1"})"));
  // A second parse on the same object adds its link to the list, and as it has no "appkey" the one
  // from the first parse stays.
  setting.ApplyJson(ParseJson(R"({"link": "b:2"})"));
  EXPECT_EQ(global()->app_key_, "from setting");
  EXPECT_EQ(setting.link_, (std::vector<std::string>{"a:1", "b:2"}));
}

TEST_F(GlobalConfig, SettingFileIsReadOrRefused) {
  testing_support::ScopedTempDir dir;
  const std::string good = dir.path() + "/yub_server.conf";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before ApplyFile opens it.
  std::ofstream(good) << R"({"lbs": "https://lbs.example/conf"})";
  const std::string bad = dir.path() + "/broken.conf";
  // Valid JSON, but an array where an object is wanted, so it is refused for its shape and not its
  // syntax.
  std::ofstream(bad) << R"([1, 2])";

  PrivateServerSetting setting;
  EXPECT_TRUE(setting.ApplyFile(good));
  // "lbs" alone makes the setting private; no link is needed for that.
  EXPECT_TRUE(setting.private_flag_);
  EXPECT_EQ(setting.lbs_, "https://lbs.example/conf");
  PrivateServerSetting other;
  EXPECT_FALSE(other.ApplyFile(bad));
  EXPECT_FALSE(other.ApplyFile(dir.path() + "/missing.conf"));
  EXPECT_FALSE(other.private_flag_);
}

TEST_F(GlobalConfig, DefaultsComeBackAfterTheAtExitManagerIsReleased) {
  // The fixture's manager goes first, so that the one in the block below is in charge of the
  // singleton made there.
  at_exit_.reset();  // this test holds its own managers
  {
    base::AtExitManager at_exit;
    auto* config = nbase::Singleton<core::GlobalConfig, true>::GetInstance();
    config->ApplyJson(ParseJson(R"({"custom_timeout": 45, "sdk_log_level": 7,
                                    "hand_shake_type": 0})"));
    EXPECT_EQ(config->custom_timeout_, 45);
  }
  // Leaving the block destroyed the first instance along with its manager. The next GetInstance
  // builds another and needs this new manager to register with.
  base::AtExitManager at_exit;
  auto* fresh = nbase::Singleton<core::GlobalConfig, true>::GetInstance();
  // The 45, 7 and 0 applied to the first instance are gone, so no configuration survives from one
  // manager's life to the next.
  EXPECT_EQ(fresh->custom_timeout_, 30);
  EXPECT_EQ(fresh->ping_timeout_, 30);
  EXPECT_EQ(fresh->sdk_log_level_, 5);
  EXPECT_EQ(fresh->hand_shake_type_, 1);
}

}  // namespace

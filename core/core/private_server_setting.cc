/*
 * Turns a JSON object into the process's server addresses and key settings. A file goes through
 * ApplyFile to ApplyJson, which decides whether the deployment is private and ends in CheckConfig;
 * that step fills public defaults and passes the probe addresses to the network utility.
 * ExamineConfig changes nothing and logs what a private setting lacks. Some values land in the
 * shared GlobalConfig, so it changes along with this object.
 */
#include "core/core/private_server_setting.h"

#include <json/value.h>

#include "core/core/global_config.h"
#include "core/core/json_config_field.h"
#include "extension/file_util/file_util.h"
#include "extension/json/json_reader.h"
#include "extension/log/log.h"
#include "net/yub_net_util.h"

namespace base {
namespace core {

namespace {

GlobalConfig* Global() {
  return nbase::Singleton<GlobalConfig, true>::GetInstance();
}

void FillWhenEmpty(std::string& field, const char* value) {
  if (field.empty())
    field = value;
}

}  // namespace

void PrivateServerSetting::ApplyJson(const Json::Value& setting) {
  private_flag_ = false;
  if (setting.isObject()) {
    const Json::Value& s = setting;
    ReadConfigString(s, "appkey", Global()->app_key_);

    // Any one of these keys, or of the list keys below, makes the setting private; keys such as
    // "ulk_accelerate" or "use_test" do not.
    for (auto [key, field] : {std::pair{"lbs", &lbs_}, {"ulk_lbs", &ulk_lbs_},
                              {"ulk_downloader", &ulk_downloader_},
                              {"probe_ipv4_url", &probe_ipv4_url_},
                              {"probe_ipv6_url", &probe_ipv6_url_}}) {
      if (ReadConfigString(s, key, *field))
        private_flag_ = true;
    }
    // Each key carries a single string, which is appended to its list, not put in place of earlier
    // entries.
    for (auto [key, list] : {std::pair{"link", &link_}, {"link_ipv6", &link_ipv6_},
                             {"ulk_uploader", &ulk_uploader_},
                             {"ulk_uploader_host", &ulk_uploader_host_}}) {
      std::string entry;
      if (ReadConfigString(s, key, entry)) {
        list->push_back(entry);
        private_flag_ = true;
      }
    }
    ReadConfigString(s, "ulk_accelerate_host", ulk_accelerate_host_);
    ReadConfigString(s, "ulk_accelerate", ulk_accelerate_);
    ReadConfigString(s, "statistics_report_url", statistics_report_url_);
    ReadConfigBool(s, "use_test", use_test_);
    ReadConfigString(s, "nego_key_enca_key_parta", nego_key_enca_key_parta_);
    ReadConfigString(s, "nego_key_enca_key_partb", nego_key_enca_key_partb_);
    ReadConfigInt(s, "nego_key_enca_key_version", nego_key_enca_key_version_);

    // Older settings give the RSA modulus as "module" with its version.
    std::string module;
    ReadConfigString(s, "module", module);
    // The older pair counts only in a private setting without a part A. For example, "link" with
    // "module" M and "version" 3 gives part A M, the default part B and version 3, replacing a
    // part B or version read above.
    if (private_flag_ && !module.empty() && nego_key_enca_key_parta_.empty()) {
      nego_key_enca_key_parta_ = module;
      nego_key_enca_key_partb_ = kDefaultNegoKeyPartB;
      int32_t version = 0;
      ReadConfigInt(s, "version", version);
      nego_key_enca_key_version_ = version;
      Global()->nego_key_neca_ = 1;
      Global()->comm_neca_ = 1;
    }
  }
  CheckConfig();
}

bool PrivateServerSetting::ApplyFile(const std::string& path) {
  // The host names the file: read as every such file is, a regular file only.
  std::string text;
  if (!nbase::ReadFileToString(path, text))
    return false;
  Json::Value root;
  if (!base::extension::ParseJson(text, root) || !root.isObject()) {
    YLOG_ERR("##Parse private server data error file path {0}") << path;
    return false;
  }
  ApplyJson(root);
  return true;
}

void PrivateServerSetting::CheckConfig() {
  // Only a public setting gets defaults: a private one keeps its gaps, so ExamineConfig can report
  // them.
  if (!private_flag_) {
    FillWhenEmpty(ulk_downloader_, kULK_DEF_DOWNLOAD_ADDRESS);
    FillWhenEmpty(ulk_accelerate_host_, kULK_DEF_ACCELERATE_HOST);
    FillWhenEmpty(ulk_accelerate_, kULK_DEF_ACCELERATE_ADDRESS);
    FillWhenEmpty(probe_ipv4_url_, kPROBE_IPV4_URL);
    FillWhenEmpty(probe_ipv6_url_, kPROBE_IPV6_URL);
  }
  // Starting from the current configuration preserves the fields not set here.
  net::YubNetUtil::TestAddressFamilyConfig probe = net::YubNetUtil::GetTestAddressFamilyConfig();
  probe.ipv4_probe_url = probe_ipv4_url_;
  probe.ipv6_probe_url = probe_ipv6_url_;
  if (private_flag_)
    probe.dns_test_host.clear();
  net::YubNetUtil::SetTestAddressFamilyConfig(probe);
}

bool PrivateServerSetting::ExamineConfig() const {
  if (!private_flag_)
    return true;
  const GlobalConfig* global = Global();
  bool ok = true;
  // Logs and carries on, so one call lists every gap.
  auto fail = [&ok](const char* line) {
    YLOG_ERR(line);
    ok = false;
  };
  // Version 1 needs an IPv6 link; every other value needs link_, and 2 also needs both probe
  // addresses.
  if (global->ip_protocol_version_ == 1) {
    if (link_ipv6_.empty())
      fail("ERR: ip_protocol_version_ ==1, ipv6 default link empty");
  } else if (link_.empty()) {
    fail("ERR: private true default link host empty");
  }
  if (global->ip_protocol_version_ == 2 && (probe_ipv4_url_.empty() || probe_ipv6_url_.empty()))
    fail("ERR: ip_protocol_version_ ==2, ipv6 or ipv4 probe url empty");
  if (lbs_.empty())
    fail("ERR: private true link lbs empty");
  if (ulk_lbs_.empty())
    fail("ERR: private true ulk lbs empty");
  if (ulk_uploader_.empty())
    fail("ERR: private true default ulk upload address empty");
  if (ulk_downloader_.empty())
    fail("ERR: private true ulk download template empty");
  // The emptiness test must stay first, since front() on an empty vector is undefined.
  if (global->use_https_ && (ulk_uploader_host_.empty() || ulk_uploader_host_.front().empty()))
    fail("ERR: private true use https but upload_hosts empty");
  return ok;
}

}  // namespace core
}  // namespace base

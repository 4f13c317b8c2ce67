#ifndef CORE_CORE_PRIVATE_SERVER_SETTING_H_
#define CORE_CORE_PRIVATE_SERVER_SETTING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/core/config_defaults.h"
#include "extension/memory/singleton.h"
#include "zorvane_export.h"

namespace Json {
class Value;
}

namespace base {
namespace core {

// Addresses and public key of a private deployment, or the built-in defaults of
// the public one; one instance per process, shared by both SDK libraries. Written
// during initialisation (and by a chatroom entry), read everywhere else.
class ZORVANE_EXPORT PrivateServerSetting : public nbase::Singleton<PrivateServerSetting, true> {
 public:
  PrivateServerSetting() = default;
  ~PrivateServerSetting() override = default;

  // Reads a private-server setting object with its rules ("appkey" goes to the
  // global configuration, the keys that make the setting private, the older
  // "module"/"version" pair), then runs CheckConfig.
  void ApplyJson(const Json::Value& setting);
  // Reads the setting from a JSON file. False when the file cannot be read, or
  // (logged) when it is not a JSON object; no setting is read then.
  [[nodiscard]] bool ApplyFile(const std::string& path);

  // Fills the public defaults of a setting that is not private and hands the
  // probe addresses to the network utility.
  void CheckConfig();
  // Completeness of a private setting; every missing part is logged.
  [[nodiscard]] bool ExamineConfig() const;

  bool private_flag_ = false;
  std::string lbs_;
  std::string ulk_lbs_;
  // Where error events and device facts are reported; empty: the public one.
  std::string statistics_report_url_;
  std::vector<std::string> link_;
  std::vector<std::string> link_ipv6_;
  std::vector<std::string> ulk_uploader_;
  std::vector<std::string> ulk_uploader_host_;
  std::string ulk_downloader_;
  std::string ulk_accelerate_host_;
  std::string ulk_accelerate_;
  std::string nego_key_enca_key_parta_;
  std::string nego_key_enca_key_partb_ = kDefaultNegoKeyPartB;
  int32_t nego_key_enca_key_version_ = 0;
  std::string probe_ipv4_url_;
  std::string probe_ipv6_url_;
  bool use_test_ = false;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_PRIVATE_SERVER_SETTING_H_

/*
 * Reads the host's initialisation JSON into the process-wide GlobalConfig and
 * PrivateServerSetting. ParseJsonForYubComponent drives the work: it parses the text, logs a copy
 * with the secrets cut out, stores the app key, reads "global_config", then the private-server
 * source, and has both objects examined before the core gets the app key. Both groups of settings
 * are read through tables whose rows tie a JSON key to the member it fills and to its conversion.
 * Values go straight into the shared objects, with no lock or rollback here, so order matters: the
 * private source comes last and may replace the app key and two global settings.
 */
#include "yub_lib/helper/init_json_parser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/core/global_config.h"
#include "core/core/json_config_field.h"
#include "core/core/private_server_setting.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "net/http/http_log.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"
#include "yub_service/service_hooks.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

using base::core::GlobalConfig;
using base::core::PrivateServerSetting;

// Joined to the file name as it stands, with no separator added, so a folder set here has to end
// in one.
std::string g_server_conf_folder_for_testing;

GlobalConfig& Global() { return *GlobalConfig::GetInstance(); }
PrivateServerSetting& Private() { return *PrivateServerSetting::GetInstance(); }

// When a key counts as given: "present" needs a non-null value, "member" only
// the key (null then reads as false, 0 or "").
enum class Test { kPresent, kMember, kAlways };

// `object` must be a JSON object, as isMember is not meant for other kinds; both callers see to
// that before their loops. The two tests differ only for a null: {"use_https": null} is skipped
// under kPresent, while {"comm_enca": null} under kMember goes on to the conversion.
bool Given(const Json::Value& object, const char* key, Test test) {
  switch (test) {
    case Test::kPresent:
      return object.isMember(key) && !object[key].isNull();
    case Test::kMember:
      return object.isMember(key);
    case Test::kAlways:
      return true;
  }
  return false;
}

// Conversions that never throw: a value of a kind that cannot be converted is
// a failed read and leaves the setting alone.
bool ReadBool(const Json::Value& v, bool* out) {
  // Numbers and null convert as well as true and false, so 1 reads as true; a text such as "true"
  // does not convert and is refused.
  if (!v.isConvertibleTo(Json::booleanValue))
    return false;
  *out = v.asBool();
  return true;
}
bool ReadInt(const Json::Value& v, int32_t* out) { return JsonAsInt(v, *out); }
bool ReadUInt(const Json::Value& v, uint32_t* out) { return JsonAsUInt(v, *out); }
// Numbers and booleans are taken in their text form (123 becomes "123"), null becomes ""; arrays
// and objects are refused.
bool ReadString(const Json::Value& v, std::string* out) {
  if (!v.isConvertibleTo(Json::stringValue))
    return false;
  *out = v.asString();
  return true;
}

// Names the key but not the value, so a mistyped secret does not reach the log this way.
void LogIgnored(const char* key) {
  YLOG_WAR("config key {0} holds a value of another type, ignored") << key;
}

// ---------------------------------------------------------------------------
// "global_config"

enum class Kind { kBool, kInt, kUInt, kString, kTimeout, kRetryTimes, kDownloadMax };

// One row of the table below. Only the pointer that matches `kind` is set and the others are null,
// so `kind` has to be looked at before a pointer is used. For kTimeout, kRetryTimes and
// kDownloadMax all four are null: ReadGlobalKey names their members itself.
struct GlobalKey {
  const char* key;
  Test test;
  Kind kind;
  bool GlobalConfig::*bool_field;
  int32_t GlobalConfig::*int_field;
  uint32_t GlobalConfig::*uint_field;
  std::string GlobalConfig::*string_field;
  const char* log;  // null: the value is not logged (secrets)
};

// Each of these four builders sets `kind` together with its one pointer, so a row that pairs a key
// with a member of another type does not compile. Rows written as plain braces would lose that
// check.
constexpr GlobalKey Bool(const char* key, Test test, bool GlobalConfig::*field, const char* log) {
  return {key, test, Kind::kBool, field, nullptr, nullptr, nullptr, log};
}
constexpr GlobalKey Int(const char* key, Test test, int32_t GlobalConfig::*field, const char* log) {
  return {key, test, Kind::kInt, nullptr, field, nullptr, nullptr, log};
}
constexpr GlobalKey UInt(const char* key, Test test, uint32_t GlobalConfig::*field, const char* log) {
  return {key, test, Kind::kUInt, nullptr, nullptr, field, nullptr, log};
}
constexpr GlobalKey Str(const char* key, Test test, std::string GlobalConfig::*field, const char* log) {
  return {key, test, Kind::kString, nullptr, nullptr, nullptr, field, log};
}
// For keys whose value is limited or checked before it is stored. The test is fixed to kPresent,
// so a null leaves the setting as it was.
constexpr GlobalKey Special(const char* key, Kind kind, const char* log) {
  return {key, Test::kPresent, kind, nullptr, nullptr, nullptr, nullptr, log};
}

constexpr Test P = Test::kPresent;
constexpr Test M = Test::kMember;

// In reading order.
const GlobalKey kGlobalKeys[] = {
    Str("db_encrypt_key", P, &GlobalConfig::db_encrypt_key_, nullptr),
    Str("push_cer_name", P, &GlobalConfig::push_cer_name_, nullptr),
    Str("push_token", P, &GlobalConfig::push_token_, nullptr),
    Bool("preload_attach", P, &GlobalConfig::preload_attach_, "Developer set custom config, preload:{0}"),
    Int("preload_image_quality", P, &GlobalConfig::preload_image_quality_,
        "Developer set custom config, pixel:{0}"),
    Str("preload_image_resize", P, &GlobalConfig::preload_image_resize_,
        "Developer set custom config, resize:{0}"),
    Str("preload_image_name_template", P, &GlobalConfig::preload_image_name_template_,
        "Developer set custom config, preload image name template:{0}"),
    Int("sdk_log_level", P, &GlobalConfig::sdk_log_level_, "Developer set custom config, log_level:{0}"),
    Bool("sync_session_ack", P, &GlobalConfig::sync_session_ack_,
         "Developer set custom config, sync_session_ack:{0}"),
    Bool("use_https", P, &GlobalConfig::use_https_, "Developer set use https :{0}"),
    Special("custom_timeout", Kind::kTimeout, "Developer set custom config, custom_timeout:{0}"),
    Special("login_retry_max_times", Kind::kRetryTimes,
            "Developer set custom config, custom_login_retry_times:{0}"),
    Bool("team_notification_unread_count", P, &GlobalConfig::team_notification_unread_count_,
         "Developer set team notification unread count :{0}"),
    Bool("vchat_miss_unread_count", P, &GlobalConfig::vchat_miss_unread_count_,
         "Developer set vchat miss unread count :{0}"),
    Bool("reset_unread_count_when_recall", P, &GlobalConfig::reset_unread_count_when_recall_,
         "Developer set reset unread count when recall :{0}"),
    Bool("upload_sdk_events_after_login", P, &GlobalConfig::upload_sdk_events_after_login_,
         "Developer set reset upload sdk logs after login :{0}"),
    Bool("animated_image_thumbnail_enabled", P, &GlobalConfig::animated_image_thumbnail_enabled_,
         "Developer set gif thumbail enabled : {0}"),
    Bool("client_antispam", P, &GlobalConfig::client_antispam_,
         "Developer set client antispam enabled : {0}"),
    Bool("team_msg_ack", P, &GlobalConfig::team_msg_ack_, "Developer set team message ack enabled : {0}"),
    Bool("need_update_lbs_befor_relogin", P, &GlobalConfig::need_update_lbs_befor_relogin_,
         "Developer set update lbs befor relogin enabled : {0}"),
    Bool("enable_markread_after_save_db_", P, &GlobalConfig::enable_markread_after_save_db_,
         "Developer set custom config, enable markread after save db_:{0}"),
    Bool("caching_markread_enabled", M, &GlobalConfig::caching_markread_enabled_,
         "Developer set caching markread enabled : {0}"),
    UInt("caching_markread_time", M, &GlobalConfig::caching_markread_time_,
         "Developer set caching markread time : {0}"),
    UInt("caching_markread_count", M, &GlobalConfig::caching_markread_count_,
         "Developer set caching markread count : {0}"),
    Bool("enable_user_datafile_backup", M, &GlobalConfig::enable_user_datafile_backup_,
         "Developer set enable_user_datafile_backup : {0}"),
    Bool("enable_user_datafile_restore", M, &GlobalConfig::enable_user_datafile_restore_,
         "Developer set enable_user_datafile_restore : {0}"),
    Bool("enable_user_datafile_defrestoreproc", M, &GlobalConfig::enable_user_datafile_defrestoreproc_,
         "Developer set enable_user_datafile_defrestoreproc : {0}"),
    Str("user_datafile_localbackup_folder", M, &GlobalConfig::user_datafile_localbackup_folder_,
        "Developer set user_datafile_localbackup_folder : {0}"),
    Int("ip_protocol_version", M, &GlobalConfig::ip_protocol_version_, "Developer set address_family : {0}"),
    Int("nego_key_neca", M, &GlobalConfig::nego_key_neca_, "nego key neca : {0}"),
    Int("comm_enca", M, &GlobalConfig::comm_neca_, "comm enca :{0}"),
    Bool("dedicated_cluste_flag", M, &GlobalConfig::dedicated_cluste_flag_, "special flag : {0}"),
    Int("hand_shake_type", M, &GlobalConfig::hand_shake_type_, "hand shake type : {0}"),
    Special("attachment_download_max_size", Kind::kDownloadMax,
            "Developer set attachment download max size : {0}"),
};

template <typename T>
void LogValue(const char* log, const T& value) {
  if (log)
    YLOG_APP(log) << value;
}

// Converts one value and stores it through the row's member pointer. `ok` says whether the
// conversion worked, not whether the value was taken: a download maximum of 0 converts, is
// dropped, and still leaves `ok` true.
void ReadGlobalKey(const GlobalKey& k, const Json::Value& value, GlobalConfig& config) {
  bool ok = false;
  switch (k.kind) {
    case Kind::kBool:
      if ((ok = ReadBool(value, &(config.*k.bool_field))))
        LogValue(k.log, config.*k.bool_field);
      break;
    case Kind::kInt:
      if ((ok = ReadInt(value, &(config.*k.int_field))))
        LogValue(k.log, config.*k.int_field);
      break;
    case Kind::kUInt:
      if ((ok = ReadUInt(value, &(config.*k.uint_field))))
        LogValue(k.log, config.*k.uint_field);
      break;
    case Kind::kString:
      if ((ok = ReadString(value, &(config.*k.string_field))))
        LogValue(k.log, config.*k.string_field);
      break;
    case Kind::kTimeout: {
      uint32_t raw = 0;
      if ((ok = ReadUInt(value, &raw))) {
        // Logged before the limits are applied, so the log shows the number the host sent, which
        // may differ from the one in use.
        LogValue(k.log, raw);
        // Read as unsigned, clamped as signed: huge values wrap below the floor.
        int32_t seconds = static_cast<int32_t>(raw);
        // For example 4294967295 has become -1 by now and ends at the minimum, not at the maximum.
        if (seconds < GlobalConfig::kCustomTimeoutMin)
          seconds = GlobalConfig::kCustomTimeoutMin;
        if (seconds > GlobalConfig::kCustomTimeoutMax)
          seconds = GlobalConfig::kCustomTimeoutMax;
        config.custom_timeout_ = seconds;
        // One key drives both timeouts, so they are equal whenever it has been read.
        config.ping_timeout_ = seconds;
      }
      break;
    }
    case Kind::kDownloadMax: {
      // 64 bits wide, so that a limit past the 32-bit range, such as 5368709120 bytes, is kept
      // whole.
      int64_t bytes = 0;
      // Taken only when positive: a bound of nothing would refuse every
      // attachment.
      if ((ok = base::core::ReadJsonInteger(value, bytes)) && bytes > 0) {
        config.attachment_download_max_size_ = bytes;
        LogValue(k.log, bytes);
      }
      break;
    }
    case Kind::kRetryTimes: {
      uint32_t raw = 0;
      // Taken only when positive as a signed number.
      if ((ok = ReadUInt(value, &raw)) && static_cast<int32_t>(raw) > 0) {
        // A number past the signed range is dropped here, not clamped like the timeout: 3000000000
        // turns into -1294967296, fails the test above, and the earlier count stays.
        config.login_retry_max_times_ = static_cast<int32_t>(raw);
        LogValue(k.log, config.login_retry_max_times_);
      }
      break;
    }
  }
  // Reached with `ok` false only when the value could not be converted; a number refused for its
  // size passes without this warning.
  if (!ok)
    LogIgnored(k.key);
}

// ---------------------------------------------------------------------------
// "private_server_setting"

enum class PrivateKind { kAppKey, kString, kList, kBool, kInt, kKeyPart };

// One row of the private table, filled by hand: `kind` selects the pointer ReadPrivateKey follows,
// so the two must agree, or a null member pointer is used. The kAppKey row has no pointer because
// its target lies in GlobalConfig. With `marks_private`, storing the key is enough to turn
// private_flag_ on.
struct PrivateKey {
  const char* key;
  Test test;
  PrivateKind kind;
  std::string PrivateServerSetting::*string_field;
  std::vector<std::string> PrivateServerSetting::*list_field;
  bool PrivateServerSetting::*bool_field;
  int32_t PrivateServerSetting::*int_field;
  const char* log;
  bool marks_private;
};

using PS = PrivateServerSetting;

// In reading order; "module" and "version" are read apart (legacy key).
const PrivateKey kPrivateKeys[] = {
    {"appkey", P, PrivateKind::kAppKey, nullptr, nullptr, nullptr, nullptr, "app key : {0}", false},
    {"ulk_accelerate_host", M, PrivateKind::kString, &PS::ulk_accelerate_host_, nullptr, nullptr, nullptr,
     "Accelerate host : {0}", false},
    {"ulk_accelerate", M, PrivateKind::kString, &PS::ulk_accelerate_, nullptr, nullptr, nullptr,
     "Accelerate address template : {0}", false},
    {"ulk_uploader_host", M, PrivateKind::kList, nullptr, &PS::ulk_uploader_host_, nullptr, nullptr,
     "private setting ulk upload host : {0}", true},
    {"use_test", M, PrivateKind::kBool, nullptr, nullptr, &PS::use_test_, nullptr, "use test srv : {0}", false},
    {"lbs", M, PrivateKind::kString, &PS::lbs_, nullptr, nullptr, nullptr, "lbs : {0}", true},
    {"ulk_lbs", M, PrivateKind::kString, &PS::ulk_lbs_, nullptr, nullptr, nullptr, "ulk lbs :{0}", true},
    {"statistics_report_url", M, PrivateKind::kString, &PS::statistics_report_url_, nullptr, nullptr, nullptr,
     "statistics report url : {0}", false},
    {"link", M, PrivateKind::kList, nullptr, &PS::link_, nullptr, nullptr, "default link : {0}", true},
    {"link_ipv6", M, PrivateKind::kList, nullptr, &PS::link_ipv6_, nullptr, nullptr, "default link ipv6 : {0}",
     true},
    {"ulk_uploader", M, PrivateKind::kList, nullptr, &PS::ulk_uploader_, nullptr, nullptr,
     "ulk upload host : {0}", true},
    {"probe_ipv4_url", M, PrivateKind::kString, &PS::probe_ipv4_url_, nullptr, nullptr, nullptr,
     "Developer set probe ipv4 url: {0}", true},
    {"probe_ipv6_url", M, PrivateKind::kString, &PS::probe_ipv6_url_, nullptr, nullptr, nullptr,
     "Developer set probe ipv6 url: {0}", true},
    {"ulk_downloader", M, PrivateKind::kString, &PS::ulk_downloader_, nullptr, nullptr, nullptr,
     "Download address template : {0}", true},
    // Key parts are never logged, only whether they were given.
    {"nego_key_enca_key_parta", M, PrivateKind::kKeyPart, &PS::nego_key_enca_key_parta_, nullptr, nullptr,
     nullptr, "initenc key1 is not empty", false},
    {"nego_key_enca_key_partb", M, PrivateKind::kKeyPart, &PS::nego_key_enca_key_partb_, nullptr, nullptr,
     nullptr, "initenc key2 is not empty", false},
    {"nego_key_enca_key_version", M, PrivateKind::kInt, nullptr, nullptr, nullptr,
     &PS::nego_key_enca_key_version_, "initenc key version:{0}", false},
};

// True when the key was stored.
bool ReadPrivateKey(const PrivateKey& k, const Json::Value& value, PS& setting) {
  std::string text;
  switch (k.kind) {
    case PrivateKind::kAppKey:
      // Writes over the key that ParseJsonForYubComponent took from the root's "app_key", so an
      // "appkey" in the private source wins.
      if (!ReadString(value, &Global().app_key_))
        return false;
      YLOG_APP(k.log) << Global().app_key_;
      return true;
    // Addresses may carry a token in their query or credentials before the
    // host: only scheme, host and path reach the log.
    case PrivateKind::kString:
      if (!ReadString(value, &(setting.*k.string_field)))
        return false;
      YLOG_APP(k.log) << net::LoggableUrl(setting.*k.string_field);
      return true;
    case PrivateKind::kKeyPart:
      if (!ReadString(value, &(setting.*k.string_field)))
        return false;
      YLOG_APP(k.log);
      return true;
    case PrivateKind::kList:
      // The JSON value is a single text, not an array: it is added behind what the list already
      // holds, and an array fails the conversion and is not stored.
      if (!ReadString(value, &text))
        return false;
      (setting.*k.list_field).push_back(text);
      YLOG_APP(k.log) << net::LoggableUrl(text);
      return true;
    case PrivateKind::kBool:
      if (!ReadBool(value, &(setting.*k.bool_field)))
        return false;
      YLOG_APP(k.log) << setting.*k.bool_field;
      return true;
    case PrivateKind::kInt:
      if (!ReadInt(value, &(setting.*k.int_field)))
        return false;
      YLOG_APP(k.log) << setting.*k.int_field;
      return true;
  }
  return false;
}

// The settings as the level-6 dump shows them: secrets and key parts left out,
// addresses cut to scheme, host and path.
Json::Value WithoutSecrets(const Json::Value& root) {
  // A deep copy: the parse still needs the secrets, so they may only be taken out of what is
  // logged.
  Json::Value copy = root;
  // This dump does not look at the tables' log texts, so a null `log` does not keep a key out of
  // it; a new secret needs its own row here. "module" is listed because ParsePrivateServerSetting
  // may store it as the first key part.
  const struct {
    const char* object;
    const char* member;
  } kSecrets[] = {
      {"global_config", "db_encrypt_key"},
      {"global_config", "push_token"},
      {"private_server_setting", "nego_key_enca_key_parta"},
      {"private_server_setting", "nego_key_enca_key_partb"},
      {"private_server_setting", "module"},
  };
  for (const auto& secret : kSecrets) {
    // Asked of the const root, since operator[] on the copy would add a missing object, and
    // removeMember can only work on an object.
    if (root.isMember(secret.object) && root[secret.object].isObject())
      copy[secret.object].removeMember(secret.member);
  }
  // The private settings' texts are addresses: their queries and credentials stay out.
  Json::Value& addresses = copy["private_server_setting"];
  if (addresses.isObject()) {
    // getMemberNames returns its own list of names, so replacing values inside the loop does not
    // disturb the walk.
    for (const std::string& name : addresses.getMemberNames()) {
      Json::Value& value = addresses[name];
      if (value.isString())
        value = net::LoggableUrl(value.asString());
      // A text, number or boolean has no elements, so the loop body runs only for arrays and
      // nested objects.
      for (Json::Value& item : value)
        if (item.isString())
          item = net::LoggableUrl(item.asString());
    }
  } else if (!root.isMember("private_server_setting")) {
    // The lookup above has just added a null member to the copy; without this the dump would show
    // a key the host did not send.
    copy.removeMember("private_server_setting");
  }
  return copy;
}

}  // namespace

// Takes the rows in table order; one that cannot be converted is skipped and the rest are still
// read. Given anything but an object it reads no key, yet still resets the four members below and
// applies the log level's floor.
bool ParseGlobalConfig(const Json::Value& global_config) {
  GlobalConfig& config = Global();
  // Only these four return to their defaults when a parse leaves them out.
  config.db_encrypt_key_.clear();
  config.preload_attach_ = true;
  config.preload_image_quality_ = -1;
  config.preload_image_resize_.clear();
  if (global_config.isObject()) {
    for (const GlobalKey& k : kGlobalKeys) {
      if (Given(global_config, k.key, k.test))
        ReadGlobalKey(k, global_config[k.key], config);
    }
  }
  // Runs whether or not the key was given, so the stored level is corrected after each parse: 4 or
  // less, negative numbers included, becomes the floor, while 5 and above stay as they are.
  if (config.sdk_log_level_ <= 4)
    config.sdk_log_level_ = GlobalConfig::kLogLevelFloor;
  return true;
}

// Chooses one source, reads the table from it, then applies the legacy keys. Both false returns
// come before the setting is touched, so private_flag_ and the addresses then stay as they were.
bool ParsePrivateServerSetting(const Json::Value& root) {
  // Read-only from here on: operator[] on a const value never adds members.
  std::string path;
  // A path that is missing, empty, or an array or object leaves `path` empty and so leads to the
  // default file.
  if (root.isMember("server_conf_file_path"))
    ReadString(root["server_conf_file_path"], &path);
  bool from_default_file = false;
  if (path.empty()) {
    const std::string folder = g_server_conf_folder_for_testing.empty()
                                   ? base::extension::GetCurrentModuleDirectory()
                                   : g_server_conf_folder_for_testing;
    const std::string candidate = folder + "yub_server.conf";
    // The folder must be known: with an empty one the candidate would be a bare file name, looked
    // up in the process's working directory.
    if (!folder.empty() && nbase::FilePathIsExist(candidate, false)) {
      path = candidate;
      from_default_file = true;
    }
  }

  Json::Value file_setting;
  // Will point either at the local file_setting or into root; both outlive the reading below.
  const Json::Value* source = nullptr;
  std::string file_text;
  // A file that cannot be read falls through to the inline object, and a named one is not replaced
  // by the default file. A file that was read but holds no JSON object ends the call instead, even
  // when an inline object is there.
  if (!path.empty() && nbase::ReadFileToString(path, file_text)) {
    if (!ParseJsonString(file_text, file_setting) || !file_setting.isObject()) {
      YLOG_WAR("##Parse private server data error file path {0}") << path;
      return false;
    }
    source = &file_setting;
    if (from_default_file || root.isMember("private_server_setting"))
      YLOG_APP("private server setting read from {0}; an inline private_server_setting is not used")
          << path;
  } else if (root.isMember("private_server_setting")) {
    source = &root["private_server_setting"];
  } else {
    return false;
  }

  PS& setting = Private();
  // The flag is worked out anew from this source alone. The other members are not reset, so a key
  // left out keeps what its member held.
  setting.private_flag_ = false;
  const Json::Value empty_object(Json::objectValue);
  // An inline setting of another kind, such as a text or null, counts as an object without keys:
  // nothing is stored from it, but the check at the end still runs and the result is true.
  const Json::Value& s = source->isObject() ? *source : empty_object;
  for (const PrivateKey& k : kPrivateKeys) {
    // The order of the conditions matters: the row is stored before `marks_private` is looked at,
    // so unmarked rows are stored too, and a marked row that fails to convert does not set the
    // flag. For example "lbs" turns the flag on, while "use_test" alone leaves it off.
    if (Given(s, k.key, k.test) && ReadPrivateKey(k, s[k.key], setting) && k.marks_private)
      setting.private_flag_ = true;
  }
  std::string module;
  int32_t version = 0;
  if (s.isMember("module"))
    ReadString(s["module"], &module);
  if (s.isMember("version") && !ReadInt(s["version"], &version))
    LogIgnored("version");

  // Without a key that marks the setting as private, "module" and "version" have no effect.
  if (setting.private_flag_) {
    // Comes after the table has been read, so whatever the service takes from the setting is the
    // new state. Skipped when no such service is found.
    if (auto* lbs = base::core::ServiceOf<yub::service::IAddressDiscoveryHooks>(yub::service::IYubCore_Get()))
      lbs->InitHosts();
    // The newer key part wins over the legacy one. With "lbs", "module": "abc" and "version": 3,
    // and no first key part held, the parts become "abc" and "10001" and the version 3; a missing
    // "version" gives 0. The two global settings become 1 whatever "global_config" said, which
    // works only because that object was read earlier.
    if (!module.empty() && setting.nego_key_enca_key_parta_.empty()) {
      setting.nego_key_enca_key_parta_ = module;
      setting.nego_key_enca_key_partb_ = "10001";
      setting.nego_key_enca_key_version_ = version;
      Global().nego_key_neca_ = 1;
      Global().comm_neca_ = 1;
    }
  }
  setting.CheckConfig();
  return true;
}

// A null text, one that does not parse, and JSON that is no object are turned away before anything
// is stored or logged here.
bool ParseJsonForYubComponent(const char* text) {
  Json::Value parsed;
  if (!text || !ParseJsonString(text, parsed) || !parsed.isObject())
    return false;
  const Json::Value& root = parsed;
  YLOG_PRO("yub config data: {0}") << base::extension::WriteStyledJson(WithoutSecrets(root));

  std::string app_key;
  if (root.isMember("app_key"))
    ReadString(root["app_key"], &app_key);
  // Assigned even when empty, so a key from an earlier initialisation does not live on when this
  // JSON has none.
  Global().app_key_ = app_key;
  // A missing key reads as null from the const root, so no isMember is needed. Without an object
  // ParseGlobalConfig is not called, and its resets do not happen either.
  if (root["global_config"].isObject())
    ParseGlobalConfig(root["global_config"]);
  // The result is not used, since false is also the answer for a host that gave no private setting
  // at all, and that does not fail the initialisation.
  ParsePrivateServerSetting(root);
  // Covers the case where the call above returned false before it came to its own check.
  Private().CheckConfig();

  // The global settings are examined only when the private ones have passed.
  const bool ok = Private().ExamineConfig() && Global().ExamineConfig();
  if (ok) {
    // Left until now because the private source may have replaced the app key, and a key from
    // settings that failed is not handed on. Without a core the key simply stays in GlobalConfig.
    if (auto core = yub::service::IYubCore_Get())
      core->SetAppToken(Global().app_key_);
  }
  return ok;
}

void SetServerConfFolderForTesting(const std::string& folder) { g_server_conf_folder_for_testing = folder; }

}  // namespace yub

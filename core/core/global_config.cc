/*
 * Copies the developer settings from parsed JSON into the shared configuration and checks that the
 * handshake settings fit together. Most members keep their present value when their key is absent,
 * while a few are reset first. Numbers with limits are read into a local and stored only after
 * they were clamped or tested. ExamineConfig reads what ApplyJson stored, so it belongs after it.
 */
#include "core/core/global_config.h"

#include <algorithm>

#include <json/value.h>

#include "core/core/json_config_field.h"
#include "extension/log/log.h"

namespace base {
namespace core {

// A value that is not an object changes no setting, apart from the log-level floor at the end.
void GlobalConfig::ApplyJson(const Json::Value& global_config) {
  if (global_config.isObject()) {
    // These four come back to their defaults when a parse leaves them out.
    db_encrypt_key_.clear();
    preload_attach_ = true;
    preload_image_quality_ = -1;
    preload_image_resize_.clear();

    const Json::Value& c = global_config;
    ReadConfigString(c, "push_token", push_token_);
    ReadConfigString(c, "push_cer_name", push_cer_name_);
    ReadConfigString(c, "db_encrypt_key", db_encrypt_key_);
    ReadConfigBool(c, "preload_attach", preload_attach_);
    ReadConfigString(c, "preload_image_name_template", preload_image_name_template_);
    ReadConfigInt(c, "preload_image_quality", preload_image_quality_);
    ReadConfigString(c, "preload_image_resize", preload_image_resize_);
    ReadConfigInt(c, "sdk_log_level", sdk_log_level_);
    ReadConfigBool(c, "sync_session_ack", sync_session_ack_);
    int64_t timeout = 0;
    if (ReadConfigInt64(c, "custom_timeout", timeout)) {
      // Clamped while still 64 bits wide, so that a huge number becomes 60 instead of being cut
      // off by the cast. A value of 5 becomes 15, and 45 stays 45.
      timeout = std::clamp<int64_t>(timeout, kCustomTimeoutMin, kCustomTimeoutMax);
      custom_timeout_ = static_cast<int32_t>(timeout);
      // The ping time-out has no key of its own here and follows the custom one.
      ping_timeout_ = custom_timeout_;
    }
    int32_t retries = 0;
    // Zero or a negative count is ignored and leaves the earlier one in force.
    if (ReadConfigInt(c, "login_retry_max_times", retries) && retries > 0)
      login_retry_max_times_ = retries;
    ReadConfigBool(c, "use_https", use_https_);
    ReadConfigBool(c, "team_notification_unread_count", team_notification_unread_count_);
    ReadConfigBool(c, "vchat_miss_unread_count", vchat_miss_unread_count_);
    ReadConfigBool(c, "reset_unread_count_when_recall", reset_unread_count_when_recall_);
    ReadConfigBool(c, "upload_sdk_events_after_login", upload_sdk_events_after_login_);
    ReadConfigBool(c, "animated_image_thumbnail_enabled", animated_image_thumbnail_enabled_);
    ReadConfigBool(c, "client_antispam", client_antispam_);
    ReadConfigBool(c, "team_msg_ack", team_msg_ack_);
    ReadConfigBool(c, "need_update_lbs_befor_relogin", need_update_lbs_befor_relogin_);
    ReadConfigBool(c, "enable_markread_after_save_db_", enable_markread_after_save_db_);
    ReadConfigBool(c, "caching_markread_enabled", caching_markread_enabled_);
    ReadConfigInt(c, "caching_markread_time", caching_markread_time_);
    ReadConfigInt(c, "caching_markread_count", caching_markread_count_);
    ReadConfigBool(c, "enable_user_datafile_backup", enable_user_datafile_backup_);
    ReadConfigBool(c, "enable_user_datafile_restore", enable_user_datafile_restore_);
    ReadConfigBool(c, "enable_user_datafile_defrestoreproc", enable_user_datafile_defrestoreproc_);
    ReadConfigString(c, "user_datafile_localbackup_folder", user_datafile_localbackup_folder_);
    ReadConfigInt(c, "ip_protocol_version", ip_protocol_version_);
    ReadConfigBool(c, "dedicated_cluste_flag", dedicated_cluste_flag_);
    ReadConfigInt(c, "nego_key_neca", nego_key_neca_);
    ReadConfigInt(c, "comm_enca", comm_neca_);
    ReadConfigInt(c, "hand_shake_type", hand_shake_type_);
    int64_t download_max = 0;
    // Zero does not mean "no limit": only a positive size replaces the present bound.
    if (ReadConfigInt64(c, "attachment_download_max_size", download_max) && download_max > 0)
      attachment_download_max_size_ = download_max;
  }
  // Stands outside the object test, so it also raises a level that was set by other means; 3
  // becomes 5, while 6 stays.
  if (sdk_log_level_ < kLogLevelFloor)
    sdk_log_level_ = kLogLevelFloor;
}

// Only handshake type 1 is restricted, and it needs both algorithm settings to be 1. Type 1 with 1
// and 2 is logged and refused; the same pair with another type passes.
bool GlobalConfig::ExamineConfig() const {
  if (hand_shake_type_ != 1)
    return true;
  if (nego_key_neca_ == 1 && comm_neca_ == 1)
    return true;
  YLOG_ERR("ERR: hand_shake_type_ == {0}, nego_key_neca_ = {1} || comm_neca_={2}")
      << hand_shake_type_ << nego_key_neca_ << comm_neca_;
  return false;
}

}  // namespace core
}  // namespace base

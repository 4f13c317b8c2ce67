#ifndef CORE_CORE_GLOBAL_CONFIG_H_
#define CORE_CORE_GLOBAL_CONFIG_H_

#include <cstdint>
#include <string>

#include "extension/memory/singleton.h"
#include "zorvane_export.h"

namespace Json {
class Value;
}

namespace base {
namespace core {

// The developer settings of the initialisation JSON; one instance per process,
// shared by both SDK libraries. Written during initialisation (and by a chatroom
// entry) on the initialising thread, read everywhere else.
class ZORVANE_EXPORT GlobalConfig : public nbase::Singleton<GlobalConfig, true> {
 public:
  static constexpr int32_t kLogLevelFloor = 5;
  static constexpr int32_t kCustomTimeoutMin = 15;
  static constexpr int32_t kCustomTimeoutMax = 60;
  // The bound of an attachment the library downloads for a message (4 GiB),
  // above any file a host sends through it.
  static constexpr int64_t kAttachmentDownloadMaxDefault = int64_t{4} << 30;

  GlobalConfig() = default;
  ~GlobalConfig() override = default;

  // Stores the members of a "global_config" object with their rules: the
  // time-out clamp, the retry-count floor, the log-level floor and the reset of
  // the four per-parse fields. Members of the wrong JSON type are ignored.
  void ApplyJson(const Json::Value& global_config);

  // False (and logged) when the old handshake is asked for with anything but RSA
  // and RC4.
  [[nodiscard]] bool ExamineConfig() const;

  std::string app_key_;
  std::string push_token_;
  std::string push_cer_name_;
  std::string db_encrypt_key_;
  bool preload_attach_ = true;
  std::string preload_image_name_template_ = "thumb_{filename}";
  int32_t preload_image_quality_ = -1;
  std::string preload_image_resize_;
  int32_t sdk_log_level_ = 5;
  bool sync_session_ack_ = true;
  int32_t custom_timeout_ = 30;
  int32_t ping_timeout_ = 30;
  int32_t login_retry_max_times_ = 3;
  bool use_https_ = true;
  bool team_notification_unread_count_ = false;
  bool vchat_miss_unread_count_ = false;
  bool reset_unread_count_when_recall_ = false;
  bool upload_sdk_events_after_login_ = false;
  bool animated_image_thumbnail_enabled_ = false;
  bool client_antispam_ = false;
  bool team_msg_ack_ = false;
  bool need_update_lbs_befor_relogin_ = false;
  bool enable_markread_after_save_db_ = false;  // key "enable_markread_after_save_db_"
  bool caching_markread_enabled_ = false;
  uint32_t caching_markread_time_ = 1000;
  uint32_t caching_markread_count_ = 10;
  bool enable_user_datafile_backup_ = true;
  bool enable_user_datafile_restore_ = false;
  bool enable_user_datafile_defrestoreproc_ = false;
  std::string user_datafile_localbackup_folder_;
  int32_t ip_protocol_version_ = 0;
  bool dedicated_cluste_flag_ = false;
  int32_t nego_key_neca_ = 1;
  int32_t comm_neca_ = 1;  // key "comm_enca"
  int32_t hand_shake_type_ = 1;
  // "attachment_download_max_size" (bytes, above 0): no message attachment
  // is downloaded beyond it, whatever its message declares.
  int64_t attachment_download_max_size_ = kAttachmentDownloadMaxDefault;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_GLOBAL_CONFIG_H_

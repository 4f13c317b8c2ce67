#ifndef CORE_CORE_SYSTEM_INFO_H_
#define CORE_CORE_SYSTEM_INFO_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "extension/memory/singleton.h"
#include "zorvane_export.h"

namespace base {
namespace core {

// What the SDK libraries know about the device and the app; one instance per
// process. Any thread may read; the SDK's setters write from theirs, so the text
// fields are reached through the lock-taking accessors.
class ZORVANE_EXPORT SystemInfo : public nbase::Singleton<SystemInfo, true> {
 public:
  SystemInfo() = default;
  ~SystemInfo() override = default;

  std::string os_version();
  void set_os_version(const std::string& version);
  std::string device_token();
  void set_device_token(const std::string& token);
  std::string device_token_name();
  void set_device_token_name(const std::string& name);

  // 0 no network, 1 default, 2 cellular.
  std::atomic<int32_t> network_type_{1};
  // 2 while the app is in the background, 0 in the foreground.
  std::atomic<int32_t> app_state_{0};

 private:
  friend std::string GetSystemVersion();

  std::mutex lock_;
  std::string os_version_;
  std::string device_token_;
  std::string device_token_name_;
};

ZORVANE_EXPORT int GetProtocolVersion();
ZORVANE_EXPORT int GetSDKInternalVersion();
ZORVANE_EXPORT std::string GetDeviceToken();
ZORVANE_EXPORT std::string GetDeviceTokenName();
// The OS version; filled from the platform on the first read while empty.
ZORVANE_EXPORT std::string GetSystemVersion();
ZORVANE_EXPORT std::string GetUUID();
ZORVANE_EXPORT std::string GetLoginDeviceID();
// The device UUID, or the hardware address when there is none.
ZORVANE_EXPORT std::string GetLoginDeviceIDEx();
// {"mac":{"code":"00000000","id":<mac>},"uuid":{"code":"00000000","id":<md5 of device id>}}
ZORVANE_EXPORT std::string GetSpamID();
// The same text over a hardware address the caller has already read.
ZORVANE_EXPORT std::string GetSpamID(const std::string& mac);
// 32 lower-case hex characters of the MD5 digest of the bytes of `text`.
ZORVANE_EXPORT std::string GetMD5(const std::string& text);
ZORVANE_EXPORT std::string GetIDFA();
ZORVANE_EXPORT bool IsInBackground();
ZORVANE_EXPORT bool IsUsingWWAN();
ZORVANE_EXPORT bool CanConnectInternet();

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_SYSTEM_INFO_H_

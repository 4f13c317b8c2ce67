/*
 * Answers questions about the machine and the app's state, partly from one shared SystemInfo and
 * partly by asking the platform helpers on each call. The text fields of SystemInfo are read and
 * written under its lock and handed out as copies, while app state and network type are atomics
 * read without it. The system version is the one text filled in on demand: it is asked from the
 * platform once and then kept.
 */
#include "core/core/system_info.h"

#include <json/value.h>

#include "extension/device/device_id.h"
#include "extension/encrypt/encrypt_impl.h"
#include "extension/encrypt/uuid.h"
#include "extension/json/json_writer.h"
#include "extension/system/os_info.h"
#include "system/mac_address.h"
#include "system/platform_info.h"

namespace base {
namespace core {

namespace {

constexpr int kProtocolVersion = 1;

// The hardware address text, empty when the machine has none.
std::string MacAddress() {
  std::string mac;
  // Cleared on failure, so that callers can test for empty and do not see text a failed call may
  // have left.
  if (!base::extension::GetMacAddress(mac))
    mac.clear();
  return mac;
}
constexpr int kSDKInternalVersion = 78;

SystemInfo* Info() {
  return nbase::Singleton<SystemInfo, true>::GetInstance();
}

}  // namespace

std::string SystemInfo::os_version() {
  std::lock_guard<std::mutex> guard(lock_);
  return os_version_;
}

void SystemInfo::set_os_version(const std::string& version) {
  std::lock_guard<std::mutex> guard(lock_);
  os_version_ = version;
}

std::string SystemInfo::device_token() {
  std::lock_guard<std::mutex> guard(lock_);
  return device_token_;
}

void SystemInfo::set_device_token(const std::string& token) {
  std::lock_guard<std::mutex> guard(lock_);
  device_token_ = token;
}

std::string SystemInfo::device_token_name() {
  std::lock_guard<std::mutex> guard(lock_);
  return device_token_name_;
}

void SystemInfo::set_device_token_name(const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  device_token_name_ = name;
}

int GetProtocolVersion() {
  return kProtocolVersion;
}

int GetSDKInternalVersion() {
  return kSDKInternalVersion;
}

std::string GetDeviceToken() {
  return Info()->device_token();
}

std::string GetDeviceTokenName() {
  return Info()->device_token_name();
}

std::string GetSystemVersion() {
  SystemInfo* info = Info();
  {
    std::lock_guard<std::mutex> guard(info->lock_);
    // A version stored earlier, by set_os_version or by a previous call, wins over the platform's.
    if (!info->os_version_.empty())
      return info->os_version_;
  }
  // Asked outside the lock; a concurrent first caller asks too, and the first to
  // store wins, so every caller answers the same text.
  std::string platform = base::extension::GetOSVersionString();
  std::lock_guard<std::mutex> guard(info->lock_);
  if (info->os_version_.empty())
    info->os_version_ = platform;
  return info->os_version_;
}

std::string GetUUID() {
  return base::extension::UUIDGenerate();
}

std::string GetLoginDeviceID() {
  return base::extension::GetDeviceUUID();
}

std::string GetLoginDeviceIDEx() {
  std::string id = base::extension::GetDeviceUUID();
  // The hardware address stands in only when there is no device UUID; the result is still empty
  // when both are missing.
  if (id.empty())
    id = MacAddress();
  return id;
}

std::string GetSpamID() { return GetSpamID(MacAddress()); }

std::string GetSpamID(const std::string& mac) {
  Json::Value root;
  // The address goes in as given, even when empty, while the device UUID below goes in only as its
  // MD5. Writing through the nested keys creates the inner objects.
  root["mac"]["id"] = mac;
  root["mac"]["code"] = "00000000";
  root["uuid"]["id"] = GetMD5(base::extension::GetDeviceUUID());
  root["uuid"]["code"] = "00000000";
  return base::extension::WriteCompactJson(root);
}

std::string GetMD5(const std::string& text) {
  return base::extension::GetMD5(text);
}

// Returns what GetIDFV gives, despite the different name.
std::string GetIDFA() {
  return base::extension::GetIDFV();
}

bool IsInBackground() {
  return Info()->app_state_.load() == 2;
}

bool IsUsingWWAN() {
  return Info()->network_type_.load() == 2;
}

bool CanConnectInternet() {
  // Any value but 0 counts, so whenever IsUsingWWAN holds (2) this holds for the same value too.
  return Info()->network_type_.load() != 0;
}

}  // namespace core
}  // namespace base

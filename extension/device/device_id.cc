#include "extension/device/device_id.h"

#include <mutex>

#include "extension/device/device_db.h"
#include "extension/encrypt/uuid.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"

namespace base {
namespace extension {

namespace {

constexpr int kDeviceIdentifierType = 1;

std::string LoadOrCreate() {
  const std::string folder = internal::GetDevDBFilePath();
  if (folder.empty() || !nbase::CreateDirectory(folder)) return std::string();
  DeviceDB store;
  (void)store.Load(folder + "fdev.db");
  DeviceData data;
  data.type = kDeviceIdentifierType;
  if (store.QueryDeviceData(data)) return data.value;
  data.value = UUIDGenerate();
  // A failed write is logged by the store; the new identifier still serves
  // this process.
  (void)store.WriteDeviceData(data);
  return data.value;
}

}  // namespace

std::string GetDeviceUUID() {
  std::string platform_id = internal::GetDeviceUUID();
  if (!platform_id.empty()) return platform_id;
  return internal::LoadDeviceUUID();
}

namespace internal {

std::string GetDeviceUUID() { return std::string(); }

std::string LoadDeviceUUID() {
  static std::once_flag once;
  static std::string cached;
  std::call_once(once, [] { cached = LoadOrCreate(); });
  return cached;
}

std::string GetDevDBFilePath() {
  const std::string data_folder = GetSysLocalAppDataDir();
  if (data_folder.empty()) return std::string();
  return data_folder + "fenv/";
}

}  // namespace internal

}  // namespace extension
}  // namespace base

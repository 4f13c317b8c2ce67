#ifndef EXTENSION_DEVICE_DEVICE_DB_H_
#define EXTENSION_DEVICE_DEVICE_DB_H_

#include <cstdint>
#include <mutex>
#include <string>

#include "zorvane_export.h"

namespace base {
namespace extension {

// Type 1 is the device identifier.
struct ZORVANE_EXPORT DeviceData {
  int32_t type = 0;
  std::string value;
};

// The device store: one JSON object in a small file, each member a device
// data type (as decimal text) mapped to a string. Each call reads the file
// afresh; callers on several threads need no lock of their own, but two
// writers of the same file race (the first device-identifier load is the
// only writer in the process).
class ZORVANE_EXPORT DeviceDB {
 public:
  DeviceDB();
  virtual ~DeviceDB();
  DeviceDB(const DeviceDB&) = delete;
  DeviceDB& operator=(const DeviceDB&) = delete;

  // Remembers the file path; the file is neither opened nor tested.
  bool Load(const std::string& path);
  void Close();
  bool IsValid() const;
  // Sets the member of data.type to data.value, keeping every other member;
  // a file that is not a JSON object counts as empty. False when the file
  // could not be written.
  [[nodiscard]] bool WriteDeviceData(const DeviceData& data);
  // Fills data.value when the member of data.type is a string.
  [[nodiscard]] bool QueryDeviceData(DeviceData& data);
  // Deletes the file.
  bool ClearDeviceData();

 private:
  std::string path_;
  std::recursive_mutex lock_;  // kept for layout; no operation needs it
  std::string reserved_;
};

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_DEVICE_DEVICE_DB_H_

#include "extension/device/device_db.h"

#include <json/value.h>
#include <unistd.h>

#include <memory>

#include "extension/file_util/file_util.h"
#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"

namespace base {
namespace extension {

namespace {

// The file's object; an empty object for a missing, empty or damaged file or
// one whose root is not an object.
Json::Value ReadStore(const std::string& path) {
  std::string text;
  if (!nbase::ReadFileToString(path, text) || text.empty()) return Json::Value(Json::objectValue);
  Json::Value root;
  if (!ParseJson(text, root) || !root.isObject())
    return Json::Value(Json::objectValue);
  return root;
}

}  // namespace

DeviceDB::DeviceDB() = default;

DeviceDB::~DeviceDB() = default;

bool DeviceDB::Load(const std::string& path) {
  path_ = path;
  return true;
}

void DeviceDB::Close() {}

bool DeviceDB::IsValid() const { return true; }

bool DeviceDB::WriteDeviceData(const DeviceData& data) {
  Json::Value root = ReadStore(path_);
  root[std::to_string(data.type)] = data.value;
  const std::string text = WriteCompactJson(root);
  // Written beside the store and moved over it, so a crash mid-write never
  // leaves a damaged store (which would cost the machine its identifier).
  const std::string temp = path_ + "." + std::to_string(getpid()) + ".tmp";
  if (nbase::WriteFile(temp, text) == static_cast<int>(text.size()) && nbase::MoveFile(temp, path_)) return true;
  nbase::DeleteFile(temp);
  YLOG_WAR("[device] writing the device store failed: {0}") << path_;
  return false;
}

bool DeviceDB::QueryDeviceData(DeviceData& data) {
  const Json::Value root = ReadStore(path_);
  const std::string name = std::to_string(data.type);
  if (!root.isMember(name) || !root[name].isString()) return false;
  data.value = root[name].asString();
  return true;
}

bool DeviceDB::ClearDeviceData() {
  nbase::DeleteFile(path_);
  return true;
}

}  // namespace extension
}  // namespace base

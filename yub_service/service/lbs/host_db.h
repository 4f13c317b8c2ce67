#ifndef YUB_SERVICE_SERVICE_LBS_HOST_DB_H_
#define YUB_SERVICE_SERVICE_LBS_HOST_DB_H_

#include <cstdint>
#include <string>

#include "extension/memory/singleton.h"
#include "yub_service/db/biz_database.h"

namespace yub {
namespace service {

// Kinds of stored default hosts.
enum DefaultHostType : int32_t {
  kDefaultHostLink = 1,
};

struct HostData {
  int32_t type = 0;
  std::string address;
  uint16_t port = 0;
};

// host.db in the application data folder: the default link address, kept
// across restarts. Any thread: every statement holds the store's lock.
class HostDB : public BizDatabaseSingleton<HostDB>, public nbase::Singleton<HostDB, true> {
 public:
  HostDB() : BizDatabaseSingleton<HostDB>(1) {}
  ~HostDB() override = default;

  bool Load() { return CreateDB(); }
  bool Close() { return CloseDB(); }
  bool WriteHostData(const HostData& data);
  bool UpdateHostData(const HostData& data);
  // Updates the row of the record's type, or inserts one.
  void SaveHostData(const HostData& data);
  bool GetHostDataByType(DefaultHostType type, HostData& data);

  std::string GetDBPath() override;
  std::string GetEncryptKey() override { return std::string(); }
  int GetNewestVersion() override { return 1; }
  bool OnBeforCreateDatabase(PretreatmentConfig& config) override;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_LBS_HOST_DB_H_

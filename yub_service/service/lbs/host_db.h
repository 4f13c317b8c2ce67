#ifndef YUB_SERVICE_SERVICE_LBS_HOST_DB_H_
#define YUB_SERVICE_SERVICE_LBS_HOST_DB_H_

#include <cstdint>
#include <map>
#include <optional>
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
// This store is the file's only writer, so the rows it has read or written
// since it opened are answered from memory: every login reads the default
// link twice after the discovery reply, and each read would be a read
// transaction on the login road.
class HostDB : public BizDatabaseSingleton<HostDB>, public nbase::Singleton<HostDB, true> {
 public:
  HostDB() : BizDatabaseSingleton<HostDB>(1) {}
  ~HostDB() override = default;

  bool Load();
  bool Close();
  bool WriteHostData(const HostData& data);
  bool UpdateHostData(const HostData& data);
  // Updates the row of the record's type, or inserts one.
  void SaveHostData(const HostData& data);
  bool GetHostDataByType(DefaultHostType type, HostData& data);

  std::string GetDBPath() override;
  std::string GetEncryptKey() override { return std::string(); }
  int GetNewestVersion() override { return 1; }
  bool OnBeforCreateDatabase(PretreatmentConfig& config) override;

 private:
  // Under db_lock(): the row of each type known since the store opened;
  // nullopt when the store holds no row of that type.
  std::map<int32_t, std::optional<HostData>> known_rows_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_LBS_HOST_DB_H_

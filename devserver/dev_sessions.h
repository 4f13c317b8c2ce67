#ifndef DEVSERVER_DEV_SESSIONS_H_
#define DEVSERVER_DEV_SESSIONS_H_

// Who is logged in on which link connection of the development server. The
// auth service writes it; every service reads it to find an account's
// clients. Safe to use from any connection thread.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/link/loopback_wire.h"

namespace testing_support {

struct DevClient {
  int connection = 0;
  std::string account;
  uint32_t client_type = 0;
  std::string os;
  std::string mac;
  std::string device_id;
  std::string custom_tag;
  uint64_t login_time = 0;  // milliseconds since the epoch

  // The other-client record of login answers and multi-device notices.
  WireBag ToBag() const;
};

class DevSessions {
 public:
  // Replaces whatever was logged in on that connection.
  void Add(const DevClient& client);
  // False when nobody was logged in there.
  bool Remove(int connection, DevClient* removed = nullptr);
  bool Find(int connection, DevClient* out) const;
  // Whoever is logged in as `account`, however the name is written.
  std::vector<DevClient> OfAccount(const std::string& account) const;
  std::vector<DevClient> All() const;

 private:
  mutable std::mutex lock_;
  std::vector<DevClient> clients_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_SESSIONS_H_

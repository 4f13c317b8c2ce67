#ifndef DEVSERVER_DEV_FRIEND_SERVICE_H_
#define DEVSERVER_DEV_FRIEND_SERVICE_H_

// Service 12 of the development server: friend requests (by verify type),
// deletions, updates and friend-list fetches over one relation table shared
// by every client, so that two clients see each other's changes as pushes.
// The table starts from the fixture's member "friends":
//   [{"account": "alice", "friend": "bob", "alias": "", "ex": "", "server_ex": "",
//     "flag": 1, "beflag": 1}, ...]
// (one entry per direction; flag and beflag default to 1). Runs on the
// connection threads; the table has its own lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "devserver/dev_service.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

class DevFriendService : public DevService {
 public:
  static constexpr uint8_t kSid = 12;
  static constexpr uint8_t kAdd = 1;
  static constexpr uint8_t kDelete = 2;
  static constexpr uint8_t kUpdate = 3;
  static constexpr uint8_t kGetList = 4;
  static constexpr uint8_t kListPush = 5;
  static constexpr uint8_t kAddPush = 101;
  static constexpr uint8_t kDeletePush = 102;
  static constexpr uint8_t kUpdatePush = 103;

  uint8_t sid() const override { return kSid; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;
  // A sync gets the friend-list push of what changed since its tag 11.
  void OnSync(DevServerContext& server, const DevSyncRequest& request,
              std::vector<LoopbackFrame>* pushes) override;

  // The friend-list push for `account` with what changed after `since`, and
  // the table's current timetag (what a sync sends).
  LoopbackFrame ListPush(DevServerContext& server, const std::string& account, uint64_t since);
  // One side of a relation as the server keeps it (tags of a friend record).
  WireBag Record(DevServerContext& server, const std::string& owner, const std::string& other);

 private:
  struct Side {
    int flag = 0;
    int beflag = 0;
    std::string alias;
    std::string ex;
    std::string server_ex;
    std::string bits = "0";
    std::string source = "0";
    uint64_t create = 0;
    uint64_t update = 0;
  };
  using Key = std::pair<std::string, std::string>;  // owner, other

  LoopbackAction Add(DevServerContext& server, const std::string& from, WireReader& body);
  LoopbackAction Delete(DevServerContext& server, const std::string& from, WireReader& body);
  LoopbackAction Update(DevServerContext& server, const LoopbackFrame& request, const std::string& from,
                        WireReader& body);
  LoopbackAction GetList(DevServerContext& server, const std::string& from, WireReader& body);

  // Called with lock_ held.
  void SeedOnce(DevServerContext& server);
  Side& Touch(const std::string& owner, const std::string& other);
  WireBag ToBag(const Key& key, const Side& side, bool with_server_ex) const;
  std::string ListSince(const std::string& owner, uint64_t since, bool with_server_ex) const;

  std::mutex lock_;
  bool seeded_ = false;
  uint64_t clock_ = 1000;  // every change takes the next tick as its timetag
  std::map<Key, Side> table_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_FRIEND_SERVICE_H_

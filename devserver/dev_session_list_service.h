#ifndef DEVSERVER_DEV_SESSION_LIST_SERVICE_H_
#define DEVSERVER_DEV_SESSION_LIST_SERVICE_H_

// The server-side session list of the development server: commands 19 to 22
// of the talk service's id (page, one session, set the extension text,
// delete) and the change push 121 to the account's other clients. Starts
// from the fixture's member "sessions":
//   {"sessions": {"alice": [{"type": 0, "id": "bob", "update_time": 100,
//                            "ext": "x", "last_msg": {"2": "bob", "9": "hi"}}]}}
// ("last_msg" is kept as JSON text keyed by message tags). Runs on the
// connection threads; its table has its own lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/dev_service.h"

namespace testing_support {

class DevSessionListService : public DevService {
 public:
  static constexpr uint8_t kSid = 7;
  static constexpr uint8_t kGetList = 19;
  static constexpr uint8_t kGet = 20;
  static constexpr uint8_t kUpdate = 21;
  static constexpr uint8_t kDelete = 22;
  static constexpr uint8_t kChangedPush = 121;

  struct Entry {
    std::string token;  // "p2p|bob"
    uint64_t update_time = 0;
    std::string ext;
    std::string last_msg;
  };

  uint8_t sid() const override { return kSid; }
  bool OwnsCommand(uint8_t cid) const override { return cid >= kGetList && cid <= kDelete; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;

  // The wire token of a session type and id.
  static std::string Token(int type, const std::string& id);

 private:
  LoopbackAction GetList(std::vector<Entry>& sessions, const LoopbackFrame& request);
  LoopbackAction Get(std::vector<Entry>& sessions, const LoopbackFrame& request);
  LoopbackAction Update(DevServerContext& server, const std::string& account, std::vector<Entry>& sessions,
                        const LoopbackFrame& request);
  LoopbackAction Delete(std::vector<Entry>& sessions, const LoopbackFrame& request);
  // The account's list, read from the fixture on first use.
  std::vector<Entry>& SessionsOf(DevServerContext& server, const std::string& account);

  std::mutex lock_;
  std::map<std::string, std::vector<Entry>> sessions_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_SESSION_LIST_SERVICE_H_

#ifndef DEVSERVER_DEV_CALL_RELAY_H_
#define DEVSERVER_DEV_CALL_RELAY_H_

// What the video-call and data-tunnel services of the development server
// share: calls (a channel id with its caller and callees), named channels with
// their members, the relay of a push to every client of some accounts (the
// sender's own connection included, so one client can hear its own call), and
// the containers of their plain bodies, written and read apart from the
// library's codec. Safe to use from any connection thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/dev_service.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

void PutTextList(std::string* out, const std::vector<std::string>& texts);
std::vector<std::string> ReadTextList(WireReader& reader);
// Entries as (number, text); each goes on the wire text first.
void PutIdMap(std::string* out, const std::map<uint64_t, std::string>& map);

class DevCallRelay {
 public:
  struct Channel {
    uint64_t id = 0;
    std::map<uint64_t, std::string> members;  // uid -> account
  };

  explicit DevCallRelay(uint64_t first_id) : next_id_(first_id) {}

  // A new call's channel id.
  uint64_t StartCall(const std::string& caller, const std::vector<std::string>& callees);
  // Every account of the call, caller first; empty when the call is unknown.
  std::vector<std::string> Accounts(uint64_t channel_id);
  // The named channel's id, made on first use.
  uint64_t CreateChannel(const std::string& name);
  // Adds `account` to the named channel; false when there is none. `before`
  // gets the accounts that were in it, `after` the channel as it now is.
  bool JoinChannel(const std::string& name, const std::string& account, std::vector<std::string>* before,
                   Channel* after);

  static void PushToAccounts(DevServerContext& server, const std::vector<std::string>& accounts,
                             const LoopbackFrame& push);

 private:
  struct Call {
    std::string caller;
    std::vector<std::string> callees;
  };
  std::mutex lock_;
  uint64_t next_id_;
  std::map<uint64_t, Call> calls_;
  std::map<std::string, Channel> channels_;  // by name
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_CALL_RELAY_H_

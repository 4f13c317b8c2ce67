#ifndef DEVSERVER_DEV_CALL_RELAY_H_
#define DEVSERVER_DEV_CALL_RELAY_H_

// What the video-call and data-tunnel services of the development server
// share: calls (a channel id with its caller and callees), named channels with
// their members, the relay of a push to every client of some accounts (the
// sender's own connection included, so one client can hear its own call), the
// road of a request (DevCallService) and the containers of their plain
// bodies, written and read apart from the library's codec. Safe to use from
// any connection thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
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

// A relay service: a request from a connection that is not logged in is
// answered 403, one whose body cannot be read 414, a command the kind does not
// have 404. Both kinds create a named channel (13, answered with its id) and
// take a lost-members query (16, answered 200) alike; the kind answers the
// rest.
class DevCallService : public DevService {
 public:
  uint8_t sid() const override { return sid_; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;

 protected:
  static constexpr uint16_t kUnknown = 404;  // no such command, call or channel

  DevCallService(uint8_t sid, uint64_t first_id) : relay_(first_id), sid_(sid) {}

  // The kind's answer to command `cid`; nothing for a command it does not
  // have. May throw when the body cannot be read.
  virtual std::optional<LoopbackAction> OnCall(DevServerContext& server, const DevClient& from, uint8_t cid,
                                               WireReader& body) = 0;

  // Adds `from` to the named channel and announces it (15) to the accounts
  // already in it; false when there is no such channel. `reply` gets what
  // both kinds' answers begin with: the channel's id, the time and its members.
  bool Join(DevServerContext& server, const DevClient& from, const std::string& name, std::string* reply);

  DevCallRelay relay_;

 private:
  uint8_t sid_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_CALL_RELAY_H_

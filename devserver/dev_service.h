#ifndef DEVSERVER_DEV_SERVICE_H_
#define DEVSERVER_DEV_SERVICE_H_

// One protocol service of the development messaging server. The server's
// link layer hands each request frame to the service registered for its
// service id (see dev_service_registry.cc); the answer the service returns
// goes back on the same connection with the request's serial. Pushes to other
// clients go through the context.
//
// Services run on the connection thread that received the request: several
// at once, so their own state needs a lock.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "devserver/dev_accounts.h"
#include "devserver/dev_sessions.h"
#include "devserver/link/loopback_server.h"

namespace testing_support {

// One client's sync request (service 5, command 1): its time tags as sent.
struct DevSyncRequest {
  int connection = 0;
  std::string account;
  std::map<uint32_t, std::string> tags;  // tag -> decimal text (20, 21: texts)
  // The tag as a number; 0 when absent or not a number.
  uint64_t Tag(uint32_t tag) const;
};

class DevService;

// What a service may use of the server.
class DevServerContext {
 public:
  virtual const DevAccounts& accounts() const = 0;
  virtual DevSessions& sessions() = 0;
  // A frame from the server to one connection (serial 0 for pushes).
  virtual bool PushTo(int connection, const LoopbackFrame& frame) = 0;
  virtual void Drop(int connection) = 0;
  // Asks every service what `request`'s account missed (DevService::OnSync).
  virtual void CollectSync(const DevSyncRequest& request, std::vector<LoopbackFrame>* pushes) = 0;
  // The service registered for `sid`, or null (callers cast to its class).
  virtual DevService* service(uint8_t sid) = 0;
  // Every service registered for `sid` (several share the talk service's).
  virtual std::vector<DevService*> services_of(uint8_t sid) {
    DevService* only = service(sid);
    return only ? std::vector<DevService*>{only} : std::vector<DevService*>();
  }
  // The one of class `Service` among them, or null.
  template <typename Service>
  Service* find_service(uint8_t sid) {
    for (DevService* registered : services_of(sid))
      if (auto* found = dynamic_cast<Service*>(registered))
        return found;
    return nullptr;
  }

 protected:
  ~DevServerContext() = default;
};

class DevService {
 public:
  virtual ~DevService() = default;
  virtual uint8_t sid() const = 0;
  // True for the commands of a service that shares its service id with
  // another one (the server-side session list rides on the talk service's
  // id): such a service gets those commands whatever the registration order.
  virtual bool OwnsCommand(uint8_t /*cid*/) const { return false; }
  // How to answer one request (LoopbackAction::Answer, Withhold, Drop).
  virtual LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) = 0;
  // A connection closed; its client is still in the sessions table meanwhile
  // and leaves it right after every service has seen this.
  virtual void OnClosed(DevServerContext& /*server*/, int /*connection*/) {}
  // A client syncs: append what its account missed since its time tags (list
  // pushes and keyed notices of service 4, or frames of this service). They
  // reach the client before the sync reply, in service order.
  virtual void OnSync(DevServerContext& /*server*/, const DevSyncRequest& /*request*/,
                      std::vector<LoopbackFrame>* /*pushes*/) {}
  // A client asks (service 5, command `sync_cid`) for the member lists of
  // `teams` (team id -> member-list time tag it holds): the pushes that carry
  // them, sent before the request's answer.
  virtual void OnMemberListRequest(DevServerContext& /*server*/, const DevClient& /*client*/, uint8_t /*sync_cid*/,
                                   const std::map<uint64_t, uint64_t>& /*teams*/,
                                   std::vector<LoopbackFrame>* /*pushes*/) {}
};

// A push frame of a service: serial 0, result 200.
LoopbackFrame DevPushFrame(uint8_t sid, uint8_t cid, std::string body);

}  // namespace testing_support

#endif  // DEVSERVER_DEV_SERVICE_H_

#ifndef DEVSERVER_DEV_SERVER_H_
#define DEVSERVER_DEV_SERVER_H_

// The development messaging server the IM library is tested and demonstrated
// against: the link of LoopbackServer (both handshakes, deciphered with
// OpenSSL's own primitives), an address-discovery endpoint over HTTP, the
// protocol services of dev_service_registry.cc and a chatroom link server
// (dev_chatroom_link.h), for several clients and accounts at once. Tests script it: withhold, refuse with a code or drop the
// requests of one command, push frames, drop links.
//
// Requests run on the connection threads; every method may be called from any
// thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "devserver/dev_accounts.h"
#include "devserver/dev_chatroom_link.h"
#include "devserver/dev_room_misc.h"
#include "devserver/dev_discovery.h"
#include "devserver/dev_statistics.h"
#include "devserver/dev_object_store.h"
#include "devserver/dev_service.h"
#include "devserver/dev_sessions.h"
#include "devserver/link/loopback_server.h"

namespace testing_support {

class DevServer final : public DevServerContext {
 public:
  // The fixture is parsed by DevAccounts (dev_accounts.h).
  DevServer();
  ~DevServer();
  [[nodiscard]] bool LoadAccounts(const std::string& fixture_json, std::string* error);
  [[nodiscard]] bool LoadAccountsFile(const std::string& path, std::string* error);

  // Starts discovery at `discovery_port` and the link at `link_port` (0: a
  // port the system picks); false when either cannot listen.
  [[nodiscard]] bool Start(uint16_t discovery_port = 0, uint16_t link_port = 0);

  std::string discovery_url() const { return discovery_.url(); }
  std::string link_address() const;
  // The initialisation JSON a host passes to the IM library to use this
  // server: application key, link algorithms and the private-server setting
  // with the discovery URL, the link address and the public key. The extra
  // global_config members are merged in (a test's short intervals, say).
  std::string HostSettingsJson(const std::string& extra_global_config = "{}") const;

  // ---- scripting: the first matching rule decides, before any service ----
  // Requests of (sid, cid) get no answer.
  void Withhold(uint8_t sid, uint8_t cid, int times = -1);
  // Requests of (sid, cid) are answered with `code` and an empty body.
  void Refuse(uint8_t sid, uint8_t cid, uint16_t code, int times = -1);
  // Requests of (sid, cid) make the server drop that connection.
  void DropOn(uint8_t sid, uint8_t cid, int times = -1);
  // Requests of (sid, cid) are answered with 200 and their own body.
  void EchoOn(uint8_t sid, uint8_t cid, int times = -1);
  // Requests of (sid, cid) are answered with `code` and exactly `body`,
  // readable or not: a hostile server's answer.
  void AnswerRaw(uint8_t sid, uint8_t cid, const std::string& body, int times = -1, uint16_t code = 200);
  void ClearRules();

  // Sends a frame to every client logged in with `account`; the count sent.
  int PushToAccount(const std::string& account, const LoopbackFrame& frame);
  // Kicks every client of `account` off (kick-out push, then they leave the
  // sessions table).
  int Kick(const std::string& account, uint32_t client_type, uint32_t reason);
  void DropAll() { link_.DropAll(); }

  // Requests the services saw (handshake-borne ones included), in order.
  std::vector<LoopbackFrame> requests(uint8_t sid, uint8_t cid) const;
  // Waits (bounded) until `predicate` holds; re-checked at each server event.
  bool WaitFor(const std::function<bool()>& predicate) { return link_.WaitFor(predicate); }

  // The registered service of `sid` (null when none), for scripting it.
  DevService* service(uint8_t sid) const;
  template <typename Service>
  Service* service() const {
    return static_cast<Service*>(service(Service::kSid));
  }

  // The registered service of class `Service`, for one that shares its sid.
  template <typename Service>
  Service* find_service() const {
    for (const auto& registered : services_)
      if (auto* found = dynamic_cast<Service*>(registered.get()))
        return found;
    return nullptr;
  }

  LoopbackServer& link() { return link_; }
  // The chatroom link server the link addresses of every room name.
  DevChatRoomLink& chatroom_link() { return chatroom_link_; }
  DevDiscovery& discovery() { return discovery_; }
  // The object store, whose blocks need tokens the misc service issued.
  DevObjectStore& object_store() { return object_store_; }
  // The chatroom link's misc commands (after Start).
  DevRoomMisc& room_misc() { return *room_misc_; }
  // Where the settings of HostSettingsJson send event and device reports.
  DevStatistics& statistics() { return statistics_; }
  // Whether discovery, the object store and the statistics keep each request
  // for a test to read, and the links each frame (requests()). Off by
  // default for the HTTP parts, on for the links (tests read their frames):
  // a server left running (the program, a demo) turns it off and answers any
  // number of requests without holding them.
  void SetRecordRequests(bool record);

  // DevServerContext
  const DevAccounts& accounts() const override { return accounts_; }
  DevSessions& sessions() override { return sessions_; }
  bool PushTo(int connection, const LoopbackFrame& frame) override;
  void Drop(int connection) override { link_.Drop(connection); }
  void CollectSync(const DevSyncRequest& request, std::vector<LoopbackFrame>* pushes) override;
  DevService* service(uint8_t sid) override;
  std::vector<DevService*> services_of(uint8_t sid) override;

  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

 private:
  struct Rule {
    LoopbackAction action;
    int times = -1;  // -1: for ever
  };

  LoopbackAction OnRequest(const LoopbackFrame& request);
  bool TakeRule(uint8_t sid, uint8_t cid, LoopbackAction* action);
  void AddRule(uint8_t sid, uint8_t cid, LoopbackAction action, int times);
  void OnClosed(int connection);

  // The links go first at destruction: their connection threads reach
  // everything above them until they have been joined.
  DevAccounts accounts_;
  DevSessions sessions_;
  mutable std::mutex lock_;
  std::map<std::pair<uint8_t, uint8_t>, Rule> rules_;
  std::vector<std::unique_ptr<DevService>> services_;
  DevDiscovery discovery_;
  DevObjectStore object_store_;
  DevStatistics statistics_;
  LoopbackServer link_;
  // Gone after the chatroom link whose handlers reach it.
  std::unique_ptr<DevRoomMisc> room_misc_;
  // Made with link_'s key pairs, and gone before it.
  DevChatRoomLink chatroom_link_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_SERVER_H_

/*
 * Ties the link, the HTTP endpoints, the chatroom link and the protocol services into one
 * scriptable server. A request frame first meets the scripted rules, then the service that claims
 * its command, then the first service registered for its id, and otherwise gets 404. Accounts and
 * sessions are shared by the services, which reach them and each other through the context
 * interface. Start must run before the addresses are handed out, since ports may be picked by the
 * system. `lock_` guards only the rules; the service list is fixed after construction and is read
 * without it.
 */
#include "devserver/dev_server.h"

#include <json/json.h>

#include "devserver/dev_auth_service.h"
#include "devserver/dev_chatroom_service.h"
#include "devserver/dev_log.h"
#include "devserver/dev_misc_service.h"
#include "devserver/dev_service_registry.h"

namespace testing_support {
namespace {

// Anything that fails to parse or is not an object, such as "[1]" or an empty text, becomes an
// empty object, so callers can add members without checking.
Json::Value ParseObject(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors) || !value.isObject())
    return Json::Value(Json::objectValue);
  return value;
}

}  // namespace

// The handlers capture `this` and are set before Start lets any connection in. The chatroom link
// is built from accounts_ and link_, so both must stay declared before it.
DevServer::DevServer() : services_(MakeDevServices()), chatroom_link_(accounts_, link_) {
  link_.SetScript([this](const LoopbackFrame& request) { return OnRequest(request); });
  link_.SetClosedHandler([this](int connection) { OnClosed(connection); });
  link_.SetOpenedHandler([](int connection) { DevLog("connection " + std::to_string(connection) + " opened"); });
}

// The HTTP parts are stopped while every member is still alive. The object store's token check in
// particular holds a raw pointer to a service owned by services_.
DevServer::~DevServer() {
  discovery_.Stop();
  object_store_.Stop();
  statistics_.Stop();
}

void DevServer::SetRecordRequests(bool record) {
  discovery_.http().SetRecordRequests(record);
  object_store_.SetRecordRequests(record);
  statistics_.SetRecordRequests(record);
  link_.SetRecordFrames(record);
  chatroom_link_.link().SetRecordFrames(record);
}

bool DevServer::LoadAccounts(const std::string& fixture_json, std::string* error) {
  return accounts_.Parse(fixture_json, error);
}

bool DevServer::LoadAccountsFile(const std::string& path, std::string* error) {
  return accounts_.Load(path, error);
}

bool DevServer::Start(uint16_t discovery_port, uint16_t link_port) {
  // A returned port of 0 means the link could not listen. Both links come up first because the
  // steps below publish their addresses.
  if (link_.Start(link_port) == 0 || !chatroom_link_.Start())
    return false;
  discovery_.SetLinkAddress(link_address());
  // Every room is served by the one chatroom link unless a test names others.
  static_cast<DevChatRoomService*>(service(DevChatRoomService::kSid))->SetDefaultAddresses({chatroom_link_.address()});
  auto* misc = static_cast<DevMiscService*>(service(DevMiscService::kSid));
  // Made here rather than in the constructor, so room_misc() must not be called before Start has
  // got this far.
  room_misc_ = std::make_unique<DevRoomMisc>(chatroom_link_, *misc);
  // A token is good for just the bucket and object it was granted for; a known token used on
  // another object is refused.
  object_store_.SetTokenCheck([misc](const std::string& token, const std::string& bucket, const std::string& object) {
    DevMiscService::Grant grant;
    return misc && misc->FindGrant(token, &grant) && grant.bucket == bucket && grant.object == object;
  });
  // Discovery starts last, when the link address it gives out is already set and the object store
  // and statistics are up.
  return object_store_.Start() && statistics_.Start() && discovery_.Start(discovery_port);
}

std::string DevServer::link_address() const { return "127.0.0.1:" + std::to_string(link_.port()); }

// Call it after Start, when the ports in the addresses are known. Defaults fill only the
// global_config members the caller left out, so {"comm_enca":2} keeps its 2 while the others get
// their defaults. Extra text that is not a JSON object yields the defaults alone.
std::string DevServer::HostSettingsJson(const std::string& extra_global_config) const {
  Json::Value global = ParseObject(extra_global_config);
  // The discovery endpoint is plain HTTP on loopback.
  if (!global.isMember("use_https"))
    global["use_https"] = false;
  if (!global.isMember("hand_shake_type"))
    global["hand_shake_type"] = 0;
  if (!global.isMember("nego_key_neca"))
    global["nego_key_neca"] = 1;
  if (!global.isMember("comm_enca"))
    global["comm_enca"] = 1;
  // Read after the defaults, so the public key parts below match the algorithm the client will be
  // told to use: 2 gives the SM2 coordinates, any other number the RSA key.
  const bool sm2 = global["nego_key_neca"].asInt() == 2;

  Json::Value server(Json::objectValue);
  server["lbs"] = discovery_url();
  server["link"] = link_address();
  // The object store: its upload-host discovery, its one upload host before
  // any discovery answered, and the objects' download addresses.
  server["ulk_lbs"] = object_store_.lbs_url();
  server["ulk_uploader"] = object_store_.base_url();
  server["ulk_uploader_host"] = "127.0.0.1";
  server["ulk_downloader"] = object_store_.base_url() + "/{bucket}/{object}";
  server["statistics_report_url"] = statistics_.url();
  server["nego_key_enca_key_parta"] = sm2 ? link_.sm2_x() : link_.rsa_module();
  server["nego_key_enca_key_partb"] = sm2 ? link_.sm2_y() : std::string("10001");
  server["nego_key_enca_key_version"] = 0;

  Json::Value root(Json::objectValue);
  root["app_key"] = accounts_.app_key();
  root["global_config"] = global;
  root["private_server_setting"] = server;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, root);
}

// One rule per command: a new one replaces the old rule together with what was left of its count.
void DevServer::AddRule(uint8_t sid, uint8_t cid, LoopbackAction action, int times) {
  std::lock_guard<std::mutex> guard(lock_);
  rules_[{sid, cid}] = Rule{action, times};
}

void DevServer::Withhold(uint8_t sid, uint8_t cid, int times) {
  AddRule(sid, cid, LoopbackAction::Withhold(), times);
}

void DevServer::Refuse(uint8_t sid, uint8_t cid, uint16_t code, int times) {
  AddRule(sid, cid, LoopbackAction::Answer(code), times);
}

void DevServer::DropOn(uint8_t sid, uint8_t cid, int times) {
  AddRule(sid, cid, LoopbackAction::Drop(), times);
}

// Built by hand because the body to send is not known yet: the flag has the request's own body
// returned.
void DevServer::EchoOn(uint8_t sid, uint8_t cid, int times) {
  LoopbackAction echo;
  echo.kind = LoopbackAction::kReply;
  echo.res = 200;
  echo.echo_body = true;
  AddRule(sid, cid, echo, times);
}

void DevServer::AnswerRaw(uint8_t sid, uint8_t cid, const std::string& body, int times, uint16_t code) {
  AddRule(sid, cid, LoopbackAction::Answer(code, body), times);
}

void DevServer::ClearRules() {
  std::lock_guard<std::mutex> guard(lock_);
  rules_.clear();
}

// Looks up and uses up a rule under one lock, so requests arriving on several threads cannot share
// the last use. `action` is left alone when there is no rule.
bool DevServer::TakeRule(uint8_t sid, uint8_t cid, LoopbackAction* action) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = rules_.find({sid, cid});
  if (it == rules_.end())
    return false;
  *action = it->second.action;
  // With times 2, the first request leaves 1, the second leaves 0 and erases the rule, and the
  // third reaches the services. Zero or a negative count is never decremented, so the rule stays
  // until replaced or cleared.
  if (it->second.times > 0 && --it->second.times == 0)
    rules_.erase(it);
  return true;
}

// Runs on the connection's thread. A scripted answer returns at once, so the service never sees
// that request and records nothing of it.
LoopbackAction DevServer::OnRequest(const LoopbackFrame& request) {
  LoopbackAction scripted;
  if (TakeRule(request.sid, request.cid, &scripted))
    return scripted;
  DevService* owner = nullptr;
  // Two passes, since several services may share an id. A service claiming the command wins
  // wherever it is registered; only when none does is the request given to the first one with that
  // id.
  for (auto& service : services_)
    if (!owner && service->sid() == request.sid && service->OwnsCommand(request.cid))
      owner = service.get();
  for (auto& service : services_)
    if (!owner && service->sid() == request.sid)
      owner = service.get();
  if (owner) {
    const LoopbackAction action = owner->OnRequest(*this, request);
    // Waiters may be watching what the service recorded.
    link_.Notify();
    return action;
  }
  return LoopbackAction::Answer(404);
}

DevService* DevServer::service(uint8_t sid) const {
  for (const auto& service : services_)
    if (service->sid() == sid)
      return service.get();
  return nullptr;
}

void DevServer::OnClosed(int connection) {
  // Services are told before the session is removed, so they can still look up who was on the
  // connection.
  for (auto& service : services_)
    service->OnClosed(*this, connection);
  DevClient gone;
  const bool logged_in = sessions_.Remove(connection, &gone);
  DevLog("connection " + std::to_string(connection) + " closed" + (logged_in ? " (" + gone.account + ")" : ""));
  // Comes after the removal, so a waiter that re-checks its predicate finds the session gone.
  link_.Notify();
}

// Pushes are appended in registration order, so reordering the registry changes what a syncing
// client receives first.
void DevServer::CollectSync(const DevSyncRequest& request, std::vector<LoopbackFrame>* pushes) {
  for (auto& service : services_)
    service->OnSync(*this, request, pushes);
}

// Where services share an id this gives the first registered; use services_of or find_service to
// reach the others.
DevService* DevServer::service(uint8_t sid) {
  for (auto& service : services_)
    if (service->sid() == sid)
      return service.get();
  return nullptr;
}

std::vector<DevService*> DevServer::services_of(uint8_t sid) {
  std::vector<DevService*> found;
  for (auto& service : services_)
    if (service->sid() == sid)
      found.push_back(service.get());
  return found;
}

bool DevServer::PushTo(int connection, const LoopbackFrame& frame) { return link_.PushTo(connection, frame); }

// Counts only the pushes that went out, so the result can be lower than the number of sessions.
int DevServer::PushToAccount(const std::string& account, const LoopbackFrame& frame) {
  int sent = 0;
  for (const DevClient& client : sessions_.OfAccount(account))
    sent += PushTo(client.connection, frame) ? 1 : 0;
  return sent;
}

// Each session is removed before its push, so the client is logged out here even when the push
// fails; such a client is not counted. The connection itself is not dropped by this call.
int DevServer::Kick(const std::string& account, uint32_t client_type, uint32_t reason) {
  const LoopbackFrame push = DevPushFrame(DevAuthService::kSid, DevAuthService::kKickOutPush,
                                         DevAuthService::KickOutBody(client_type, reason));
  int kicked = 0;
  for (const DevClient& client : sessions_.OfAccount(account)) {
    sessions_.Remove(client.connection);
    kicked += PushTo(client.connection, push) ? 1 : 0;
  }
  return kicked;
}

// Filters what link_ recorded, keeping its order. Frames of the chatroom link are not included, as
// that link keeps its own.
std::vector<LoopbackFrame> DevServer::requests(uint8_t sid, uint8_t cid) const {
  std::vector<LoopbackFrame> out;
  for (const LoopbackFrame& frame : link_.frames())
    if (frame.sid == sid && frame.cid == cid)
      out.push_back(frame);
  return out;
}

}  // namespace testing_support

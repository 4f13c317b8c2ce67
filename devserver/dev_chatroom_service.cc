/*
 * Answers a logged-in client with the link addresses of a chatroom. Setup code fills a table per
 * room and one shared list. Each request is checked for login, command and body size in that
 * order, then looked up and encoded, and the first check that fails decides the code. One lock
 * guards both tables and is held only while they are read or changed.
 */
#include "devserver/dev_chatroom_service.h"

#include <utility>

#include "devserver/dev_log.h"

namespace testing_support {

namespace {

constexpr uint16_t kNotLoggedIn = 403;
constexpr uint16_t kUnknown = 404;
constexpr uint16_t kRefused = 414;
// 8 bytes of room id, 1 reserved and 4 of family code. The size must match exactly, so the reads
// in OnRequest never run short.
constexpr size_t kRequestBytes = 13;

}  // namespace

void DevChatRoomService::SetRoomAddresses(uint64_t room_id, Addresses addresses) {
  std::lock_guard<std::mutex> hold(lock_);
  // Erasing keeps empty lists out of the table; a stored one would hide the shared addresses from
  // Find.
  if (addresses.empty())
    rooms_.erase(room_id);
  else
    rooms_[room_id] = std::move(addresses);
}

void DevChatRoomService::SetDefaultAddresses(Addresses addresses) {
  std::lock_guard<std::mutex> hold(lock_);
  shared_ = std::move(addresses);
}

// Copies the list out, so the caller logs and encodes it without the lock.
bool DevChatRoomService::Find(uint64_t room_id, Addresses* addresses) {
  std::lock_guard<std::mutex> hold(lock_);
  auto room = rooms_.find(room_id);
  *addresses = room != rooms_.end() ? room->second : shared_;
  return !addresses->empty();
}

std::string DevChatRoomService::AddressBody(const Addresses& addresses) {
  std::string body;
  PutVarint(&body, static_cast<uint32_t>(addresses.size()));
  for (const std::string& address : addresses)
    PutVarStr(&body, address);
  return body;
}

LoopbackAction DevChatRoomService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  DevClient client;
  if (!server.sessions().Find(request.connection, &client))
    return LoopbackAction::Answer(kNotLoggedIn);
  if (request.cid != kRequestLinkAddresses)
    return LoopbackAction::Answer(kUnknown);
  if (request.body.size() != kRequestBytes)
    return LoopbackAction::Answer(kRefused);
  WireReader body(request.body);
  const uint64_t room_id = body.U64();
  // Skips the reserved byte so that the next read starts at the family code, which is only logged
  // and does not filter the addresses.
  body.U8();
  const uint32_t family = body.U32();
  Addresses addresses;
  if (!Find(room_id, &addresses)) {
    DevLog("chatroom: " + client.account + " asked for unknown room " + std::to_string(room_id));
    return LoopbackAction::Answer(kUnknown);
  }
  DevLog("chatroom: " + client.account + " gets " + std::to_string(addresses.size()) + " link addresses of room " +
         std::to_string(room_id) + " (family " + std::to_string(family) + ")");
  return LoopbackAction::Answer(200, AddressBody(addresses));
}

}  // namespace testing_support

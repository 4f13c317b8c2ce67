/*
 * Runs the chat room link on loopback, where a client logs in to a room, sends commands and
 * receives pushes. Login and exit are handled here; other commands are looked up by service and
 * command number and passed to the registered handler together with the sender's membership. The
 * rooms table ties a connection to its member, and pushes, kicks and closed connections work from
 * it. Separate locks guard the routes and the prepared refusals.
 */
#include "devserver/dev_chatroom_link.h"

#include <cerrno>
#include <cstdlib>
#include <exception>

#include "devserver/dev_log.h"

namespace testing_support {

namespace {

// The length includes the "a_" that Admit asks for, so 14 characters follow it.
constexpr size_t kGuestAccountLength = 16;

// A decimal number and nothing else.
bool ReadNumber(const std::string& text, uint64_t* number) {
  // Checked first because strtoull alone would take "12x" as 12 and would accept a sign or leading
  // spaces.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // Overflow shows in errno alone, and strtoull does not clear it on success, so an older error
  // would make a good number fail.
  errno = 0;
  *number = std::strtoull(text.c_str(), nullptr, 10);
  return errno == 0;
}

// A flag that is missing, not a number or "0" means an ordinary account, which then needs its
// token.
bool IsGuest(const WireBag& enter) {
  uint64_t flag = 0;
  return ReadNumber(BagTag(enter, 38), &flag) && flag != 0;
}

std::string Who(const DevRoomMember& member) {
  return (member.guest ? "guest " : "") + member.account + " (connection " + std::to_string(member.connection) + ")";
}

}  // namespace

DevChatRoomLink::DevChatRoomLink(const DevAccounts& accounts, const LoopbackServer& keys_of)
    : accounts_(accounts),
      messages_(*this),
      robots_(*this),
      members_(*this),
      info_(*this, members_),
      queue_(*this),
      link_(LoopbackServer::SameKeysAs{keys_of}) {
  // Both callbacks are set before Start can listen, so no request arrives without them. They keep
  // `this`, so the object must stay where it is while the link runs.
  link_.SetScript([this](const LoopbackFrame& request) { return OnRequest(request); });
  link_.SetClosedHandler([this](int connection) { OnClosed(connection); });
}

bool DevChatRoomLink::Start(uint16_t port) { return link_.Start(port) != 0; }

std::string DevChatRoomLink::address() const { return "127.0.0.1:" + std::to_string(link_.port()); }

std::string DevChatRoomLink::LoginBody(const WireBag& enter, const WireBag& client) {
  // One leading byte, which Login reads past, then the two bags in the order Login reads them.
  return std::string(1, '\x02') + WriteBag(enter) + WriteBag(client);
}

void DevChatRoomLink::RefuseLogins(uint16_t code, int times) {
  std::lock_guard<std::mutex> hold(lock_);
  refusal_code_ = code;
  refusals_left_ = times;
}

bool DevChatRoomLink::TakeRefusal(uint16_t* code) {
  std::lock_guard<std::mutex> hold(lock_);
  // A count above 0 runs down, so 2 refuses two logins and lets the third go on to the usual
  // checks. A negative count never reaches 0 and refuses until RefuseLogins is called again.
  if (refusals_left_ == 0)
    return false;
  if (refusals_left_ > 0)
    --refusals_left_;
  *code = refusal_code_;
  return true;
}

LoopbackAction DevChatRoomLink::OnRequest(const LoopbackFrame& request) {
  if (request.sid == kSid && request.cid == kLogin)
    return Login(request);
  if (request.sid == kSid && request.cid == kExit)
    return Exit(request);
  return Routed(request);
}

void DevChatRoomLink::Route(uint8_t sid, uint8_t cid, RoomHandler handler) {
  std::lock_guard<std::mutex> hold(routes_lock_);
  routes_[{sid, cid}] = std::move(handler);
}

LoopbackAction DevChatRoomLink::Routed(const LoopbackFrame& request) {
  // Copied under the lock and run after it is released, so a handler may itself call Route, and a
  // slow one does not hold up other connections.
  RoomHandler handler;
  {
    std::lock_guard<std::mutex> hold(routes_lock_);
    auto route = routes_.find({request.sid, request.cid});
    // This comes before the membership check, so an unknown command gets 404 whether or not the
    // sender is in a room.
    if (route == routes_.end())
      return LoopbackAction::Answer(404);
    handler = route->second;
  }
  DevRoomMember sender;
  if (!rooms_.MemberOf(request.connection, &sender))
    return LoopbackAction::Answer(kNotInRoom);
  // A body a handler cannot read is the client's fault, not the server's.
  try {
    return handler(request, sender);
  } catch (const std::exception&) {
    DevLog("chatroom link: unreadable command " + std::to_string(request.cid) + " of service " +
           std::to_string(request.sid) + " from " + sender.account);
    return LoopbackAction::Answer(kUnreadable);
  }
}

int DevChatRoomLink::PushToRoom(uint64_t room_id, const LoopbackFrame& frame, int except) {
  int reached = 0;
  for (const DevRoomMember& member : rooms_.MembersOf(room_id)) {
    if (member.connection != except && link_.PushTo(member.connection, frame))
      ++reached;
  }
  return reached;
}

// Fills `member` as it goes, because Login logs it on a refusal too; that is why the account is
// set before the key is checked. The order decides the code: a wrong key is reported before a bad
// token, and that before the blacklist.
uint16_t DevChatRoomLink::Admit(const WireBag& enter, const WireBag& client, DevRoomMember* member) {
  if (!ReadNumber(BagTag(enter, 5), &member->room_id))
    return kUnreadable;
  member->account = DevAccountName(BagTag(enter, 2));
  member->guest = IsGuest(enter);
  if (BagTag(enter, 1) != accounts_.app_key())
    return kBadAppKey;
  // A guest has no token to check, so the shape of the account decides. The name is already
  // lower-cased here, so "A_" passes as "a_".
  if (member->guest ? member->account.size() != kGuestAccountLength || member->account.compare(0, 2, "a_") != 0
                    : !accounts_.Check(member->account, BagTag(client, 1000)))
    return kBadToken;
  if (members_.IsBlacklisted(member->room_id, member->account))
    return kBlacklisted;
  member->nick = BagTag(enter, 20);
  member->avatar = BagTag(enter, 21);
  member->ext = BagTag(enter, 22);
  member->enter_time = NowMs();
  return 200;
}

LoopbackAction DevChatRoomLink::Login(const LoopbackFrame& request) {
  WireBag enter;
  WireBag client;
  try {
    WireReader body(request.body);
    body.U8();
    enter = ReadBag(body);
    client = ReadBag(body);
  } catch (const std::exception&) {
    DevLog("chatroom link: unreadable room login on connection " + std::to_string(request.connection));
    return LoopbackAction::Answer(kUnreadable);
  }
  uint16_t code = 0;
  // Taken after the body has been read, so an unreadable login does not use up a prepared refusal.
  if (TakeRefusal(&code))
    return LoopbackAction::Answer(code);
  DevRoomMember member;
  member.connection = request.connection;
  code = Admit(enter, client, &member);
  // The room is entered only once Admit has accepted the login, so a refused client never appears
  // among the members.
  if (code == 200 && !rooms_.Enter(member))
    code = kClosedRoom;
  // Never the token: only who asked and what became of it.
  if (code != 200) {
    DevLog("chatroom link: " + Who(member) + " refused room " + BagTag(enter, 5) + " with " + std::to_string(code));
    return LoopbackAction::Answer(code);
  }
  DevLog("chatroom link: " + Who(member) + " entered room " + std::to_string(member.room_id) + " (" +
         std::to_string(rooms_.online(member.room_id)) + " online)");
  return LoopbackAction::Answer(200, WriteBag(rooms_.RoomInfo(member.room_id)) + WriteBag(DevRooms::MemberInfo(member)));
}

LoopbackAction DevChatRoomLink::Exit(const LoopbackFrame& request) {
  DevRoomMember left;
  if (rooms_.Leave(request.connection, &left))
    DevLog("chatroom link: " + Who(left) + " left room " + std::to_string(left.room_id));
  return LoopbackAction::Answer(200);
}

int DevChatRoomLink::Kick(uint64_t room_id, const std::string& account, uint32_t reason, const std::string& ext) {
  std::string body;
  PutU32(&body, reason);
  PutVarStr(&body, ext);
  LoopbackFrame push;
  push.sid = kSid;
  push.cid = kKickOutPush;
  push.body = body;
  int kicked = 0;
  // An account can be in the room on several connections, and the kick goes to each of them.
  for (const DevRoomMember& member : rooms_.Find(room_id, DevAccountName(account))) {
    if (link_.PushTo(member.connection, push))
      ++kicked;
    // The member leaves even when the push did not get through, so the result counts delivered
    // pushes and can be lower than the number removed.
    rooms_.Leave(member.connection);
    DevLog("chatroom link: " + Who(member) + " kicked from room " + std::to_string(room_id) + " (reason " +
           std::to_string(reason) + ")");
  }
  link_.Notify();
  return kicked;
}

void DevChatRoomLink::OnClosed(int connection) {
  DevRoomMember left;
  // After an exit or a kick the membership is already gone, so closing the connection logs nothing
  // more.
  if (rooms_.Leave(connection, &left))
    DevLog("chatroom link: " + Who(left) + " gone from room " + std::to_string(left.room_id));
  link_.Notify();
}

}  // namespace testing_support

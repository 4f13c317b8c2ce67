// The development server's chatroom side, from the server's side of the
// wire: room logins, kicks and exits on the chatroom link, and the IM link's
// address command that points there.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devserver/dev_auth_service.h"
#include "devserver/dev_chatroom_link.h"
#include "devserver/dev_chatroom_service.h"
#include "devserver/dev_log.h"
#include "devserver/dev_server.h"
#include "devserver/link/loopback_wire.h"
#include "link_harness.h"

namespace {

using link_test::HarnessConfig;
using link_test::LinkHarness;
using link_test::RecordingLinkService;
using link_test::Seen;
using testing_support::DevChatRoomLink;
using testing_support::DevChatRoomService;
using testing_support::DevServer;
using testing_support::LoopbackFrame;
using testing_support::WireBag;
using testing_support::WireReader;

// Enter and Client below repeat this key and these tokens. Both tokens end in "-token", which lets
// a single search show that neither reached the log.
constexpr char kFixture[] = R"({"app_key": "e2e-app-key",
  "accounts": [{"account": "alice", "token": "alice-token"}, {"account": "bob", "token": "bob-token"}]})";
// The value is 2^64 - 59, so a room id that passes through a signed 64-bit number or a double on
// its way would come back changed.
constexpr uint64_t kRoom = 18446744073709551557ull;  // beyond 2^63 on purpose
constexpr char kGuest[] = "a_0123456789abcd";

// Uses EXPECT because ASSERT macros return without a value and so cannot be used in a function
// that returns one. A failed start is recorded, and the test goes on with the server as it is.
std::unique_ptr<DevServer> StartServer() {
  auto server = std::make_unique<DevServer>();
  std::string error;
  EXPECT_TRUE(server->LoadAccounts(kFixture, &error)) << error;
  EXPECT_TRUE(server->Start());
  return server;
}

// The fields come back in the login answer under other tags: the nickname from 20 is returned as
// the member's 5, the JSON text from 22 as 7, and the room id from 5 as 1.
WireBag Enter(const std::string& account, uint64_t room = kRoom) {
  WireBag enter;
  enter[1] = "e2e-app-key";
  enter[2] = account;
  enter[5] = std::to_string(room);
  enter[20] = account + " nick";
  enter[22] = "{\"k\":1}";
  return enter;
}

WireBag Client(const std::string& token) {
  WireBag client;
  // This matches no account in the fixture, yet logins with it succeed: the token is checked
  // against the account named in the enter bag.
  client[19] = "ignored";
  client[1000] = token;
  return client;
}

WireBag Guest(uint64_t room = kRoom) {
  WireBag enter = Enter(kGuest, room);
  // Marks the entry as a guest's, which is sent with an empty client bag. The flag is not enough
  // by itself: with the name "bob" the login is refused.
  enter[38] = "1";
  return enter;
}

// A request of a made-up connection, as the link would hand it over.
LoopbackFrame Frame(uint8_t cid, int connection, const std::string& body) {
  LoopbackFrame frame;
  frame.sid = DevChatRoomLink::kSid;
  frame.cid = cid;
  // Entries are told apart by connection, so one account can be in a room several times, once for
  // each number used here.
  frame.connection = connection;
  frame.body = body;
  return frame;
}

// The answer to `serial` among what `service` saw.
Seen AnswerTo(RecordingLinkService* service, uint16_t serial) {
  // Looks through everything seen so far, so an answer that arrived before the call is found too,
  // and pushes, which are not waitable, are passed over. On a timeout the failure is recorded and
  // an empty Seen returned, so the caller's comparison of the code fails as well.
  Seen answer;
  EXPECT_TRUE(service->WaitFor([&](const std::vector<Seen>& seen) {
    for (const Seen& s : seen)
      if (s.waitable && s.ser == serial) {
        answer = s;
        return true;
      }
    return false;
  }));
  return answer;
}

TEST(DevChatRoomLink, RoomLoginKickAndExitOverItsOwnLink) {
  auto server = StartServer();
  DevChatRoomLink& chatroom = server->chatroom_link();
  HarnessConfig config;
  config.timing.connect_timeout = base::TimeDelta::FromSeconds(10);
  // The link harness is configured with the IM link's public key.
  LinkHarness harness(&server->link(), config);
  auto* room_service = new RecordingLinkService(DevChatRoomLink::kSid);
  ASSERT_TRUE(harness.OnCore([&] { (void)harness.core()->RegisterService(room_service); }));
  // The harness was built from the IM link but is pointed at the chatroom link's port, so the
  // handshake works only while both links accept the same key.
  ASSERT_TRUE(harness.Connect("127.0.0.1", chatroom.link().port()));
  ASSERT_TRUE(harness.events().WaitFor([](const std::vector<std::string>& e) { return !e.empty(); }));
  ASSERT_EQ(harness.events().all().front(), "connected");
  // The client side only carries frames here: the handshake rides on a frame
  // of the harness's login service (not served on this link), then room
  // requests go as a logged-in core would send them.
  EXPECT_EQ(AnswerTo(harness.auth(), harness.SendWaitable(LinkHarness::kAuthSid, 2, "")).res, 404);
  ASSERT_TRUE(harness.OnCore([&] { harness.core()->SetLoginStatus(base::core::kLoginStatusLogined); }));

  const std::string login = DevChatRoomLink::LoginBody(Enter("alice"), Client("alice-token"));
  Seen entered = AnswerTo(room_service, harness.SendWaitable(DevChatRoomLink::kSid, DevChatRoomLink::kLogin, login));
  ASSERT_EQ(entered.res, 200);
  // The answer is two bags back to back, the room first and the member second. Each ReadBag moves
  // the reader on, so the order of the two calls matters, and AtEnd proves that nothing follows
  // them.
  WireReader reply(entered.body);
  const WireBag room = testing_support::ReadBag(reply);
  const WireBag me = testing_support::ReadBag(reply);
  EXPECT_TRUE(reply.AtEnd());
  EXPECT_EQ(room.at(1), std::to_string(kRoom));
  // Tag 101 is the number of members online, counting the one who just entered.
  EXPECT_EQ(room.at(101), "1");
  EXPECT_EQ(room.at(9), "1");
  EXPECT_EQ(me.at(1), std::to_string(kRoom));
  EXPECT_EQ(me.at(2), "alice");
  EXPECT_EQ(me.at(5), "alice nick");
  EXPECT_EQ(me.at(7), "{\"k\":1}");
  EXPECT_EQ(me.at(8), "1");
  // "0" is a named account here; for a guest the same tag holds "1".
  EXPECT_EQ(me.at(9), "0");
  EXPECT_EQ(chatroom.rooms().online(kRoom), 1u);

  // Kick answers how many entries it took out: 1 now, and 0 when it is repeated below with nobody
  // left.
  EXPECT_EQ(chatroom.Kick(kRoom, "alice", 2, "{\"why\":\"test\"}"), 1);
  ASSERT_TRUE(room_service->WaitFor([](const std::vector<Seen>& seen) {
    // back() needs a non-empty list, which holds because the login answer has already been
    // recorded.
    return !seen.back().waitable && seen.back().cid == DevChatRoomLink::kKickOutPush;
  }));
  const std::string kick = room_service->seen().back().body;
  WireReader push(kick);
  EXPECT_EQ(push.U32(), 2u);
  EXPECT_EQ(push.VarStr(), "{\"why\":\"test\"}");
  EXPECT_EQ(chatroom.rooms().online(kRoom), 0u);
  EXPECT_EQ(chatroom.Kick(kRoom, "alice", 2, ""), 0);

  // In again on the same link, then out.
  ASSERT_EQ(AnswerTo(room_service, harness.SendWaitable(DevChatRoomLink::kSid, DevChatRoomLink::kLogin, login)).res,
            200);
  EXPECT_EQ(chatroom.rooms().online(kRoom), 1u);
  // The body is empty: the server knows from the connection which room is being left.
  EXPECT_EQ(AnswerTo(room_service, harness.SendWaitable(DevChatRoomLink::kSid, DevChatRoomLink::kExit, "")).res, 200);
  EXPECT_EQ(chatroom.rooms().online(kRoom), 0u);
  // Other commands are not served here.
  EXPECT_EQ(AnswerTo(room_service, harness.SendWaitable(DevChatRoomLink::kSid, 30, "")).res, 404);

  // A link that closes takes its member out.
  ASSERT_EQ(AnswerTo(room_service, harness.SendWaitable(DevChatRoomLink::kSid, DevChatRoomLink::kLogin, login)).res,
            200);
  chatroom.link().DropAll();
  // Waits for the count instead of reading it once, as the member leaves as a consequence of the
  // closed link and not by a request.
  EXPECT_TRUE(chatroom.link().WaitFor([&] { return chatroom.rooms().online(kRoom) == 0; }));
}

TEST(DevChatRoomLink, LoginsAreCheckedBeforeAnyoneEnters) {
  auto server = StartServer();
  DevChatRoomLink& chatroom = server->chatroom_link();
  testing_support::SetDevLogLevel(testing_support::DevLogLevel::kInfo);
  std::mutex lock;
  std::string log;
  // The sink refers to the local log and lock, and may be called from the server's threads, hence
  // the mutex.
  const auto previous = testing_support::SetDevLogSink([&](const std::string& line) {
    std::lock_guard<std::mutex> hold(lock);
    log += line + "\n";
  });
  chatroom.rooms().Close(7);
  WireBag wrong_app = Enter("alice");
  wrong_app[1] = "other-app";
  WireBag bad_room = Enter("alice");
  bad_room[5] = "12x";
  WireBag guest_named = Guest();
  // Keeps the guest flag but borrows a real account's name.
  guest_named[2] = "bob";
  struct Case {
    const char* what;
    std::string body;
    uint16_t code;
  };
  const std::string named = DevChatRoomLink::LoginBody(Enter("alice"), Client("alice-token"));
  // The two cut bodies end at different points: 9 bytes stop inside the enter bag, while one
  // leading byte plus the size of the enter bag stops exactly between the bags. The last body
  // announces a huge count with no entries behind it, which must be refused without trying to read
  // or reserve that many.
  const Case cases[] = {
      {"named", named, 200},
      {"account in upper case", DevChatRoomLink::LoginBody(Enter("ALICE"), Client("alice-token")), 200},
      {"guest", DevChatRoomLink::LoginBody(Guest(), WireBag()), 200},
      {"wrong token", DevChatRoomLink::LoginBody(Enter("alice"), Client("bob-token")), DevChatRoomLink::kBadToken},
      {"no token", DevChatRoomLink::LoginBody(Enter("alice"), WireBag()), DevChatRoomLink::kBadToken},
      {"unknown account", DevChatRoomLink::LoginBody(Enter("carol"), Client("alice-token")),
       DevChatRoomLink::kBadToken},
      {"guest with a made-up name", DevChatRoomLink::LoginBody(guest_named, WireBag()), DevChatRoomLink::kBadToken},
      {"another application", DevChatRoomLink::LoginBody(wrong_app, Client("alice-token")),
       DevChatRoomLink::kBadAppKey},
      {"room id not a number", DevChatRoomLink::LoginBody(bad_room, Client("alice-token")),
       DevChatRoomLink::kUnreadable},
      {"closed room", DevChatRoomLink::LoginBody(Enter("alice", 7), Client("alice-token")),
       DevChatRoomLink::kClosedRoom},
      {"empty", "", DevChatRoomLink::kUnreadable},
      {"cut in the enter bag", named.substr(0, 9), DevChatRoomLink::kUnreadable},
      {"no client bag", named.substr(0, 1 + testing_support::WriteBag(Enter("alice")).size()),
       DevChatRoomLink::kUnreadable},
      {"huge count", std::string("\x02\xff\xff\xff\x7f", 5), DevChatRoomLink::kUnreadable},
  };
  // Incremented before use, so the first case runs on connection 101, the number the log check at
  // the end looks for. Keep the plain alice login first in the table.
  int connection = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chatroom.OnRequest(Frame(DevChatRoomLink::kLogin, ++connection, c.body)).res, c.code);
  }
  // These are the three rows answered 200: alice, ALICE and the guest. The two alice entries count
  // separately because their connections differ.
  EXPECT_EQ(chatroom.rooms().online(kRoom), 3u);
  const std::vector<testing_support::DevRoomMember> guests = chatroom.rooms().Find(kRoom, kGuest);
  ASSERT_EQ(guests.size(), 1u);
  EXPECT_TRUE(guests[0].guest);
  EXPECT_EQ(testing_support::DevRooms::MemberInfo(guests[0]).at(9), "1");
  EXPECT_EQ(chatroom.rooms().online(7), 0u);

  // Scripted refusals come first, then logins are checked again.
  chatroom.RefuseLogins(13002, 1);
  // The script covers one login: this correct body is refused, and the same body on the next
  // connection gets in.
  EXPECT_EQ(chatroom.OnRequest(Frame(DevChatRoomLink::kLogin, ++connection, named)).res, 13002);
  EXPECT_EQ(chatroom.OnRequest(Frame(DevChatRoomLink::kLogin, ++connection, named)).res, 200);
  chatroom.rooms().Reopen(7);
  EXPECT_EQ(chatroom.OnRequest(Frame(DevChatRoomLink::kLogin, ++connection,
                                     DevChatRoomLink::LoginBody(Enter("alice", 7), Client("alice-token"))))
                .res,
            200);

  // The previous sink has to be back before this function ends. Locals are destroyed in reverse
  // order, so log and lock go before the server, and a line logged while it stops would reach a
  // dead string.
  testing_support::SetDevLogSink(previous);
  testing_support::SetDevLogLevel(testing_support::DevLogLevel::kInfo);
  EXPECT_NE(log.find("alice (connection 101) entered room"), std::string::npos) << log;
  EXPECT_NE(log.find("refused room"), std::string::npos) << log;
  EXPECT_EQ(log.find("-token"), std::string::npos) << log;
}

TEST(DevChatRoomLink, ManyRoomsWithManyMembersAtOnce) {
  auto server = StartServer();
  DevChatRoomLink& chatroom = server->chatroom_link();
  constexpr int kRooms = 10;
  constexpr int kMembers = 40;
  // Connections are numbered through the inner loop, so the first member gets 1 to 10 and
  // connection n is in room n. The exits at the end rely on this: leaving on connection 3 takes
  // one member out of room 3.
  int connection = 0;
  for (int member = 0; member < kMembers; ++member) {
    for (uint64_t room = 1; room <= kRooms; ++room) {
      const std::string account = member % 2 ? "alice" : "bob";
      const LoopbackFrame login = Frame(DevChatRoomLink::kLogin, ++connection,
                                        DevChatRoomLink::LoginBody(Enter(account, room), Client(account + "-token")));
      const testing_support::LoopbackAction answer = chatroom.OnRequest(login);
      ASSERT_EQ(answer.res, 200);
      WireReader reply(answer.body);
      // The count includes the newcomer: the first member of each room reads "1", the last "40".
      EXPECT_EQ(testing_support::ReadBag(reply).at(101), std::to_string(member + 1));
    }
  }
  EXPECT_EQ(chatroom.rooms().rooms().size(), static_cast<size_t>(kRooms));
  for (uint64_t room = 1; room <= kRooms; ++room) {
    EXPECT_EQ(chatroom.rooms().online(room), static_cast<size_t>(kMembers));
    // Odd member numbers are alice and even ones bob, which gives each of them 20 of the 40
    // entries.
    EXPECT_EQ(chatroom.rooms().Find(room, "alice").size(), static_cast<size_t>(kMembers / 2));
  }
  // One member leaves each room; the others stay.
  for (int room = 1; room <= kRooms; ++room)
    EXPECT_EQ(chatroom.OnRequest(Frame(DevChatRoomLink::kExit, room, "")).res, 200);
  for (uint64_t room = 1; room <= kRooms; ++room)
    EXPECT_EQ(chatroom.rooms().online(room), static_cast<size_t>(kMembers - 1));
}

// The IM link's address command names the chatroom link, unless a test set
// addresses of its own.
TEST(DevChatRoomLink, AddressCommandOfTheIMLinkPointsAtIt) {
  auto server = StartServer();
  WireBag login;
  login[3] = "64";
  login[18] = "e2e-app-key";
  login[19] = "alice";
  login[1000] = "alice-token";
  LoopbackFrame auth;
  auth.sid = testing_support::DevAuthService::kSid;
  auth.cid = testing_support::DevAuthService::kLogin;
  auth.connection = 5;
  auth.body = testing_support::WriteBag(login);
  // Logs connection 5 in, without which the address command answers 403, as the request on
  // connection 6 shows below.
  ASSERT_EQ(server->service(auth.sid)->OnRequest(*server, auth).res, 200);

  auto* addresses = server->service<DevChatRoomService>();
  // Builds the request as 8 bytes of room id, one zero byte and 4 more bytes, 13 in all. Resizing
  // then cuts the last byte for 12 or appends a zero for 14, and both lengths must be refused.
  const auto ask = [&](int connection, uint64_t room, size_t size) {
    LoopbackFrame request;
    request.sid = DevChatRoomService::kSid;
    request.cid = DevChatRoomService::kRequestLinkAddresses;
    request.connection = connection;
    testing_support::PutU64(&request.body, room);
    request.body += std::string(1, '\0');
    testing_support::PutU32(&request.body, 2);
    request.body.resize(size);
    return addresses->OnRequest(*server, request);
  };
  testing_support::LoopbackAction answer = ask(5, kRoom, 13);
  ASSERT_EQ(answer.res, 200);
  EXPECT_EQ(answer.body, DevChatRoomService::AddressBody({server->chatroom_link().address()}));
  // Addresses set for one room do not spread: room 1, asked below, still gets the chatroom link.
  addresses->SetRoomAddresses(kRoom, {"127.0.0.1:1", "[::1]:2"});
  EXPECT_EQ(ask(5, kRoom, 13).body, DevChatRoomService::AddressBody({"127.0.0.1:1", "[::1]:2"}));
  EXPECT_EQ(ask(5, 1, 13).body, DevChatRoomService::AddressBody({server->chatroom_link().address()}));
  EXPECT_EQ(ask(6, kRoom, 13).res, 403);  // no login on that connection
  EXPECT_EQ(ask(5, kRoom, 12).res, 414);
  EXPECT_EQ(ask(5, kRoom, 14).res, 414);
  // With the default emptied, a room without addresses of its own has nothing to answer with.
  addresses->SetDefaultAddresses({});
  EXPECT_EQ(ask(5, 1, 13).res, 404);
}

}  // namespace

namespace room_commands {

using testing_support::LoopbackAction;

// Alice (the room's creator) on connection 1 and bob on connection 2.
void EnterAliceAndBob(DevChatRoomLink& chatroom) {
  // A failing ASSERT returns from this helper only, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  ASSERT_EQ(chatroom.OnRequest(Frame(DevChatRoomLink::kLogin, 1,
                                     DevChatRoomLink::LoginBody(Enter("alice"), Client("alice-token"))))
                .res,
            200);
  ASSERT_EQ(
      chatroom.OnRequest(Frame(DevChatRoomLink::kLogin, 2, DevChatRoomLink::LoginBody(Enter("bob"), Client("bob-token"))))
          .res,
      200);
  // The tests below send privileged requests on connection 1 and need alice to have this role.
  chatroom.room_members().SetCreator(kRoom, "alice");
}

TEST(DevChatRoomLink, RoomRequestsWithBodiesThatCannotBeReadAreAnswered414) {
  auto server = StartServer();
  DevChatRoomLink& chatroom = server->chatroom_link();
  ASSERT_NO_FATAL_FAILURE(EnterAliceAndBob(chatroom));
  // Each pair is a command and a body that breaks off or does not fit it; {17, "\x05" "b"}, for
  // instance, announces a name of five bytes and brings one. Literals are split before "a" and "b"
  // because these are hex digits and would be drawn into the escape. The explicit length in the
  // first entry keeps its zero byte, where a plain literal would end.
  const std::pair<uint8_t, std::string> cases[] = {
      {8, std::string("\x00\x01", 2)},       {16, "\x02\x01" "a"},  {11, "\x01" "b\x01\x00"},
      {17, "\x05" "b"},                      {19, "\x01" "b\x01\x02"}, {15, "\x01\x05"},
      {14, "\x01\x03\x01"},                  {12, "\x09"},          {20, "\x01k"},
      {21, "\x04k"},                         {25, "\x01\x02"},      {26, ""},
      {26, "\x01\x01k\x01v"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chatroom.OnRequest(Frame(c.first, 1, c.second)).res, DevChatRoomLink::kUnreadable)
        << static_cast<int>(c.first);
  // Unread bodies changed nothing; an ordinary member may not kick the creator.
  EXPECT_EQ(chatroom.rooms().online(kRoom), 2u);
  // This body is complete, so the 403 comes from bob's rights and not from reading.
  std::string kick;
  testing_support::PutVarStr(&kick, "alice");
  testing_support::PutVarStr(&kick, "");
  EXPECT_EQ(chatroom.OnRequest(Frame(17, 2, kick)).res, 403);
  // A link that entered no room is answered 403 whatever it asks.
  EXPECT_EQ(chatroom.OnRequest(Frame(13, 3, "")).res, DevChatRoomLink::kNotInRoom);
}

// The creator puts bob on the blacklist or takes him off: the answer code.
int SetBobBlacklisted(DevChatRoomLink& chatroom, bool on) {
  // The fields go in the order the command reads them: name, attribute, one byte for on or off, a
  // four-byte number and a text. The request is sent on connection 1, so alice must still be in
  // the room as its creator.
  std::string body;
  testing_support::PutVarStr(&body, "bob");
  testing_support::PutU32(&body, testing_support::DevRoomMembers::kAttributeBlacklist);
  body += on ? '\x01' : '\x00';
  testing_support::PutU32(&body, 0);
  testing_support::PutVarStr(&body, "");
  return chatroom.OnRequest(Frame(11, 1, body)).res;
}

TEST(DevChatRoomLink, ABlacklistedAccountMayNotEnterUntilItIsTakenOff) {
  auto server = StartServer();
  DevChatRoomLink& chatroom = server->chatroom_link();
  ASSERT_NO_FATAL_FAILURE(EnterAliceAndBob(chatroom));
  ASSERT_EQ(SetBobBlacklisted(chatroom, true), 200);
  // Blacklisting also puts bob out of the room at once, leaving alice alone.
  EXPECT_EQ(chatroom.rooms().online(kRoom), 1u);
  struct Case {
    const char* what;
    std::string account;
    uint64_t room;
    uint16_t code;
  };
  // The upper-case row shows that the list cannot be passed by another spelling, the row for room
  // 5 that it holds for one room only.
  const Case cases[] = {
      {"the same account", "bob", kRoom, DevChatRoomLink::kBlacklisted},
      {"the same account in upper case", "BOB", kRoom, DevChatRoomLink::kBlacklisted},
      {"the same account in another room", "bob", 5, 200},
      {"another account", "alice", kRoom, 200},
  };
  int connection = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The token is the right one in each row, so a refusal can only come from the blacklist.
    const std::string token = c.account == "alice" ? "alice-token" : "bob-token";
    EXPECT_EQ(
        chatroom.OnRequest(Frame(DevChatRoomLink::kLogin, ++connection,
                                 DevChatRoomLink::LoginBody(Enter(c.account, c.room), Client(token))))
            .res,
        c.code);
  }
  // Neither refused login may have left an entry behind.
  EXPECT_TRUE(chatroom.rooms().Find(kRoom, "bob").empty());
  ASSERT_EQ(SetBobBlacklisted(chatroom, false), 200);
  EXPECT_EQ(chatroom
                .OnRequest(Frame(DevChatRoomLink::kLogin, ++connection,
                                 DevChatRoomLink::LoginBody(Enter("bob"), Client("bob-token"))))
                .res,
            200);
  EXPECT_EQ(chatroom.rooms().Find(kRoom, "bob").size(), 1u);
}

// A member named in any case is the one member: the room's creator asks for
// "BOB", mutes and kicks "BOB", and an entry as "BOB" is bob's.
TEST(DevChatRoomLink, ARoomRequestNamesAMemberInAnyCase) {
  using testing_support::DevRoomMembers;
  using testing_support::PutU64;
  using testing_support::PutVarStr;
  const struct {
    const char* request;
    // Alice (the creator, on connection 1) names bob so; true when it was bob.
    std::function<bool(DevChatRoomLink&)> reaches_bob;
  } kRequests[] = {
      {"members",
       [](DevChatRoomLink& chatroom) {
         // Asks for a list of one name. The answer is a count followed by member bags, and it must
         // carry the stored spelling "bob" although "BOB" was asked for.
         std::string body;
         testing_support::PutVarint(&body, 1);
         PutVarStr(&body, "BOB");
         const testing_support::LoopbackAction answer =
             chatroom.OnRequest(Frame(DevRoomMembers::kGetTheMembers, 1, body));
         WireReader reader(answer.body);
         // The order of the conditions matters: the count has to be read before the bag behind it,
         // and neither is read unless the request succeeded.
         return answer.res == 200 && reader.Varint() == 1 && testing_support::BagTag(ReadBag(reader), 2) == "bob";
       }},
      {"temporary mute",
       [](DevChatRoomLink& chatroom) {
         std::string body;
         PutVarStr(&body, "BOB");
         PutU64(&body, 60);
         body += '\x00';
         PutVarStr(&body, "");
         return chatroom.OnRequest(Frame(DevRoomMembers::kTempMute, 1, body)).res == 200;
       }},
      {"kick",
       [](DevChatRoomLink& chatroom) {
         std::string body;
         PutVarStr(&body, "BOB");
         PutVarStr(&body, "");
         // The code alone would not show who was kicked, so bob's entry must be gone too.
         return chatroom.OnRequest(Frame(DevRoomMembers::kKick, 1, body)).res == 200 &&
                chatroom.rooms().Find(kRoom, "bob").empty();
       }},
      {"entry",
       [](DevChatRoomLink& chatroom) {
         // Comes in on connection 3 while bob is still on 2, so two entries under "bob" prove that
         // both spellings are one account.
         const std::string enter = DevChatRoomLink::LoginBody(Enter("BOB"), Client("bob-token"));
         return chatroom.OnRequest(Frame(DevChatRoomLink::kLogin, 3, enter)).res == 200 &&
                chatroom.rooms().Find(kRoom, "bob").size() == 2;
       }},
  };
  for (const auto& request : kRequests) {
    SCOPED_TRACE(request.request);
    // Each row gets a new server, because a row changes the room: after the kick, for example, bob
    // would be missing for the entry row, which expects to find him twice.
    auto server = StartServer();
    DevChatRoomLink& chatroom = server->chatroom_link();
    ASSERT_NO_FATAL_FAILURE(EnterAliceAndBob(chatroom));
    EXPECT_TRUE(request.reaches_bob(chatroom));
  }
}

TEST(DevChatRoomLink, EachQueueElementIsTakenByOnePollOfManyAtOnce) {
  auto server = StartServer();
  DevChatRoomLink& chatroom = server->chatroom_link();
  ASSERT_NO_FATAL_FAILURE(EnterAliceAndBob(chatroom));
  constexpr int kElements = 400;
  // All 400 keys, k0 to k399, are in the queue before a poller starts, offered in turn by
  // connections 1 and 2. Nothing is added later, so a poller that finds the queue empty can stop
  // for good.
  for (int i = 0; i < kElements; ++i) {
    std::string offer;
    testing_support::PutVarStr(&offer, "k" + std::to_string(i));
    testing_support::PutVarStr(&offer, "v");
    offer += '\0';
    ASSERT_EQ(chatroom.OnRequest(Frame(20, 1 + i % 2, offer)).res, 200);
  }
  std::mutex lock;
  std::vector<std::string> taken;
  std::vector<std::thread> pollers;
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop goes on changing its own while the threads run; the rest is
    // shared by reference and outlives them through the joins below.
    pollers.emplace_back([&, t] {
      for (;;) {
        // The single zero byte is an empty key, so the poll asks for no particular element.
        const LoopbackAction answer = chatroom.OnRequest(Frame(21, 1 + t % 2, std::string(1, '\0')));
        if (answer.res != 200)
          return;
        WireReader reader(answer.body);
        // Taken after the request, so the polls really run against each other and the lock covers
        // nothing but the shared vector.
        std::lock_guard<std::mutex> hold(lock);
        taken.push_back(reader.VarStr());
      }
    });
  }
  for (std::thread& poller : pollers)
    poller.join();
  // The two sizes catch different mistakes: an element handed out twice would make the list longer
  // than the set, and a lost one would leave the set short of 400.
  const std::set<std::string> distinct(taken.begin(), taken.end());
  EXPECT_EQ(taken.size(), static_cast<size_t>(kElements));
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kElements));
  EXPECT_TRUE(chatroom.room_queue().elements(kRoom).empty());
}

}  // namespace room_commands

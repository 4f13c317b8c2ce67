/*
 * Checks the user service at the byte level: what requests write, what responses read, and what
 * replies and pushes store and notify. Bodies are built with the same pack classes the protocol
 * uses and fed in through the fixture's Reply and Push, which return once the handler has finished
 * on the core thread. Commands sent with Invoke_ calls are refused instead, because the fixture is
 * not logged in, so those tests call FlushCore before looking at answers. Checks on the name-card
 * database call FlushStore first, since saving goes through a separate thread.
 */
#include <atomic>
#include <list>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/synchronization/waitable_event.h"
#include "extension/memory/nexception.h"
#include "support/hex.h"
#include "tests/yub_user/user_service_fixture.h"
#include "yub_service/service/user/sync_timetags.h"
#include "yub_service/service/user/user_info_db.h"

namespace yub_user_test {
namespace {

using base::core::IAsynCallbackParam;
using base::core::Property;
using namespace yub::service;  // NOLINT: the protocol's many record names

// Counts the calls of one callback and keeps a copy of the last parameter. Bind captures this
// object's address, so it must stay in place for as long as the service may call back. The cast is
// unchecked: Param has to be the type which that command or notification really passes.
template <typename Param>
struct Seen {
  int calls = 0;
  Param last;
  UserServiceCallback Bind() {
    return [this](IAsynCallbackParam* param) {
      ++calls;
      last = *static_cast<Param*>(param);
    };
  }
};

std::string Uint64(uint64_t value) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  pack.push_uint64(value);
  return std::string(pack.data(), pack.size());
}

// A property followed directly by its time tag as eight bytes, the layout the own-card and
// push-setting pushes use.
std::string WithTimetag(const Property& property, uint64_t timetag) { return Bytes(property) + Uint64(timetag); }

std::string List(const PropertyList& list) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  PushPropertyList(pack, list);
  return std::string(pack.data(), pack.size());
}

class UserWire : public UserServiceTest {};

// Compares each body with its exact bytes, so a change in field order, width or byte order shows
// up. Integers are little-endian, and the short texts here carry a one-byte length in front.
TEST_F(UserWire, RequestBodiesAreTheProtocolBytes) {
  UpdatePushTokenRequest token_apns;
  token_apns.token_name = "c";
  token_apns.push_token = "tk";
  token_apns.token_type = 1;
  UpdatePushTokenRequest token_other = token_apns;
  token_other.token_type = 2;
  // Only type 1 is written after the two texts; types 2 and 0 leave the field out, so their bodies
  // end after "tk".
  UpdatePushTokenRequest token_zero = token_apns;
  token_zero.token_type = 0;
  SetAppInBackgroundRequest background;
  background.in_background = true;
  background.badge = 7;
  SetBlackRequest black;
  black.accid = "a";
  black.flag = true;
  SetMuteRequest unmute;
  unmute.accid = "bc";
  unmute.flag = false;
  GetUInfoRequest one;
  one.accids = {"a"};
  GetUInfoRequest none;
  GetUInfoRequest sorted;
  // The accounts are a set, so the second "b" disappears and the body starts with count 2,
  // followed by "a" and then "b".
  sorted.accids = {"b", "a", "b"};
  SyncMuteBlackListRequest sync;
  sync.timetag = 0x0102030405060708ull;
  UpdateUInfoRequest card;
  // Tags are given as 3, 1 but written in ascending order: count 2, tag 1 with length 2 and "me",
  // then tag 3 with length 1 and "n".
  card.card = Bag({{3, "n"}, {1, "me"}});
  SetStatRequest stat;
  // 258 is 0x0102, so its four bytes are 02 01 00 00; a swapped byte order could not pass
  // unnoticed.
  stat.stat = 258;
  UpdateDonnopRequest donnop;
  donnop.setting = Bag({{1, "1"}});

  // The cases hold references, so the requests above must outlive the loop below.
  struct Case {
    const char* name;
    const nbase::Marshallable& body;
    const char* hex;
  } cases[] = {
      {"push token, type 1", token_apns, "01 63 02 74 6b 01 00 00 00"},
      {"push token, type 2", token_other, "01 63 02 74 6b"},
      {"push token, type 0", token_zero, "01 63 02 74 6b"},
      {"background", background, "01 07 00 00 00"},
      {"black", black, "01 61 01"},
      {"mute cleared", unmute, "02 62 63 00"},
      {"one card", one, "01 01 61"},
      {"no card", none, "00"},
      {"cards sorted, once each", sorted, "02 01 61 01 62"},
      {"list sync", sync, "08 07 06 05 04 03 02 01"},
      {"own card", card, "02 01 02 6d 65 03 01 6e"},
      {"set stat", stat, "02 01 00 00"},
      {"push setting", donnop, "01 01 01 31"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(testing_support::ToHex(Bytes(c.body), " "), c.hex) << c.name;
}

TEST_F(UserWire, ResponsesReadTheirFieldsAndShortBodiesThrow) {
  // Two relation records, the second without any flag tag, then the time tag 77.
  const std::string relations = List({Bag({{0, "a"}, {1, "1"}}), Bag({{0, "b"}})}) + Uint64(77);
  SyncMuteBlackListResponse list;
  nbase::Unpack unpack(relations.data(), relations.size());
  list.unmarshal(unpack);
  ASSERT_EQ(list.relations.size(), 2u);
  EXPECT_EQ(list.timetag, 77u);
  // A flag the record does not carry reads as clear.
  EXPECT_EQ(list.relations.back().get_uint8(kRelationTagMute), 0);
  EXPECT_EQ(list.relations.back().get_uint8(kRelationTagBlack), 0);

  // The literal is split because "\x01a" would be read as a single hex escape that swallows the
  // letter. The bytes are length 1, "a", and flag 5.
  const std::string flag("\x01" "a" "\x05", 3);
  SyncRelationFlagResponse set;
  nbase::Unpack flag_unpack(flag.data(), flag.size());
  set.unmarshal(flag_unpack);
  EXPECT_EQ(set.accid, "a");
  EXPECT_TRUE(set.flag);  // any non-zero byte sets

  // Dropping three bytes leaves the list whole but only five of the eight time-tag bytes, so the
  // read fails at the last field.
  const std::string shorter = relations.substr(0, relations.size() - 3);
  SyncMuteBlackListResponse cut;
  nbase::Unpack cut_unpack(shorter.data(), shorter.size());
  // Caught by hand rather than with EXPECT_THROW, because the exception's code is checked too.
  try {
    cut.unmarshal(cut_unpack);
    FAIL() << "a short body must not read";
  } catch (const nbase::NException& e) {
    EXPECT_EQ(e.code(), nbase::kNExceptionBufferOverflow);
  }
}

// A full batch holds 500 accounts and the remainder goes in one more: 501 gives 500 and 1, 1200
// gives 500, 500 and 200. An empty set still sends one empty batch, so its caller gets an answer.
TEST_F(UserWire, OnlineCardQueriesGoOutInBatchesOf500) {
  struct Case {
    int ids;
    std::vector<size_t> batches;
  } cases[] = {{0, {0}}, {1, {1}}, {500, {500}}, {501, {500, 1}}, {1200, {500, 500, 200}}};
  // The recorder keeps batches from earlier cases, so each case looks only at those from this
  // index on.
  size_t seen = 0;
  for (const Case& c : cases) {
    std::set<std::string> ids;
    // Starting at 10000 gives all the names the same width, u10000 to u11199 at most, so text
    // order equals numeric order.
    for (int i = 0; i < c.ids; ++i)
      ids.insert("u" + std::to_string(10000 + i));
    std::atomic<int> answers{0};
    service()->Invoke_GetUInfos(ids, [&answers](IAsynCallbackParam*) { ++answers; }, nullptr);
    // Must come before the counter leaves scope, as the callback holds a reference to it.
    FlushCore();
    const std::vector<std::set<std::string>> batches = service()->batches();
    ASSERT_EQ(batches.size() - seen, c.batches.size()) << c.ids << " ids";
    std::string previous;
    for (size_t i = 0; i < c.batches.size(); ++i) {
      const std::set<std::string>& batch = batches[seen + i];
      EXPECT_EQ(batch.size(), c.batches[i]) << c.ids << " ids, batch " << i;
      // Batches walk the set in ascending order.
      if (!batch.empty()) {
        // The lowest account of a batch must come after the highest of the batch before it, which
        // rules out overlap as well as disorder. The empty starting text sorts before every
        // account.
        EXPECT_LT(previous, *batch.begin());
        previous = *batch.rbegin();
      }
    }
    seen = batches.size();
    // Not logged in: each batch is refused on its own and answered once.
    EXPECT_EQ(answers.load(), static_cast<int>(c.batches.size())) << c.ids << " ids";
  }
}

// A refusal has no reply body, so the account, the flag and the token values in the answer can
// only come from the request that was sent.
TEST_F(UserWire, RefusedCommandsAnswerWithTheRequestsValuesAndStoreNothing) {
  Seen<SetBlackUserParam> black;
  service()->Invoke_SetBlackUser("a", true, black.Bind(), nullptr);
  Seen<UpdateDonnopParam> donnop;
  service()->Invoke_UpdateDonnop(Bag({{1, "1"}}), donnop.Bind(), nullptr);
  Seen<UpdatePushTokenParam> token;
  service()->Invoke_UpdatePushToken("cer", "secret", 1, token.Bind());
  FlushCore();
  ASSERT_EQ(black.calls, 1);
  EXPECT_EQ(black.last.res_code, 20001);
  EXPECT_EQ(black.last.accid, "a");
  EXPECT_TRUE(black.last.black);
  EXPECT_TRUE(Relation("a").props.empty());
  ASSERT_EQ(donnop.calls, 1);
  EXPECT_EQ(donnop.last.res_code, 20001);
  EXPECT_TRUE(donnop.last.open);
  // A time tag comes only with a successful reply, so it stays 0 here.
  EXPECT_EQ(donnop.last.timetag, 0u);
  ASSERT_EQ(token.calls, 1);
  EXPECT_EQ(token.last.token_name, "cer");
  EXPECT_EQ(token.last.token_type, 1);
}

TEST_F(UserWire, RepliesStoreOnSuccessOnly) {
  // 15 refused by the server: open flag from the request, nothing stored.
  UpdateDonnopRequest donnop;
  // Tag 1 set to "1" reads as open; tag 3 is there to show later that the whole setting is stored,
  // not just the switch.
  donnop.setting = Bag({{1, "1"}, {3, "22"}});
  Seen<UpdateDonnopParam> refused;
  EXPECT_TRUE(Reply(UserService::kUpdateDonnop, "", 500, donnop, refused.Bind()));
  EXPECT_EQ(refused.last.res_code, 500);
  EXPECT_TRUE(refused.last.open);
  EXPECT_FALSE(core()->HasDataItem(UserService::kDonnopData, UserService::kDonnopItem));
  EXPECT_EQ(SyncTimetags::Get(*core(), kSyncItemDonnop), 0u);
  // 15 accepted: the setting becomes the stored copy, item 16 takes the time tag.
  Seen<UpdateDonnopParam> accepted;
  EXPECT_TRUE(Reply(UserService::kUpdateDonnop, Uint64(1500), 200, donnop, accepted.Bind()));
  EXPECT_EQ(accepted.last.timetag, 1500u);
  Property stored;
  service()->GetDonnop(stored);
  EXPECT_EQ(stored.get_string(3), "22");
  EXPECT_EQ(SyncTimetags::Get(*core(), kSyncItemDonnop), 1500u);

  // 10: the request's card is saved with tag 13 set to the reply's time tag.
  UpdateUInfoRequest update;
  // The stale "5" in tag 13 must be replaced by the reply's 99.
  update.card = Bag({{1, "me"}, {3, "Me"}, {13, "5"}});
  Seen<UpdateUInfoParam> updated;
  EXPECT_TRUE(Reply(UserService::kUpdateUInfo, Uint64(99), 200, update, updated.Bind()));
  EXPECT_EQ(updated.last.timetag, 99u);
  // The card is saved on the store thread; without this wait the query could run before the save.
  FlushStore();
  Property card;
  ASSERT_TRUE(UInfoDB::GetInstance()->QueryUserInfo("me", card));
  EXPECT_EQ(card.get_string(3), "Me");
  EXPECT_EQ(card.get_string(13), "99");

  // 7 without a request callback goes to the name-card notification, on
  // success and on failure alike.
  Seen<GetUInfoParam> cards;
  service()->RegisterSyncUInfoCallback(cards.Bind());
  GetUInfoRequest query;
  query.accids = {"x"};
  EXPECT_TRUE(Reply(UserService::kGetUInfos, List({Bag({{1, "x"}, {3, "X"}})}), 200, query, nullptr));
  ASSERT_EQ(cards.calls, 1);
  EXPECT_EQ(cards.last.cards.size(), 1u);
  EXPECT_TRUE(Reply(UserService::kGetUInfos, "", 408, query, nullptr));
  ASSERT_EQ(cards.calls, 2);
  EXPECT_EQ(cards.last.res_code, 408);
  EXPECT_TRUE(cards.last.cards.empty());

  // 16 hands the robots to the caller and leaves the cache alone.
  Seen<SyncRobotParam> robots;
  SyncRobotRequest fetch;
  EXPECT_TRUE(Reply(UserService::kSyncRobot, List({Bag({{4, "r"}, {13, "1"}})}), 200, fetch, robots.Bind()));
  EXPECT_EQ(robots.last.robots.size(), 1u);
  PropertyList cached;
  service()->GetRobotList(cached);
  EXPECT_TRUE(cached.empty());

  // Ids nobody waits for are offered to OnPacket.
  EXPECT_FALSE(Reply(kUserCidPushRobotList, "", 200, base::core::CoreCallback()));
}

// Each push is checked for the value returned to the core, the notification raised and the data
// stored.
TEST_F(UserWire, PushesStoreAndNotify) {
  Seen<GetUInfoParam> cards;
  service()->RegisterSyncUInfoCallback(cards.Bind());
  EXPECT_EQ(Push(kUserCidPushMyUInfo, WithTimetag(Bag({{1, "me"}, {3, "Mine"}}), 42)), 200);
  EXPECT_EQ(Push(kUserCidPushUpdateUInfo, Bytes(Bag({{1, "bob"}, {3, "Bob"}}))), 200);
  // Another user's card and the own card raise the same notification, hence two calls, with bob's
  // card the last one seen.
  EXPECT_EQ(cards.calls, 2);
  ASSERT_EQ(cards.last.cards.size(), 1u);
  EXPECT_EQ(cards.last.cards.front().get_string(1), "bob");
  FlushStore();
  Property card;
  EXPECT_TRUE(UInfoDB::GetInstance()->QueryUserInfo("me", card));
  EXPECT_TRUE(UInfoDB::GetInstance()->QueryUserInfo("bob", card));
  // The own card's time tag is kept in the card database, unlike the push setting's tag, which
  // SyncTimetags reads from the core.
  uint64_t mine = 0;
  EXPECT_TRUE(UInfoDB::GetInstance()->QueryUInfoSyncTimetag("my_uinfo_timetag", mine));
  EXPECT_EQ(mine, 42u);

  Seen<UpdateDonnopParam> donnop;
  service()->RegisterSyncDonnopCallback(donnop.Bind());
  // Both ids take the same path. Adding the id to 60 gives each push its own time tag, so the
  // second pass cannot succeed on what the first one stored.
  for (uint8_t cid : {kUserCidPushDonnop, kUserCidPushDonnopOtherClient}) {
    EXPECT_EQ(Push(cid, WithTimetag(Bag({{1, "2"}}), 60 + cid)), 200);
    EXPECT_FALSE(donnop.last.open);
    EXPECT_EQ(SyncTimetags::Get(*core(), kSyncItemDonnop), 60u + cid);
    Property stored;
    service()->GetDonnop(stored);
    EXPECT_EQ(stored.get_string(1), "2");
  }

  Seen<SyncRobotListParam> robots;
  service()->RegisterSyncRobotListCallback(robots.Bind());
  // Only robots with a non-empty tag 13 are kept: r2 lacks the tag and r3 has it empty, which
  // leaves r1 and r4.
  const PropertyList pushed = {Bag({{4, "r1"}, {13, "a"}}), Bag({{4, "r2"}}), Bag({{4, "r3"}, {13, ""}}),
                               Bag({{4, "r4"}, {13, "d"}})};
  EXPECT_EQ(Push(kUserCidPushRobotList, List(pushed)), 200);
  ASSERT_EQ(robots.last.robots.size(), 2u);
  EXPECT_EQ(robots.last.robots.front().get_string(4), "r1");
  EXPECT_EQ(robots.last.robots.back().get_string(4), "r4");
  // The marker shows that looking up a dropped robot leaves the caller's property as it was.
  Property robot = Bag({{99, "untouched"}});
  service()->GetRobotByAccid("r2", robot);
  EXPECT_EQ(robot.get_string(99), "untouched");
  service()->GetRobotByAccid("r4", robot);
  EXPECT_EQ(robot.get_string(13), "d");

  Seen<SetStatResultParam> stat;
  service()->RegisterSetStatCallback(stat.Bind());
  // This handler returns 0 although the frame carries 200; the 200 reaches the test through the
  // notification.
  EXPECT_EQ(Push(kUserCidSetStat, "", 200), 0);
  EXPECT_EQ(stat.last.res_code, 200);
}

TEST_F(UserWire, FailedAndUnknownPushes) {
  Seen<SyncRobotListParam> robots;
  service()->RegisterSyncRobotListCallback(robots.Bind());
  // Puts one robot in the cache, so that the failed push below has something it could wrongly
  // erase.
  EXPECT_EQ(Push(kUserCidPushRobotList, List({Bag({{4, "r1"}, {13, "a"}})})), 200);
  // A failed push reports its code with empty data and keeps what was there.
  EXPECT_EQ(Push(kUserCidPushRobotList, "", 417), 417);
  EXPECT_EQ(robots.last.res_code, 417);
  EXPECT_TRUE(robots.last.robots.empty());
  PropertyList cached;
  service()->GetRobotList(cached);
  EXPECT_EQ(cached.size(), 1u);

  // Ids without a handler are answered with 2. The cast makes a failure message print the number
  // instead of a character.
  for (uint8_t cid : {104, 106, 200})
    EXPECT_EQ(Push(cid, ""), 2) << static_cast<int>(cid);

  // A short body stops the handler: the notification is not raised.
  Seen<GetUInfoParam> cards;
  service()->RegisterSyncUInfoCallback(cards.Bind());
  // An own-card push needs a time tag after the property. This body ends without one, so the
  // handler throws on the core thread and RunOnCore throws it again here.
  const std::string card = Bytes(Bag({{1, "me"}}));
  EXPECT_THROW(Push(kUserCidPushMyUInfo, card), nbase::NException);
  EXPECT_EQ(cards.calls, 0);
}

}  // namespace
}  // namespace yub_user_test

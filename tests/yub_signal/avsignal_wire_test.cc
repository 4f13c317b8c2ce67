// The signalling records on the wire: requests written under their tags
// (checked against the test server's own bag writer), and the readers of
// channels, members and notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devserver/link/loopback_wire.h"
#include "extension/memory/packet.h"
#include "yub_service/service/avsignal/avsignal_protocol.h"
#include "yub_service/service/avsignal/avsignal_service.h"

namespace {

using base::core::Property;
using testing_support::WireBag;
using testing_support::WriteBag;
using yub::service::AVSignalService;

// Checks the property format of signalling records in both directions. Bytes marshals a request's
// property to a string, which the request tests compare with a literal or with WriteBag's output,
// so a wrong tag, value or extra field shows up as a byte difference. The reading tests wrap a bag
// of tags and texts with Bag and hand it to static readers of AVSignalService, so no service
// object is needed. Member lists are read from JSON text, and notifications combine the two: JSON
// under tag 19 picks the kind, while other tags fill the object.
std::string Bytes(const Property& property) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  yub::service::AVSignalRequest(property).marshal(pack);
  return std::string(pack.data(), pack.size());
}

Property Bag(const WireBag& bag) { return Property(bag); }

TEST(AVSignalWire, CreateRequestGoldenBytes) {
  yub::service::AVSignalCreateRoom create;
  create.channel_type = 2;
  create.channel_name = "room";
  // The leading 3 counts the entries, and each entry is tag, length, text: 01 01 32 is tag 1 with
  // "2", 02 04 opens the four letters of tag 2, and 07 00 is tag 7 with an empty value. The length
  // 12 is passed because the literal's last byte is zero, which a plain C string constructor would
  // drop.
  const std::string expected("\x03\x01\x01\x32\x02\x04\x72\x6F\x6F\x6D\x07\x00", 12);
  EXPECT_EQ(Bytes(ToProperty(create)), expected);
}

TEST(AVSignalWire, RequestTags) {
  yub::service::AVSignalJoinRoom join;
  join.channel_id = "c1";
  // Tag 23 appears for a positive uid: 0 and -5 give the same bag, while 42 adds an entry. Tags 20
  // and 21 are written even when unset, as an empty text and "0".
  struct {
    int64_t uid;
    WireBag bag;
  } joins[] = {
      {0, {{3, "c1"}, {20, ""}, {21, "0"}}},
      {-5, {{3, "c1"}, {20, ""}, {21, "0"}}},
      {42, {{3, "c1"}, {20, ""}, {21, "0"}, {23, "42"}}},
  };
  for (const auto& row : joins) {
    join.uid = row.uid;
    EXPECT_EQ(Bytes(ToProperty(join)), WriteBag(row.bag)) << row.uid;
  }

  yub::service::AVSignalInvite invite;
  invite.channel_id = "c1";
  invite.to_account_id = "bob";
  invite.request_id = "r1";
  invite.offline_enabled = true;
  // The push texts and the badge are filled while need_push, the first value, is false. The next
  // check thus shows that tags 14 to 17 are left out because of the flag, not because they are
  // empty.
  invite.push_info = {false, "title", "content", "payload", true};
  EXPECT_EQ(Bytes(ToProperty(invite)),
            WriteBag({{3, "c1"}, {11, "bob"}, {12, "r1"}, {13, "0"}, {20, ""}, {21, "1"}}));
  invite.push_info.need_push = true;
  EXPECT_EQ(Bytes(ToProperty(invite)), WriteBag({{3, "c1"}, {11, "bob"}, {12, "r1"}, {13, "1"}, {14, "title"},
                                                 {15, "content"}, {16, "payload"}, {17, "1"}, {20, ""}, {21, "1"}}));

  yub::service::AVSignalCloseRoom close;
  close.channel_id = "c1";
  EXPECT_EQ(Bytes(ToProperty(close)), WriteBag({{3, "c1"}, {20, ""}, {21, "0"}}));

  yub::service::AVSignalReject reject;
  reject.channel_id = "c1";
  reject.to_account_id = "alice";
  reject.request_id = "r1";
  reject.custom_info = "busy";
  EXPECT_EQ(Bytes(ToProperty(reject)), WriteBag({{3, "c1"}, {11, "alice"}, {12, "r1"}, {20, "busy"}, {21, "0"}}));

  yub::service::AVSignalControl control;
  control.channel_id = "c1";
  // An empty target is still written, as tag 11 with an empty value. A control also has no tag 21,
  // unlike the close and reject requests above.
  control.to_account_id = "";
  control.custom_info = "{\"x\":1}";
  EXPECT_EQ(Bytes(ToProperty(control)), WriteBag({{3, "c1"}, {11, ""}, {20, "{\"x\":1}"}}));

  yub::service::AVSignalGetRoomInfo query;
  query.channel_name = "room";
  EXPECT_EQ(Bytes(ToProperty(query)), WriteBag({{2, "room"}}));
  yub::service::AVSignalDelayRoom delay;
  delay.channel_id = "c9";
  EXPECT_EQ(Bytes(ToProperty(delay)), WriteBag({{3, "c9"}}));
}

TEST(AVSignalWire, ChannelReading) {
  yub::service::ASRoomInfo fresh;
  EXPECT_EQ(fresh.channel_type, 1);
  EXPECT_TRUE(fresh.invalid);

  // Reading an empty property must overwrite the starting type 1 and invalid flag with 0 and
  // false. A reader that skipped missing tags would leave the starting values behind.
  yub::service::ASRoomInfo room;
  AVSignalService::GetRoomInfo(Property(), room);
  EXPECT_EQ(room.channel_type, 0);
  EXPECT_FALSE(room.invalid);

  // Positive numbers set the flag, so "7" counts like "1", while "-1" and the non-numeric "x" give
  // false. The rows share one room, so the false after "7" also shows that a read replaces the
  // previous flag.
  struct {
    const char* tag12;
    bool invalid;
  } flags[] = {{"0", false}, {"1", true}, {"7", true}, {"-1", false}, {"x", false}};
  for (const auto& row : flags) {
    AVSignalService::GetRoomInfo(Bag({{12, row.tag12}}), room);
    EXPECT_EQ(room.invalid, row.invalid) << row.tag12;
  }

  // The creation time is 2^64 - 1, the largest unsigned 64-bit value, which a signed 64-bit parse
  // could not hold.
  AVSignalService::GetRoomInfo(Bag({{1, "3"}, {2, "n"}, {3, "id"}, {4, "18446744073709551615"}, {5, "5"},
                                    {6, "alice"}, {7, "ext"}}),
                               room);
  EXPECT_EQ(room.channel_type, 3);
  EXPECT_EQ(room.channel_name, "n");
  EXPECT_EQ(room.channel_id, "id");
  EXPECT_EQ(room.create_timestamp, 18446744073709551615ull);
  EXPECT_EQ(room.expire_timestamp, 5u);
  EXPECT_EQ(room.creator_id, "alice");
  EXPECT_EQ(room.channel_ext, "ext");
}

TEST(AVSignalWire, MemberLists) {
  // Key "1" is the account, and an entry that lacks it or has it empty is dropped: the first row
  // has three objects and yields just "a". Elements that are not objects are skipped without
  // losing a valid one after them, and a repeated account is kept twice.
  struct {
    const char* json;
    std::vector<std::string> accounts;
  } rows[] = {
      {R"([{"1":"a","2":"7"},{"2":8},{"1":""}])", {"a"}},
      {"{}", {}},
      {"not json", {}},
      {"", {}},
      {R"([1, "x", null, [], {"1":"b"}])", {"b"}},
      {R"([{"1":"a"},{"1":"a"}])", {"a", "a"}},
  };
  for (const auto& row : rows) {
    std::vector<std::string> accounts;
    for (const auto& member : AVSignalService::GetMembers(row.json))
      accounts.push_back(member.account_id);
    EXPECT_EQ(accounts, row.accounts) << row.json;
  }
  const auto members = AVSignalService::GetMembers(R"([{"1":"a","2":"7"}])");
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members.front().uid, 7);
  EXPECT_EQ(members.front().join_timestamp, 0);
  EXPECT_EQ(members.front().expire_timestamp, 0);

  // A uid may be a number or a quoted one. "12ab" yields its leading 12, and true or an object
  // falls back to 0. The largest signed 64-bit value must come through exactly, which a detour
  // through a double would round.
  struct {
    const char* value;
    int64_t uid;
  } numbers[] = {{"7", 7}, {"\"7\"", 7}, {"true", 0}, {"\"12ab\"", 12}, {"-3", -3}, {"{}", 0},
                 {"9223372036854775807", 9223372036854775807LL}};
  for (const auto& row : numbers) {
    // The value is pasted in as raw JSON, so a row with inner quotes becomes a JSON string. An
    // unusable uid does not drop the member, hence one entry is expected for each row.
    const auto read = AVSignalService::GetMembers(std::string(R"([{"1":"a","2":)") + row.value + "}]");
    ASSERT_EQ(read.size(), 1u) << row.value;
    EXPECT_EQ(read.front().uid, row.uid) << row.value;
  }
  // Nesting far beyond the reader's limit is no JSON, not a crash.
  EXPECT_TRUE(AVSignalService::GetMembers(std::string(100000, '[') + std::string(100000, ']')).empty());
}

TEST(AVSignalWire, NotificationKinds) {
  WireBag common{{1, "2"}, {3, "cid"}, {10, "alice"}, {11, "bob"}, {12, "1001"}, {13, "1"}, {14, "t"},
                 {17, "1"}, {20, "hi"}, {22, "55"}, {24, "66"}};
  // The type must be a JSON integer in the known range: the quoted "2" and 2.5 are refused,
  // although a quoted uid is accepted in member lists. A refused descriptor gives an empty
  // pointer.
  struct {
    const char* descriptor;
    bool made;
    int32_t kind;
  } rows[] = {
      {R"({"type":1})", true, 1},  {R"({"type":3})", true, 3},  {R"({"type":5})", true, 5},
      {R"({"type":8})", true, 8},  {R"({"type":"2"})", false, 0}, {R"({"type":9})", false, 0},
      {R"({"type":0})", false, 0}, {"[]", false, 0},               {"", false, 0},
      {R"({"type":2.5})", false, 0},
  };
  for (const auto& row : rows) {
    WireBag bag = common;
    bag[19] = row.descriptor;
    auto info = AVSignalService::GetNotifyInfoByProp(Bag(bag));
    ASSERT_EQ(static_cast<bool>(info), row.made) << row.descriptor;
    if (!info)
      continue;
    EXPECT_EQ(info->event_type, row.kind);
    EXPECT_EQ(info->channel_info.channel_id, "cid");
    EXPECT_EQ(info->from_account_id, "alice");
    EXPECT_EQ(info->custom_info, "hi");
    EXPECT_EQ(info->msg_id, 55u);
    EXPECT_EQ(info->timestamp, 66u);
  }

  WireBag invite = common;
  invite[19] = R"({"type":3})";
  auto read = AVSignalService::GetNotifyInfoByProp(Bag(invite));
  // The cast pointer borrows from read, so it is valid until read is assigned again; the member
  // checks below repeat their cast after each read for that reason.
  auto* as_invite = dynamic_cast<const yub::service::ASNotifyInfoInvite*>(read.get());
  ASSERT_NE(as_invite, nullptr);
  EXPECT_EQ(as_invite->to_account_id, "bob");
  EXPECT_EQ(as_invite->request_id, "1001");
  EXPECT_TRUE(as_invite->push_info.need_push);
  EXPECT_EQ(as_invite->push_info.push_title, "t");
  EXPECT_TRUE(as_invite->push_info.need_badge);

  WireBag joined = common;
  // The member sits inside the descriptor, with its join and expiry times under "3" and "4". The
  // quoted "5" is read as a number here too.
  joined[19] = R"({"type":2,"member":{"1":"carol","2":4,"3":"5","4":6}})";
  read = AVSignalService::GetNotifyInfoByProp(Bag(joined));
  auto* as_member = dynamic_cast<const yub::service::ASNotifyInfoMember*>(read.get());
  ASSERT_NE(as_member, nullptr);
  EXPECT_EQ(as_member->member.account_id, "carol");
  EXPECT_EQ(as_member->member.uid, 4);
  EXPECT_EQ(as_member->member.join_timestamp, 5);
  EXPECT_EQ(as_member->member.expire_timestamp, 6);
  // Without a member object the notification is still made, with an empty account and uid 0,
  // whereas GetMembers drops an entry that has no account.
  joined[19] = R"({"type":2})";
  read = AVSignalService::GetNotifyInfoByProp(Bag(joined));
  as_member = dynamic_cast<const yub::service::ASNotifyInfoMember*>(read.get());
  ASSERT_NE(as_member, nullptr);
  EXPECT_TRUE(as_member->member.account_id.empty());
  EXPECT_EQ(as_member->member.uid, 0);
}

// Tag 12 is a channel's invalid flag only where no invitation's request id
// sits under it: a numeric request id must not mark the channel invalid.
TEST(AVSignalWire, InvalidFlagOnlyWhereTheKindCarriesIt) {
  // Kinds 3, 4 and 5 stay false although "1001" and "7" are positive and would set the flag in
  // GetRoomInfo; kinds 1, 2 and 7 do take it from the tag.
  struct {
    int kind;
    const char* tag12;
    bool invalid;
  } rows[] = {{1, "1", true},    {2, "1", true},    {7, "1", true},  {8, "0", false},
              {3, "1001", false}, {4, "1001", false}, {5, "7", false}, {6, "abc", false}};
  for (const auto& row : rows) {
    // Tags 12 and 19 are enough to make a notification; channel id and sender may be missing.
    auto info = AVSignalService::GetNotifyInfoByProp(
        Bag({{12, row.tag12}, {19, "{\"type\":" + std::to_string(row.kind) + "}"}}));
    ASSERT_TRUE(info) << row.kind;
    EXPECT_EQ(info->channel_info.invalid, row.invalid) << row.kind;
  }
}

}  // namespace

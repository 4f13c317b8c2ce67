// The bodies of the room operations: what each request writes, byte for
// byte, and what each reply reader makes of a body, ends early included; the
// transient flag of a queue offer from whatever extension a host gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "extension/memory/packet.h"
#include "support/hex.h"
#include "yub_chatroom_service/service/chatroom/room_operation_protocol.h"

namespace {

using namespace yub_chatroom::service;  // NOLINT: the suite's subject

// Runs marshal alone, so no frame header enters the comparison. The copy is made with the explicit
// size because bodies hold zero bytes, and before the local buffer goes out of scope.
std::string Bytes(const nbase::Marshallable& body) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  body.marshal(pack);
  return std::string(pack.data(), pack.size());
}

base::core::Property Bag(std::initializer_list<std::pair<const uint32_t, std::string>> tags) {
  base::core::Property bag;
  for (const auto& tag : tags)
    bag.put_string(tag.first, tag.second);
  return bag;
}

struct RequestCase {
  const char* name;
  std::function<std::string()> write;
  const char* hex;
};

TEST(ChatroomRoomOperationBodies, RequestsWriteTheirFieldsInWireOrder) {
  const std::vector<RequestCase> cases = {
      {"members by page", [] {
         ChatRoomGetMembersRequest r;
         // Type in one byte, offset in eight and limit in four, low byte first: 01, eight zero
         // bytes, then 64 00 00 00 for 100.
         r.parameters = {1, 0, 100};
         return Bytes(r);
       }, "01000000000000000064000000"},
      {"member type above 255 travels as its low byte", [] {
         ChatRoomGetMembersRequest r;
         r.parameters = {256, 5, 1};
         return Bytes(r);
       }, "00050000000000000001000000"},
      {"members by ids, none", [] { return Bytes(ChatRoomGetTheMembersRequest()); }, "00"},
      {"members by ids", [] {
         ChatRoomGetTheMembersRequest r;
         r.account_ids = {"a", "bc"};
         return Bytes(r);
       }, "020161026263"},
      {"set member attribute", [] {
         ChatRoomSetMemberAttributeRequest r;
         r.parameters.account_id = "a";
         r.parameters.attribute = 3;
         r.parameters.opt = true;
         // The attribute 3 fills four bytes, the five bytes 01 00 00 00 00 follow, and the
         // extension comes last as 01 78.
         r.parameters.notify_ext = "x";
         return Bytes(r);
       }, "016103000000010000000001" "78"},
      {"kick without notify extension", [] {
         ChatRoomKickMemberRequest r;
         // An extension left unset is still written, as the length 00, so the field keeps its
         // place in the body.
         r.account_id = "a";
         return Bytes(r);
       }, "016100"},
      {"temporary mute", [] {
         ChatRoomTempMuteRequest r;
         r.account_id = "a";
         r.duration = 60;
         r.notify = true;
         return Bytes(r);
       }, "01613c000000000000000100"},
      {"update my role", [] {
         UpdateMyRoomRoleRequest r;
         // A bag is its tag count, then tag, length and text: 01 05 01 6e. The notify flag, the
         // extension 01 65 and the need_save flag follow in that order.
         r.role = Bag({{5, "n"}});
         r.notify = true;
         r.notify_ext = "e";
         r.need_save = true;
         return Bytes(r);
       }, "0105016e01016501"},
      {"close", [] {
         ChatRoomCloseRequest r;
         r.text = "t";
         return Bytes(r);
       }, "0174"},
      {"room information", [] { return Bytes(ChatRoomGetInfoRequest()); }, ""},
      {"update room information", [] {
         UpdateRoomInfoRequest r;
         r.room_info = Bag({{3, "x"}});
         return Bytes(r);
       }, "010301780000"},
      {"queue offer", [] {
         QueueOfferRequest r;
         r.key = "k";
         r.value = "v";
         r.json_ext = "{\"transient\":true}";  // read before the send, never written
         return Bytes(r);
       }, "016b017600"},
      {"queue offer, transient", [] {
         QueueOfferRequest r;
         r.key = "k";
         r.value = "v";
         r.transient = true;
         return Bytes(r);
       }, "016b017601"},
      {"queue poll of the empty key", [] { return Bytes(QueuePollRequest()); }, "00"},
      {"queue list and peek", [] { return Bytes(QueueListRequest()); }, ""},
      {"queue drop", [] { return Bytes(QueueDropRequest()); }, ""},
      {"queue init", [] {
         QueueInitRequest r;
         r.number = 5;
         return Bytes(r);
       }, "05000000"},
      {"batch update in key order", [] {
         QueueBatchUpdateRequest r;
         // Given b first, but expected as 02, a with 1, b with 2, then the flag 01 and the empty
         // extension 00. The case with no elements expects an empty body, without even a count of
         // 0.
         r.elements = {{"b", "2"}, {"a", "1"}};
         r.notify = true;
         return Bytes(r);
       }, "0201610131016201320100"},
      {"batch update texts end at their first NUL", [] {
         QueueBatchUpdateRequest r;
         // The three-byte key goes out as 01 61 and the three-byte value as 01 31: the length
         // written is that of the cut text.
         r.elements = {{std::string("a\0b", 3), std::string("1\0" "2", 3)}};
         r.notify_ext = "e";
         return Bytes(r);
       }, "01016101310001" "65"},
      {"batch update of nothing", [] { return Bytes(QueueBatchUpdateRequest()); }, ""},
  };
  for (const RequestCase& c : cases)
    EXPECT_EQ(testing_support::ToHex(c.write()), c.hex) << c.name;
}

// Hands the reader exactly the bytes given. A body with zero bytes must come in as a std::string
// built with its size, since a bare literal ends at its first NUL.
template <typename Reply>
Reply Read(const std::string& body) {
  Reply reply;
  const nbase::Unpack unpack(body.data(), body.size());
  reply.unmarshal(unpack);
  return reply;
}

// Catches std::exception and what derives from it; a throw of another kind escapes and fails the
// calling test.
template <typename Reply>
bool Throws(const std::string& body) {
  try {
    (void)Read<Reply>(body);
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

TEST(ChatroomRoomOperationBodies, RepliesAreReadInWireOrder) {
  // One zero byte is a count of 0, unlike the empty body, which makes the same reader throw in the
  // next test.
  EXPECT_TRUE(Read<MembersReply>(std::string(1, '\0')).members.empty());
  // Two members; the second repeats tag 2 and keeps its last value.
  const MembersReply members = Read<MembersReply>(std::string("\x02" "\x01\x02\x01" "a" "\x02\x02\x01" "b\x02\x01" "c", 12));
  ASSERT_EQ(members.members.size(), 2u);
  EXPECT_EQ(members.members.front().get_string(2), "a");
  EXPECT_EQ(members.members.back().get_string(2), "c");

  // The outer 2 counts groups: the first holds two pairs, b with 2 and a with 1, the second (00)
  // none. Each pair becomes an element of its own in the order read, so b stays first. The literal
  // is broken after the escapes because a following digit or letter a to f would join them.
  const QueueListReply list =
      Read<QueueListReply>(std::string("\x02" "\x02\x01" "b\x01" "2\x01" "a\x01" "1" "\x00", 11));
  ASSERT_EQ(list.elements.size(), 2u);
  EXPECT_EQ(list.elements.front().begin()->first, "b");
  EXPECT_EQ(list.elements.back().begin()->second, "1");
  EXPECT_TRUE(Read<QueueListReply>(std::string(1, '\0')).elements.empty());

  // Here an empty body is a valid answer with no keys, not an early end.
  EXPECT_TRUE(Read<QueueBatchUpdateReply>("").keys.empty());
  const QueueBatchUpdateReply keys = Read<QueueBatchUpdateReply>("\x01\x01k");
  ASSERT_EQ(keys.keys.size(), 1u);
  EXPECT_EQ(keys.keys.front(), "k");

  const QueuePollReply element = Read<QueuePollReply>("\x01k\x01v");
  EXPECT_EQ(element.key, "k");
  EXPECT_EQ(element.value, "v");
  EXPECT_EQ(Read<TempMuteReply>(std::string("\x2a\0\0\0\0\0\0\0", 8)).remaining, 42u);
}

TEST(ChatroomRoomOperationBodies, BodiesThatEndEarlyThrowWithoutAllocatingTheirCounts) {
  EXPECT_TRUE(Throws<MembersReply>(""));
  EXPECT_TRUE(Throws<MembersReply>("\xff\xff\xff\x7f"));  // a count no body could hold
  EXPECT_TRUE(Throws<MembersReply>("\x01\x01\x02"));
  EXPECT_TRUE(Throws<QueueListReply>("\xff\xff\xff\x7f\x01"));
  // One group of one pair whose value is missing. The lines below announce five keys and give one,
  // leave out the polled value, give three of eight bytes, and announce two tags and give one.
  EXPECT_TRUE(Throws<QueueListReply>("\x01\x01\x01k"));
  EXPECT_TRUE(Throws<QueueBatchUpdateReply>("\x05\x01k"));
  EXPECT_TRUE(Throws<QueuePollReply>("\x01k"));
  EXPECT_TRUE(Throws<TempMuteReply>("\x01\x02\x03"));
  EXPECT_TRUE(Throws<PropertyReply>("\x02\x01\x01x"));
}

TEST(ChatroomRoomOperationBodies, TransientFlagIsReadOnlyFromAnObjectsBooleanOrNumber) {
  // Under the key, 1 and -2.5 count as true and 0 as false; text, null, an array or an object
  // there gives false rather than an error.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"", false},
      {"{}", false},
      {"not json", false},
      {"[true]", false},
      {"\"transient\"", false},
      {"true", false},
      {"{\"transient\":true}", true},
      {"{\"transient\":false}", false},
      {"{\"transient\":1}", true},
      {"{\"transient\":0}", false},
      {"{\"transient\":-2.5}", true},
      {"{\"transient\":null}", false},
      {"{\"transient\":\"yes\"}", false},
      {"{\"transient\":[1]}", false},
      {"{\"transient\":{\"a\":1}}", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadTransientFlag(c.first), c.second) << c.first;
  // Nesting 100000 deep must come back as false: neither an exception nor an exhausted stack may
  // reach the caller.
  EXPECT_FALSE(ReadTransientFlag(std::string(100000, '[') + std::string(100000, ']')));
}

}  // namespace

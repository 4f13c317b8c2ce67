// The bodies of the room's history query and robot sync: what each request
// writes, byte for byte, and what each reply reader makes of a body, one
// that ends early included.
#include <gtest/gtest.h>

#include <string>

#include "extension/memory/packet.h"
#include "yub_chatroom_service/service/chatroom/room_history.h"
#include "yub_chatroom_service/service/user/user_service.h"

namespace {

using namespace yub_chatroom::service;  // NOLINT: the suite's subject

std::string Bytes(const nbase::Marshallable& body) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  body.marshal(pack);
  return std::string(pack.data(), pack.size());
}

template <typename Reply>
Reply Read(const std::string& body) {
  Reply reply;
  nbase::Unpack unpack(body.data(), body.size());
  reply.unmarshal(unpack);
  return reply;
}

template <typename Reply>
bool Throws(const std::string& body) {
  try {
    (void)Read<Reply>(body);
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

TEST(ChatroomRoomMessageBodies, RequestsWriteTheirFieldsInWireOrder) {
  ChatRoomGetMsgHistoryRequest history;
  history.start = 0x0102030405060708ULL;
  history.limit = 100;
  history.reverse = true;
  // No types: the body ends after the flag, 8 + 4 + 1 bytes.
  EXPECT_EQ(Bytes(history), std::string("\x08\x07\x06\x05\x04\x03\x02\x01" "\x64\x00\x00\x00" "\x01", 13));
  history.msg_types = {0, -1};
  history.reverse = false;
  EXPECT_EQ(Bytes(history), std::string("\x08\x07\x06\x05\x04\x03\x02\x01" "\x64\x00\x00\x00" "\x00" "\x02"
                                        "\x00\x00\x00\x00\x00\x00\x00\x00" "\xff\xff\xff\xff\xff\xff\xff\xff",
                                        30));
  SyncRobotRequest robots;
  robots.timetag = 7;
  EXPECT_EQ(Bytes(robots), std::string("\x07\0\0\0\0\0\0\0", 8));
}

TEST(ChatroomRoomMessageBodies, RepliesAreReadInWireOrder) {
  EXPECT_TRUE(Read<ChatRoomGetMsgHistoryResponse>(std::string(1, '\0')).msgs.empty());
  const ChatRoomGetMsgHistoryResponse history =
      Read<ChatRoomGetMsgHistoryResponse>(std::string("\x02" "\x01\x01\x01" "a" "\x01\x01\x01" "b", 9));
  ASSERT_EQ(history.msgs.size(), 2u);
  EXPECT_EQ(history.msgs.front().get_string(1), "a");
  EXPECT_EQ(history.msgs.back().get_string(1), "b");
  // Two robots; the second repeats its tag 4 and keeps the last value.
  const SyncRobotResponse robots =
      Read<SyncRobotResponse>(std::string("\x02" "\x01\x04\x02" "r1" "\x02\x04\x01" "x\x04\x02" "r2", 15));
  ASSERT_EQ(robots.robots.size(), 2u);
  EXPECT_EQ(robots.robots.front().get_string(kRobotTagAccid), "r1");
  EXPECT_EQ(robots.robots.back().get_string(kRobotTagAccid), "r2");
}

TEST(ChatroomRoomMessageBodies, BodiesThatEndEarlyThrow) {
  EXPECT_TRUE(Throws<ChatRoomGetMsgHistoryResponse>(""));
  EXPECT_TRUE(Throws<ChatRoomGetMsgHistoryResponse>("\xff\xff\xff\x7f"));  // a count no body could hold
  EXPECT_TRUE(Throws<ChatRoomGetMsgHistoryResponse>("\x01\x01\x01\x05" "ab"));
  EXPECT_TRUE(Throws<SyncRobotResponse>("\x02\x00"));
  EXPECT_TRUE(Throws<SyncRobotResponse>("\x01\x02\x04\x01" "a"));
}

}  // namespace

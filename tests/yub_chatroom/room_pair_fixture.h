// A development server, the chatroom library started in this process (its
// callbacks recorded by a RoomHost) and, once a test asks, a second member
// "Peer" in its own process, both in one room.

#ifndef TESTS_YUB_CHATROOM_ROOM_PAIR_FIXTURE_H_
#define TESTS_YUB_CHATROOM_ROOM_PAIR_FIXTURE_H_

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

#include "devserver/dev_chatroom_link.h"
#include "extension/json/json_writer.h"
#include "room_host.h"
#include "room_peer.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"

namespace testing_support {

class RoomPairFixture : public YubDevServerFixture {
 protected:
  explicit RoomPairFixture(int64_t room) : room_(room) {}

  void SetUp() override {
    // Short reconnection steps, so a dropped room link comes back at once.
    yub_chatroom::SetReconnectTiming({50, 20});
    StartServer(Network::kUp);
    ASSERT_TRUE(InitWithServer());
    yub_chatroom_init(nullptr);
    room_host_ = std::make_unique<RoomHost>();
  }
  void TearDown() override {
    peer_.reset();
    yub_chatroom_cleanup();
    room_host_.reset();
    yub_chatroom::SetReconnectTiming({});
    YubDevServerFixture::TearDown();
  }

  // The anonymous enter settings of this process: the development server's
  // room link (or `address`, in front of it) and a data folder of its own.
  std::string Anonymity(const std::string& address = std::string()) {
    Json::Value addresses(Json::arrayValue);
    addresses.append(address.empty() ? server_.chatroom_link().address() : address);
    Json::Value anonymity;
    anonymity["app_key"] = "devappkey";
    anonymity["app_data_path"] = temp_.Append("room_host");
    anonymity["address"] = base::extension::WriteCompactJson(addresses);
    return base::extension::WriteCompactJson(anonymity);
  }
  // Starts the peer as "Peer" and waits until the room has both members.
  void EnterPeer() {
    peer_ = std::make_unique<RoomPeer>(temp_.Append("peer"), server_.chatroom_link().address(),
                                       server_.link().rsa_module(), room_, "Peer");
    ASSERT_TRUE(peer_->WaitEntered());
    ASSERT_TRUE(testing_support::PollUntil([&] { return rooms().online(room_) == 2; }));
  }

  DevRooms& rooms() { return server_.chatroom_link().rooms(); }
  // The room's member called `nick` on the server; an empty record if none.
  DevRoomMember MemberNamed(const std::string& nick) {
    for (const DevRoomMember& member : rooms().MembersOf(room_)) {
      if (member.nick == nick)
        return member;
    }
    return DevRoomMember();
  }

  const int64_t room_;
  std::unique_ptr<RoomHost> room_host_;
  std::unique_ptr<RoomPeer> peer_;
};

}  // namespace testing_support

#endif  // TESTS_YUB_CHATROOM_ROOM_PAIR_FIXTURE_H_

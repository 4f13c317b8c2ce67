// Room hosts that end as many real hosts do: they return from main with room
// messages still waiting for their acknowledgements, without leaving the room
// or cleaning up. Each is a process of yub_chatroom_peer (its "end" command)
// that keeps its waiting sends in a function-local static, against the
// development server's chatroom link, which withholds every acknowledgement.
// Each ends with status 0, so without a sanitizer report (a report ends it
// with another status), and the library calls none of its callbacks after
// main returned: the peer aborts if one comes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "room_peer.h"
#include "support/run_program.h"
#include "support/yub/yub_dev_server_fixture.h"

namespace chatroom_exit_e2e {
namespace {

using testing_support::RoomPeer;

constexpr int64_t kFirstRoom = 9800;

// Leak checking off in the peers: a host that ends without cleaning up leaves
// the library's threads running, and what they hold at that moment is not
// lost memory. Any memory error at exit still fails the peer.
std::vector<std::string> PeerEnvironment() {
  const char* given = getenv("ASAN_OPTIONS");
  return {std::string("ASAN_OPTIONS=") + (given ? given : "") + ":detect_leaks=0"};
}

struct EndRow {
  int sends;      // left waiting as main returns
  int processes;  // hosts ending so, at once
};

constexpr EndRow kEnds[] = {{2000, 5}, {50, 5}};

class RoomExitWithoutCleanupE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kUp); }
};

TEST_F(RoomExitWithoutCleanupE2E, AHostReturningFromMainWithSendsPendingHearsNothingMoreAndEndsCleanly) {
  server_.chatroom_link().messages().WithholdAcks(-1);
  int64_t room = kFirstRoom;
  for (const EndRow& row : kEnds) {
    SCOPED_TRACE(std::to_string(row.sends) + " sends pending");
    // A room each, so no host hears another's messages.
    std::vector<std::unique_ptr<RoomPeer>> hosts;
    for (int i = 0; i < row.processes; ++i, ++room)
      hosts.push_back(std::make_unique<RoomPeer>(temp_.Append("host" + std::to_string(room)),
                                                 server_.chatroom_link().address(), server_.link().rsa_module(), room,
                                                 "Host", PeerEnvironment()));
    for (const auto& host : hosts) {
      ASSERT_TRUE(host->WaitEntered());
      host->Command("end " + std::to_string(row.sends));
    }
    for (const auto& host : hosts) {
      const int status = host->process().WaitForExit();
      EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << testing_support::DescribeWaitStatus(status);
    }
  }
  server_.chatroom_link().messages().WithholdAcks(0);
}

}  // namespace
}  // namespace chatroom_exit_e2e

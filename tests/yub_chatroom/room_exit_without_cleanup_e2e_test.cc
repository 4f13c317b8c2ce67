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
#include <cstdio>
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

// The most a host can leave waiting while the room's server is there is the
// room's pace (256 sends under way): a send beyond it waits for the server's
// acknowledgements, which this server withholds.
constexpr EndRow kEnds[] = {{256, 5}, {50, 5}};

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

// A host whose callbacks all run under one mutex cleans up while three of its
// threads send without a pause; an ack given inside a send's own call (the
// clean-up's last step answers so) calls yub_chatroom_cleanup there, holding
// the mutex. That inner clean-up is refused at once, so nothing waits for the
// mutex it holds and the host ends with status 0.
class ChatroomCleanupBesideSendersE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kUp); }
};

TEST_F(ChatroomCleanupBesideSendersE2E, ACleanupInsideAnAnswerGivenInTheCallIsRefusedAndNothingHangs) {
  RoomPeer host(temp_.Append("host"), server_.chatroom_link().address(), server_.link().rsa_module(), kFirstRoom + 50,
                "Host");
  ASSERT_TRUE(host.WaitEntered());
  host.Command("cleanupbesidesenders");
  std::string counts;
  const bool said = host.process().WaitForLine("cleanup ", &counts);
  const int status = host.process().WaitForExit();
  ASSERT_TRUE(said) << "the host's clean-up never returned";
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << testing_support::DescribeWaitStatus(status);
  long in_call = -1;
  long refused = -1;
  long later = -1;
  ASSERT_EQ(std::sscanf(counts.c_str(), "%ld %ld %ld", &in_call, &refused, &later), 3) << counts;
  std::printf("acks inside a send's call during the clean-up: %ld; inner clean-ups back while it ran %ld, after %ld\n",
              in_call, refused, later);
  // The case happened: sends were answered inside their calls as it ran,
  // and the clean-ups asked for there came back before it ended: refused.
  EXPECT_GT(in_call, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace chatroom_exit_e2e

// A host that ends while logged in, without cleaning the library up: the
// process exits, the library's threads running on through its exit handlers,
// which destroy nothing they use, under the sanitizers of the build, cleanly.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "login_peer.h"
#include "support/yub/yub_dev_server_fixture.h"

namespace hostile_test {
namespace {

class ExitWithoutCleanupE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kDown); }
};

// The child's sanitizer options with leak checking off: a host that ends
// without cleaning up leaves the library's threads running, and what they and
// the TLS library's per-thread state hold at that moment is not lost memory.
// Any memory error at exit still fails the child.
std::string ChildSanitizerOptions() {
  const char* given = getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (given ? given : "") + ":detect_leaks=0";
}

TEST_F(ExitWithoutCleanupE2E, ALoggedInHostThatJustEndsExitsCleanly) {
  login_test::LoginPeer peer(temp_.Append("peer"), server_.HostSettingsJson(), "alice", "alice-token",
                             {ChildSanitizerOptions()});
  ASSERT_TRUE(peer.started());
  ASSERT_TRUE(peer.WaitForLine("login {  \"err_code\" : 200,  \"login_step\" : 3,", nullptr));
  // Once the login's sync is done (item 2000): the registry is then core 0's
  // only owner, and no reply of the sync is still being handed on while the
  // process ends.
  ASSERT_TRUE(peer.WaitForLine("sync 2000 ", nullptr));
  peer.Send("exit");
  const int status = peer.WaitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace hostile_test

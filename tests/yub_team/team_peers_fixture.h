// A development server with clients of other accounts in their own processes
// (yub_team_peer), for the team and super-team suites: starting a peer,
// asking a peer until its answer is the expected one, and waiting for the
// answer of one command sent from this process.
#ifndef TESTS_YUB_TEAM_TEAM_PEERS_FIXTURE_H_
#define TESTS_YUB_TEAM_TEAM_PEERS_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "login_peer.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_service/request/command.h"

namespace testing_support {

class TeamPeersFixture : public YubDevServerFixture {
 protected:
  void TearDown() override {
    peers_.clear();
    YubDevServerFixture::TearDown();
  }

  login_test::LoginPeer* StartPeer(const std::string& account) {
    const std::string folder = temp_.Append("peer-" + account + std::to_string(peers_.size()));
    peers_.push_back(std::make_unique<login_test::LoginPeer>(folder, server_.HostSettingsJson(), account,
                                                             account + "-token"));
    std::string rest;
    EXPECT_TRUE(peers_.back()->started());
    EXPECT_TRUE(peers_.back()->WaitForLine("logged-in", &rest)) << account;
    return peers_.back().get();
  }

  // The answer of one command sent from this process.
  template <typename Param>
  Param Await(const std::function<void(const yub::service::ReplyCallback&)>& send) {
    auto promise = std::make_shared<std::promise<Param>>();
    send([promise](base::core::IAsynCallbackParam* param) { promise->set_value(*static_cast<Param*>(param)); });
    auto future = promise->get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.valid() ? future.get() : Param();
  }

  // Asks `peer` until its answer to `command` is `expected` (the store's
  // writes run on its own thread, after the notice).
  static bool PeerSays(login_test::LoginPeer* peer, const std::string& command, const std::string& expected) {
    std::string rest;
    for (int i = 0; i < 100; ++i) {
      peer->Send(command);
      if (!peer->TakeLine(command + " ", &rest))
        return false;
      if (rest == expected || (expected.empty() && rest.empty()))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << command << " answered " << rest << ", not " << expected;
    return false;
  }

  LoginHost host_;
  std::vector<std::unique_ptr<login_test::LoginPeer>> peers_;
};

}  // namespace testing_support

#endif  // TESTS_YUB_TEAM_TEAM_PEERS_FIXTURE_H_

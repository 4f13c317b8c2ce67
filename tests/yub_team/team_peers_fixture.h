// A development server with clients of other accounts in their own processes
// (yub_team_peer), for the team and super-team suites: starting a peer,
// asking a peer until its answer is the expected one, waiting for the
// answer of one command sent from this process or from a host written in C.
#ifndef TESTS_YUB_TEAM_TEAM_PEERS_FIXTURE_H_
#define TESTS_YUB_TEAM_TEAM_PEERS_FIXTURE_H_

#include <gtest/gtest.h>
#include <json/value.h>

#include <chrono>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "login_peer.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_service/request/command.h"

namespace testing_support {

class TeamPeersFixture : public YubDevServerFixture {
 public:
  // The development server's fixture with `accounts`, each of token
  // "<account>-token"; a suite adds its teams to it.
  static Json::Value AccountsFixture(std::initializer_list<const char*> accounts) {
    Json::Value fixture;
    fixture["app_key"] = "devappkey";
    for (const char* account : accounts) {
      Json::Value entry;
      entry["account"] = account;
      entry["token"] = std::string(account) + "-token";
      fixture["accounts"].append(entry);
    }
    return fixture;
  }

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
    if (peer->AnswerBecomes(command, expected, &rest))
      return true;
    ADD_FAILURE() << command << " answered " << rest << ", not " << expected;
    return false;
  }

  // Sends `command` to `peer` and waits for its line starting with `answer`.
  static bool PeerAnswers(login_test::LoginPeer* peer, const std::string& command, const std::string& answer) {
    peer->Send(command);
    std::string rest;
    return peer->TakeLine(answer, &rest);
  }

  // The answer number `taken` of a host written in C, which keeps its
  // answers (`count` of them so far, `at` one of them), once it has come;
  // then `taken` moves on. An answer with code -1 when none came in time.
  template <typename Answer>
  static Answer NextHostAnswer(int (*count)(), Answer (*at)(int), int& taken) {
    if (!testing_support::PollUntil([&] { return count() > taken; })) {
      Answer none{};
      none.code = -1;
      return none;
    }
    return at(taken++);
  }

  // One answer of a host written in C as a row expects it: its notification
  // id (or query mark), code and count, a piece of its result, an empty
  // extension text and, when the row names one, its team id.
  template <typename Answer>
  static void ExpectHostAnswer(const Answer& answer, int id, int code, int count, const char* in_result,
                               const char* tid) {
    EXPECT_EQ(answer.id, id) << answer.result;
    EXPECT_EQ(answer.code, code) << answer.result;
    EXPECT_EQ(answer.count, count) << answer.result;
    EXPECT_NE(std::string(answer.result).find(in_result), std::string::npos) << answer.result;
    EXPECT_EQ(std::string(answer.ext), "");
    if (tid) {
      EXPECT_EQ(std::string(answer.tid), tid);
    }
  }

  LoginHost host_;
  std::vector<std::unique_ptr<login_test::LoginPeer>> peers_;
};

}  // namespace testing_support

#endif  // TESTS_YUB_TEAM_TEAM_PEERS_FIXTURE_H_

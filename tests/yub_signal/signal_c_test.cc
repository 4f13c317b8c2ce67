// Every yub_signaling_ function from a host written in C, against the
// development server: each operation answers once, with the result structure
// its function names.
#include <gtest/gtest.h>

#include "devserver/dev_signal_service.h"
#include "signal_c_host.h"
#include "signal_e2e_fixture.h"
#include "support/poll_until.h"

namespace signal_test {
namespace {

using testing_support::DevSignalService;

class SignalC : public SignalE2E {};

TEST_F(SignalC, EveryFunctionFromACHost) {
  ASSERT_TRUE(InitWithServer());
  signal_c_register();
  host_ = std::make_unique<testing_support::LoginHost>();
  ASSERT_TRUE(host_->LoginAndWait("alice"));
  struct Expected {
    int code;
    bool has_result;
    int members;
  } expected[kSignalCSteps] = {
      {200, true, -1},                                 // create: the channel
      {200, true, 1},                                  // join: the channel with alice
      {200, true, 1},                                  // query
      {DevSignalService::kInviteeOffline, false, -1},  // invite: bob is offline
      {200, false, -1},                                // cancel
      {200, false, -1},                                // reject
      {200, false, -1},                                // accept without auto-join
      {200, false, -1},                                // control
      {200, false, -1},                                // leave
      {200, false, -1},                                // close
      {DevSignalService::kInviteeOffline, true, 1},    // call: stands with bob offline
  };
  for (int step = 0; step < kSignalCSteps; ++step) {
    SCOPED_TRACE(step);
    signal_c_step(step);
    (void)testing_support::PollUntil([step] { return signal_c_answer_count() > step; });
    ASSERT_EQ(signal_c_answer_count(), step + 1);
    const SignalCAnswer answer = signal_c_answer(step);
    EXPECT_EQ(answer.code, expected[step].code);
    EXPECT_EQ(answer.has_result != 0, expected[step].has_result);
    EXPECT_EQ(answer.member_count, expected[step].members);
  }
  EXPECT_STREQ(signal_c_answer(1).channel_id, signal_c_answer(0).channel_id);
  EXPECT_EQ(signal()->channel_count(), 1u);  // the call's
}

}  // namespace
}  // namespace signal_test

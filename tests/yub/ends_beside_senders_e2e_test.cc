// The ends of the IM library while host threads send texts without a pause,
// against the development messaging server through the C interface: a plain
// logout followed by the plain clean-up, and cleanup2. Each row is a host
// process of its own (yub_flood_end_host), so its peak of resident memory is
// its own: 1, 3 and 8 threads sending, each acknowledgement taking 200 µs
// under one host mutex. Each end answers within the logout's time-out and a
// few seconds, the peak of memory stays bounded, every text is answered once
// and the logout once. And a history query still waiting for the server when
// a plain logout ends hears the logout's code, as the texts do.
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devserver/dev_receipt_service.h"
#include "support/poll_until.h"
#include "support/round_limit.h"
#include "support/run_program.h"
#include "support/scoped_temp_dir.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_msglog.h"

namespace {

using testing_support::DevReceiptService;
using testing_support::LoggedProgram;
using testing_support::LoginHost;
using testing_support::PollUntil;
using testing_support::RoundLimit;
using testing_support::ScopedTempDir;

// The logout's time-out the hosts set (the timing settings), and what an end
// may take beyond it on a loaded sanitizer build.
constexpr int kLogoutTimeoutS = 3;
constexpr long long kFewMoreMs = 5000;
// How far the peak of a host's resident memory may rise while it ends: the
// allocator's keeping of freed blocks (the hosts run with a sanitizer
// quarantine of 64 MiB), not what the calls made meanwhile hold.
constexpr long long kMostGrowthMib = 256;

// Starts one process of yub_flood_end_host, its output in a file of its
// folder.
LoggedProgram StartFloodEndHost(const std::string& folder, const std::string& settings, const std::string& account,
                                int senders, const std::string& end) {
  mkdir((folder + "/xdg").c_str(), 0700);
  mkdir((folder + "/data").c_str(), 0700);
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  return LoggedProgram(
      std::vector<std::string>{YUB_FLOOD_END_HOST, settings, folder + "/data", account, account + "-token", "bob",
                               std::to_string(senders), end, std::to_string(kLogoutTimeoutS)},
      testing_support::EnvironmentWith(
          {"XDG_DATA_HOME=" + folder + "/xdg",
           "ASAN_OPTIONS=" + (asan_options ? std::string(asan_options) + ":" : std::string()) +
               "quarantine_size_mb=64"}),
      folder + "/" + end + ".out");
}

// The "result" line's figures by name; empty without one.
std::map<std::string, long long> ResultOf(const std::string& output) {
  std::map<std::string, long long> figures;
  const size_t at = output.find("\nresult ");
  if (at == std::string::npos)
    return figures;
  std::istringstream line(output.substr(at + 8, output.find('\n', at + 1) - at - 8));
  std::string pair;
  while (line >> pair) {
    const size_t equals = pair.find('=');
    if (equals != std::string::npos)
      figures[pair.substr(0, equals)] = std::atoll(pair.c_str() + equals + 1);
  }
  return figures;
}

struct EndRow {
  const char* end;  // yub_flood_end_host's END
  int senders;
};

constexpr EndRow kRows[] = {{"logout", 1}, {"logout", 3}, {"logout", 8},
                            {"cleanup2", 1}, {"cleanup2", 3}, {"cleanup2", 8}};

TEST(EndsBesideSendersE2E, EachEndAnswersWithinItsBoundWithMemoryBoundedAndEveryTextAnsweredOnce) {
  std::string accounts = R"({"app_key": "devappkey", "accounts": [{"account": "bob", "token": "bob-token"})";
  for (size_t row = 0; row < std::size(kRows); ++row)
    accounts += R"(, {"account": "flood)" + std::to_string(row) + R"(", "token": "flood)" + std::to_string(row) +
                R"(-token"})";
  accounts += "]}";
  testing_support::DevServer server;
  std::string error;
  ASSERT_TRUE(server.LoadAccounts(accounts, &error)) << error;
  ASSERT_TRUE(server.Start());
  const std::string settings = server.HostSettingsJson();
  ScopedTempDir folder;

  for (size_t row = 0; row < std::size(kRows); ++row) {
    const std::string name = std::string(kRows[row].end) + ", " + std::to_string(kRows[row].senders) + " threads";
    SCOPED_TRACE(name);
    const std::string account = "flood" + std::to_string(row);
    const std::string own = folder.Append(account);
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    LoggedProgram host = StartFloodEndHost(own, settings, account, kRows[row].senders, kRows[row].end);
    const int status = host.Wait();
    const std::string output = host.Output();
    std::map<std::string, long long> result = ResultOf(output);
    ASSERT_TRUE(status == 0 && !result.empty()) << testing_support::DescribeWaitStatus(status) << "\n" << output;
    std::printf("%s: the end %lld ms, the clean-up after the logout %lld ms, peak grown %lld MiB, %lld texts made\n",
                name.c_str(), result["end_ms"], result["cleanup_ms"], result["growth_mib"], result["made"]);
    EXPECT_EQ(result["halted"], 0) << "the senders had to be stopped for the end to come\n" << output;
    EXPECT_LT(result["end_ms"], kLogoutTimeoutS * 1000LL + kFewMoreMs) << output;
    EXPECT_LT(result["cleanup_ms"], kLogoutTimeoutS * 1000LL + kFewMoreMs) << output;
    EXPECT_LT(result["growth_mib"], kMostGrowthMib) << output;
    EXPECT_EQ(result["logout_answers"], 1) << output;
    EXPECT_EQ(result["unanswered"], 0) << output;
    EXPECT_EQ(result["twice"], 0) << output;
    EXPECT_EQ(result["strangers"], 0) << output;
    EXPECT_GT(result["owed"], 0) << output;
  }
}

// What one history query heard.
struct HistoryAnswer {
  std::atomic<int> code{0};
  std::atomic<int> calls{0};
};

void OnHistory(int res_code, const char*, int, const char*, const char*, const void* user_data) {
  auto* answer = static_cast<HistoryAnswer*>(const_cast<void*>(user_data));
  answer->code.store(res_code);
  answer->calls.fetch_add(1);
}

void OnLogout(const char*, const void* user_data) {
  static_cast<std::atomic<int>*>(const_cast<void*>(user_data))->fetch_add(1);
}

class LogoutAnswersWaitingQueriesE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kDown); }
};

// The server keeps the query's answer: the logout ends it, with the code it
// ends texts with.
TEST_F(LogoutAnswersWaitingQueriesE2E, AnOnlineHistoryQueryStillWaitingHearsTheLogoutsCode) {
  RoundLimit limit("a history query at a logout", std::chrono::seconds(120));
  LoginHost& host = NewHost();
  ASSERT_TRUE(StartLoggedIn(host, "alice"));
  server_.Withhold(DevReceiptService::kSid, DevReceiptService::kGetRoamingMsgs);
  const size_t asked_before = server_.requests(DevReceiptService::kSid, DevReceiptService::kGetRoamingMsgs).size();
  HistoryAnswer& answer = NewSink<HistoryAnswer>();
  yub_msglog_query_msg_online_async("bob", 0, 10, 0, 0, 0, false, false, nullptr, OnHistory, &answer);
  ASSERT_TRUE(PollUntil([&] {
    return server_.requests(DevReceiptService::kSid, DevReceiptService::kGetRoamingMsgs).size() > asked_before;
  }));
  auto& logouts = NewSink<std::atomic<int>>();
  yub_client_logout(kYUBLogoutChangeAccount, nullptr, OnLogout, &logouts);
  ASSERT_TRUE(PollUntil([&] { return logouts.load() > 0 && answer.calls.load() > 0; }));
  EXPECT_EQ(answer.code.load(), kYUBResNotLogined);
  EXPECT_EQ(answer.calls.load(), 1);
  EXPECT_EQ(logouts.load(), 1);
}

}  // namespace

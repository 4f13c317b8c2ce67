// The client-side word filter through the C interface against the
// development server: the list named after login is downloaded, taken only
// with its announced MD5, and filters texts by library; a runaway pattern
// from the server ends as a plain answer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "devserver/dev_misc_service.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_sdk/yub_sdk.h"

using testing_support::PollUntil;

namespace misc_test {
namespace {

constexpr char kWordList[] = R"({"thesaurus": [
    {"name": "lib", "match": "1", "operate": "1", "keys": [
        {"key": "a.b"}, {"key": "c"}, {"key": "warn", "operate": "2"}, {"key": "stop", "operate": "3"},
        {"key": "bad(", "match": 0}, {"key": "[笨坏]蛋", "match": 0}]},
    {"name": "slow", "operate": "2", "keys": [{"key": "(a+)+$", "match": 0}]}]})";

constexpr char kNewerList[] = R"({"thesaurus": [
    {"name": "lib", "match": "1", "operate": "1", "keys": [{"key": "zzz"}]}]})";

struct Filtered {
  bool hit = false;
  int code = -1;
  std::string text;
  int answers = 0;
};

// Collects the answers of one filter call.
class FilterCall {
 public:
  FilterCall(const std::string& text, const std::string& replacement, const char* library) {
    yub_tool_filter_client_antispam_async(
        text.c_str(), replacement.c_str(), library, nullptr,
        [](bool hit, int code, const char* out, const char* ext, const void* ud) {
          EXPECT_EQ(ext, nullptr);
          auto* self = static_cast<FilterCall*>(const_cast<void*>(ud));
          std::lock_guard<std::mutex> hold(self->lock_);
          self->result_ = {hit, code, out ? out : "(null)", self->result_.answers + 1};
          self->done_.notify_all();
        },
        this);
  }
  int answers_so_far() {
    std::lock_guard<std::mutex> hold(lock_);
    return result_.answers;
  }
  Filtered Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    EXPECT_TRUE(done_.wait_for(hold, std::chrono::seconds(20), [&] { return result_.answers > 0; }));
    return result_;
  }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  Filtered result_;
};

Filtered Filter(const std::string& text, const std::string& replacement, const char* library) {
  FilterCall call(text, replacement, library);
  return call.Wait();
}

class AntispamE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kUp);
    ASSERT_TRUE(list().Publish(kWordList));
    ASSERT_TRUE(InitWithServer(R"({"caching_markread_enabled": false, "client_antispam": true})"));
  }

  testing_support::DevAntispamList& list() {
    return server_.service<testing_support::DevMiscService>()->antispam();
  }
  // Logged in, and the first list is in use.
  void LoginWithList() {
    ASSERT_TRUE(host_.LoginAndWait("alice"));
    ASSERT_TRUE(PollUntil([] { return Filter("c", "*", "lib").code == 1; }));
    EXPECT_EQ(list().downloads(), 1u);
  }

  testing_support::LoginHost host_;
};

TEST_F(AntispamE2E, ListDownloadedFiltersByLibrary) {
  // No list held yet: one answer at once, the text unchanged.
  FilterCall early("c", "*", "lib");
  EXPECT_EQ(early.answers_so_far(), 1);
  EXPECT_EQ(early.Wait().code, 0);
  EXPECT_EQ(early.Wait().text, "c");

  LoginWithList();
  struct Case {
    const char* library;
    std::string text;
    bool hit;
    int code;
    std::string output;
  };
  const Case cases[] = {
      {"lib", "xa.bx c", true, 1, "x*x *"},
      {"lib", "axb", false, 0, "axb"},
      {"lib", "a warning", true, 2, "a warning"},
      {"lib", "c then stop", true, 3, "* then stop"},
      {"lib", "你是笨蛋", true, 1, "你是*"},
      {"lib", "nothing here", false, 0, "nothing here"},
      {nullptr, "c", true, 1, "*"},
      {"", "a warning", true, 2, "a warning"},
      // The server's runaway pattern stops at its limits: no hit, an answer.
      {"slow", std::string(30000, 'a') + "!", false, 0, std::string(30000, 'a') + "!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const Filtered result = Filter(c.text, "*", c.library);
    EXPECT_EQ(result.hit, c.hit);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.text, c.output);
  }

  // A library the list lacks: exactly one answer, given at once.
  FilterCall unknown("c", "*", "no such library");
  EXPECT_EQ(unknown.answers_so_far(), 1);
  EXPECT_EQ(unknown.Wait().code, 0);
  EXPECT_EQ(unknown.Wait().text, "c");
  Filter("c", "*", "lib");  // anything posted behind the first answer has run by now
  EXPECT_EQ(unknown.answers_so_far(), 1);
}

TEST_F(AntispamE2E, DigestMismatchRefused) {
  LoginWithList();
  // A newer list whose announced digest differs only in case.
  ASSERT_TRUE(list().Publish(kNewerList));
  std::string digest = testing_support::DevAntispamList::Md5Hex(kNewerList);
  for (char& c : digest)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  list().AnnounceDigest(digest);
  // The sync runs again after the relogin that follows a lost link.
  server_.DropAll();
  ASSERT_TRUE(PollUntil([&] { return list().downloads() == 2; }));
  ASSERT_TRUE(PollUntil([] { return CountOccurrences(ReadMainLog(), "Invalid client antispam db.") == 1; }));
  EXPECT_EQ(Filter("zzz", "*", "lib").code, 0);
  EXPECT_EQ(Filter("c", "*", "lib").code, 1) << "the refused list leaves the held one in use";
}

}  // namespace
}  // namespace misc_test

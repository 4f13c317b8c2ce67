// The upload-host list: which host each upload gets, when a discovery is
// asked and of which URL, which hosts a reply's list keeps, and the retries
// of failed discoveries, with a recording delegate in place of HTTP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yub_lib/http/upload_hosts.h"

namespace ulk_test {
namespace {

constexpr char kDefaultLbs[] = "http://lbs.test/lbs?version=1.0";
constexpr char kDefaultHost[] = "http://default.test";

class UploadHostsTest : public ::testing::Test {
 protected:
  UploadHostsTest()
      : hosts_(yub::UploadHosts::Delegate{[this](const std::string& url) { requests_.push_back(url); },
                                          [this](base::TimeDelta delay) { retries_.push_back(delay.InSeconds()); },
                                          [] { return std::string(kDefaultLbs); },
                                          [] { return std::string(kDefaultHost); }}) {}

  // Answers the discovery with `lbs` (none when empty) and `upload`.
  void Answer(const std::string& lbs, const std::vector<std::string>& upload) {
    std::string body = "{";
    if (!lbs.empty())
      body += "\"lbs\":\"" + lbs + "\",";
    body += "\"upload\":[";
    for (size_t i = 0; i < upload.size(); ++i)
      body += (i ? ",\"" : "\"") + upload[i] + "\"";
    body += "]}";
    hosts_.OnDiscoveryAnswer(200, body);
  }
  // A list known through the default discovery URL.
  void Know(const std::vector<std::string>& upload) {
    Answer(kDefaultLbs, upload);  // stored: asked again
    Answer(kDefaultLbs, upload);  // same URL: the hosts are taken
    requests_.clear();
  }

  yub::UploadHosts hosts_;
  std::vector<std::string> requests_;
  std::vector<int64_t> retries_;
};

TEST_F(UploadHostsTest, EmptyListUsesTheDefaultHostAndAsksTheDefaultDiscovery) {
  EXPECT_EQ(hosts_.GetUploadHost(), kDefaultHost);
  EXPECT_EQ(requests_, std::vector<std::string>{kDefaultLbs});
}

TEST_F(UploadHostsTest, ReplyNamingAnotherLbsIsAskedBeforeItsHostsAreTaken) {
  hosts_.StartDiscovery(false);
  Answer("http://other.test/lbs", {"http://a"});
  EXPECT_TRUE(hosts_.hosts().empty());
  EXPECT_EQ(hosts_.discovery_url(), "http://other.test/lbs?version=1.0");
  Answer("http://other.test/lbs?version=1.0", {"http://a", "http://b"});
  EXPECT_EQ(hosts_.hosts(), (std::vector<std::string>{"http://a", "http://b"}));
  EXPECT_EQ(requests_, (std::vector<std::string>{kDefaultLbs, "http://other.test/lbs?version=1.0"}));
}

TEST_F(UploadHostsTest, ReplyWithoutLbsKeepsTheCurrentDiscoveryUrl) {
  Know({"http://a", "http://b"});
  Answer("", {"http://c", "http://d"});
  EXPECT_EQ(hosts_.discovery_url(), kDefaultLbs);
  EXPECT_EQ(hosts_.hosts(), (std::vector<std::string>{"http://c", "http://d"}));
  EXPECT_TRUE(requests_.empty());
  // Not even the first reply stores "?version=1.0" alone.
  yub::UploadHosts fresh(yub::UploadHosts::Delegate{});
  fresh.OnDiscoveryAnswer(200, R"({"upload":["http://x"]})");
  EXPECT_EQ(fresh.discovery_url(), "");
  EXPECT_EQ(fresh.hosts(), std::vector<std::string>{"http://x"});
}

TEST_F(UploadHostsTest, RotationAndTheLastHostRefreshes) {
  struct Step {
    const char* what;
    bool add_index;        // a failed upload moves on first
    std::string expected;  // host returned
    bool refreshes;        // a discovery was asked (with the URL cleared)
  };
  Know({"http://a", "http://b", "http://c"});
  const Step steps[] = {
      {"first host", false, "http://a", false},          {"still first", false, "http://a", false},
      {"next after a failure", true, "http://b", false}, {"last one refreshes", true, "http://c", true},
      {"wraps to the first", true, "http://a", false},
  };
  for (const Step& step : steps) {
    requests_.clear();
    if (step.add_index)
      (void)hosts_.AddHostIndex();
    EXPECT_EQ(hosts_.GetUploadHost(), step.expected) << step.what;
    EXPECT_EQ(requests_.size(), step.refreshes ? 1u : 0u) << step.what;
    if (step.refreshes) {
      EXPECT_EQ(requests_[0], kDefaultLbs) << step.what;  // the cleared URL falls back
    }
  }
  EXPECT_FALSE(hosts_.AddHostIndex());  // now b
  EXPECT_TRUE(hosts_.AddHostIndex());   // now c, the last
}

TEST_F(UploadHostsTest, OneHostIsAlsoTheLast) {
  Know({"http://only"});
  for (int i = 0; i < 3; ++i) {
    requests_.clear();
    EXPECT_EQ(hosts_.GetUploadHost(), "http://only");
    EXPECT_EQ(requests_.size(), 1u);
  }
}

TEST_F(UploadHostsTest, ExceptionalHostsAreLeftOutOfTheNextList) {
  struct Row {
    const char* host;
    int failures;
    bool kept;
  };
  const Row rows[] = {
      {"http://never", 0, true}, {"http://once", 1, true}, {"http://twice", 2, false}, {"http://often", 5, false}};
  std::vector<std::string> upload;
  for (const Row& row : rows) {
    for (int i = 0; i < row.failures; ++i)
      hosts_.SetExceptionalHost(row.host);
    upload.push_back(row.host);
  }
  Know(upload);
  std::vector<std::string> expected;
  for (const Row& row : rows)
    if (row.kept)
      expected.push_back(row.host);
  EXPECT_EQ(hosts_.hosts(), expected);
  hosts_.Reset();  // forgets the counts too
  Know(upload);
  EXPECT_EQ(hosts_.hosts(), upload);
}

TEST_F(UploadHostsTest, IndexBeyondARefreshedListStartsOver) {
  Know({"h0", "h1", "h2", "h3", "h4", "h5", "h6"});
  for (int i = 0; i < 5; ++i)
    (void)hosts_.AddHostIndex();
  EXPECT_EQ(hosts_.index(), 5);
  Answer(kDefaultLbs, {"n0", "n1", "n2"});
  EXPECT_EQ(hosts_.index(), 5);  // left as it was
  EXPECT_EQ(hosts_.GetUploadHost(), "n0");
  EXPECT_EQ(hosts_.index(), 0);
}

TEST_F(UploadHostsTest, FailedDiscoveriesAreRetriedTwiceThenNoMore) {
  Know({"http://a", "http://b"});
  const struct {
    int code;
    const char* body;
  } failures[] = {{-1, ""},
                  {200, "not json"},
                  {200, R"({"lbs":"http://lbs.test/lbs?version=1.0","upload":[]})"},
                  {200, R"({"upload":[1,2]})"}};
  hosts_.OnDiscoveryAnswer(failures[0].code, failures[0].body);
  EXPECT_TRUE(hosts_.hosts().empty());  // a failure empties the list
  hosts_.OnDiscoveryAnswer(failures[1].code, failures[1].body);
  hosts_.OnDiscoveryAnswer(failures[2].code, failures[2].body);
  EXPECT_EQ(retries_, (std::vector<int64_t>{60, 60}));
  // A success resets the count.
  Know({"http://a"});
  hosts_.OnDiscoveryAnswer(failures[3].code, failures[3].body);
  EXPECT_TRUE(hosts_.hosts().empty());
  EXPECT_EQ(retries_.size(), 3u);
}

}  // namespace
}  // namespace ulk_test

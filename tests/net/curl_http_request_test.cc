/*
 * Drives the HTTP engine against a loopback server and checks what callers, files, the log and the
 * server get to see. A test sets a route, builds a request whose callbacks fill a shared Outcome,
 * posts it to the session manager, waits for completion and only then compares. Transfers run on
 * another thread, which is why outcomes and counters are held by shared pointers that the
 * callbacks copy. Whole-file downloads must leave the target alone on failure, while range
 * downloads work on a ".tmp" data file and a ".cfg" offset file. The socket action hook, extra CA
 * file, proxy settings and log outlive a single test, so the tests that change them also put them
 * back.
 */
#include "net/http/curl_http_request.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "extension/log/log.h"
#include "http_test_util.h"
#include "net/http/curl_network_session_manager.h"
#include "net/http/http_log.h"
#include "net/proxy/proxy_conf.h"
#include "net/http/url_session_manager.h"
#include "support/http_server/http_server.h"
#include "support/loopback_listener.h"
#include "support/scoped_temp_dir.h"
#include "support/test_certificate.h"

namespace {

using net_test::Outcome;
using testing_support::HttpReply;
using testing_support::HttpServer;

// These are libcurl's CURLcode values. An outcome has one code field that holds either an HTTP
// status or one of these, so 200 and 28 arrive the same way.
constexpr int kCurlPartialFile = 18;
constexpr int kCurlOperationTimedOut = 28;
constexpr int kCurlRangeError = 33;
constexpr int kCurlUnsupportedProtocol = 1;

// Builds the content of a ".cfg" file, the offset as eight bytes with the lowest first. 30000 is
// 0x7530, so the bytes are 30 75 and six zeros.
std::string LittleEndian64(int64_t value) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(static_cast<uint64_t>(value) >> (8 * i));
  return bytes;
}

// Gives each test its own server, directory and engine, so routes, recorded requests and files do
// not carry over.
class CurlHttpRequestTest : public ::testing::Test {
 protected:
  // The server is started here, so a derived fixture that needs TLS has to enable it before
  // calling this.
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    engine_ = net::CreateURLSessionManager();
    ASSERT_TRUE(engine_);
  }

  uint32_t Post(std::shared_ptr<net::CurlHttpRequest> request) {
    return engine_->PostRequest(request);
  }

  // Members are destroyed in reverse order: the engine goes first, while the directory and the
  // server that its transfers use still exist.
  HttpServer server_;
  testing_support::ScopedTempDir dir_;
  std::shared_ptr<net::IURLSessionManager> engine_;
};

TEST_F(CurlHttpRequestTest, NotFoundIsSuccessWithItsStatus) {
  auto outcome = std::make_shared<Outcome>();
  auto request = net_test::MemoryRequest(server_.Url("/missing?token=secret"), outcome);
  ASSERT_NE(Post(request), net::CurlNetworkSession::kINVALID_SESSIONID);
  ASSERT_TRUE(outcome->Wait());
  // For a request into memory, success means that a complete answer arrived. A 404 is such an
  // answer, and the caller has to look at the code.
  EXPECT_TRUE(outcome->success);
  EXPECT_EQ(outcome->code, 404);
  EXPECT_EQ(outcome->body, "not found");
  EXPECT_NE(request->response_head().find("HTTP/1.1 404"), std::string::npos);
}

TEST_F(CurlHttpRequestTest, FailedSocketActionCompletesTheTransferWithItsCode) {
  // The transfer is held by the server, so it is still running when the
  // first socket event's action reports a failure.
  HttpReply held = HttpReply::Text(200, "late");
  // Holding the reply keeps the transfer from finishing normally before the failing action is
  // seen.
  held.hold = true;
  server_.SetRoute("/held", held);
  // The replacement still performs the real action, so the transfer advances as usual. Timeout
  // calls return the true result, which lets the transfer get started, while calls for an actual
  // socket report an error.
  net::CurlNetworkSessionManager::SetSocketActionForTesting(
      [](CURLM* multi, int socket, int mask, int* running) -> int {
        const CURLMcode rc = curl_multi_socket_action(multi, socket, mask, running);
        return socket == CURL_SOCKET_TIMEOUT ? rc : CURLM_INTERNAL_ERROR;
      });
  auto outcome = std::make_shared<Outcome>();
  ASSERT_NE(Post(net_test::MemoryRequest(server_.Url("/held"), outcome)),
            net::CurlNetworkSession::kINVALID_SESSIONID);
  // The result is kept and asserted later, so that the hook is removed and the held reply released
  // even when the wait runs out.
  const bool done = outcome->Wait();
  net::CurlNetworkSessionManager::SetSocketActionForTesting(nullptr);
  server_.ReleaseAllHeld();
  ASSERT_TRUE(done);
  EXPECT_FALSE(outcome->success);
  EXPECT_EQ(outcome->code, 93);
}

TEST_F(CurlHttpRequestTest, MemoryBodyAndTransferFiguresOnSuccess) {
  const std::string body = net_test::PatternBytes(300000);
  server_.SetRoute("/blob", HttpReply::Bytes(std::make_shared<const std::string>(body)));
  auto outcome = std::make_shared<Outcome>();
  auto request = net_test::MemoryRequest(server_.Url("/blob"), outcome);
  Post(request);
  ASSERT_TRUE(outcome->Wait());
  EXPECT_TRUE(outcome->success);
  EXPECT_EQ(outcome->code, 200);
  // Compared with == inside EXPECT_TRUE so that a mismatch does not print 300000 bytes.
  EXPECT_TRUE(outcome->body == body);
  EXPECT_EQ(request->content_length(), body.size());
  // The figures come before the response.
  EXPECT_TRUE(outcome->info_seen);
  // The third figure must equal the body size exactly, while the fourth depends on timing and only
  // has to be positive.
  EXPECT_EQ(outcome->info[2], static_cast<double>(body.size()));
  EXPECT_GT(outcome->info[3], 0.0);
  // The engine sends no 100-continue wait and names itself.
  auto received = server_.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_FALSE(received[0].HasHeader("Expect"));
  EXPECT_EQ(received[0].Header("User-Agent"), "Tavrine/1.0 (compatible; MSIE 6.0; Windows NT 5.1)");
}

TEST_F(CurlHttpRequestTest, TimeOutAfterHeadersGivesCurlCodeAndZeroFigures) {
  HttpReply stall = HttpReply::Text(200, "never sent");
  // The client gets a 200 status line and then nothing, so a status is known when the time runs
  // out.
  stall.stall_after_headers = true;
  server_.SetRoute("/stall", stall);
  auto outcome = std::make_shared<Outcome>();
  auto request = net_test::MemoryRequest(server_.Url("/stall"), outcome);
  request->SetTimeout(300);
  Post(request);
  ASSERT_TRUE(outcome->Wait());
  EXPECT_FALSE(outcome->success);
  // The curl code takes the place of the 200 already received, so a caller cannot mistake the
  // cut-off answer for a finished one.
  EXPECT_EQ(outcome->code, kCurlOperationTimedOut);
  // The figures callback is still called on failure, with zeros in place of partial measurements.
  ASSERT_TRUE(outcome->info_seen);
  for (double figure : outcome->info) EXPECT_EQ(figure, 0.0);
}

TEST_F(CurlHttpRequestTest, FailureAfterARedirectReportsTheFirstStatus) {
  HttpReply moved = HttpReply::Text(301, "moved");
  // The relative Location resolves against the same server, so both hops are counted there.
  moved.headers.emplace_back("Location", "/stall");
  server_.SetRoute("/moved", moved);
  HttpReply stall = HttpReply::Text(200, "never sent");
  stall.stall_after_headers = true;
  server_.SetRoute("/stall", stall);
  auto outcome = std::make_shared<Outcome>();
  auto request = net_test::MemoryRequest(server_.Url("/moved"), outcome);
  // The budget covers both hops: on a loaded machine a short one may run out
  // before the redirect is even followed, which is not the failure meant here.
  request->SetTimeout(2000);
  Post(request);
  ASSERT_TRUE(outcome->Wait());
  EXPECT_FALSE(outcome->success);
  // The stalled second hop gives neither its own 200 nor the timeout code 28, as it would without
  // a redirect: the status of the first answer is reported.
  EXPECT_EQ(outcome->code, 301);
  EXPECT_EQ(server_.request_count(), 2u);
}

// A port something listens on: a connection the engine made to it waits in
// the backlog, so an accept that finds none proves none was made.
class Listener {
 public:
  // ListenLoopback fills in the port. The test requires it to be above 0 before relying on this
  // object.
  Listener() { fd_ = testing_support::ListenLoopback(4, &port_); }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
  }
  uint16_t port() const { return port_; }
  bool WasConnected() const {
    // A zero timeout makes poll return at once. One waiting connection gives 1 and an error gives
    // -1, and both count as connected, so an error cannot pass for silence. A negative descriptor
    // is ignored by poll and would read as no connection.
    pollfd waiting{fd_, POLLIN, 0};
    return poll(&waiting, 1, 0) != 0;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

TEST_F(CurlHttpRequestTest, OnlyHttpAndHttpsAreFetchedOrFollowed) {
  Listener target;
  ASSERT_GT(target.port(), 0);
  const std::string other = "127.0.0.1:" + std::to_string(target.port()) + "/x";
  // All of these are schemes that libcurl itself can support, so the refusal has to come from the
  // engine's own limits or from how the library was built.
  const char* const schemes[] = {"ftp", "telnet", "dict", "gopher", "file"};
  for (const char* scheme : schemes) {
    SCOPED_TRACE(scheme);
    // A file URL has no host, so it names a local path. The other schemes point at the listener,
    // where a connection would leave a trace.
    const std::string elsewhere = std::string(scheme) + "://" + (std::string(scheme) == "file" ? "/etc/hostname" : other);
    // Asked for directly.
    auto direct = std::make_shared<Outcome>();
    Post(net_test::MemoryRequest(elsewhere, direct));
    ASSERT_TRUE(direct->Wait());
    EXPECT_FALSE(direct->success);
    // Asked for directly, the scheme is refused with curl's own code. The redirected cases below
    // check the failure without fixing its code.
    EXPECT_EQ(direct->code, kCurlUnsupportedProtocol);
    // Reached through a redirect, into memory and into a file.
    HttpReply moved = HttpReply::Text(302, "moved");
    moved.headers.emplace_back("Location", elsewhere);
    server_.SetRoute("/moved", moved);
    auto in_memory = std::make_shared<Outcome>();
    Post(net_test::MemoryRequest(server_.Url("/moved"), in_memory));
    ASSERT_TRUE(in_memory->Wait());
    EXPECT_FALSE(in_memory->success);
    // The text of the 302 answer must not reach the caller as if it were the wanted content.
    EXPECT_NE(in_memory->body, "moved");
    const std::string path = dir_.Append(std::string(scheme) + ".bin");
    auto to_file = std::make_shared<Outcome>();
    Post(std::make_shared<net::CurlHttpRequest>(server_.Url("/moved"), path, net_test::CompletionInto(to_file),
                                                nullptr, nullptr, nullptr, net::kMethodGet));
    ASSERT_TRUE(to_file->Wait());
    EXPECT_FALSE(to_file->success);
    // A refused redirect must not leave even an empty target file.
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // One check after the loop covers every scheme, because a connection made by an earlier one
  // would still be in the backlog.
  EXPECT_FALSE(target.WasConnected());
}

TEST_F(CurlHttpRequestTest, DropAfterHeadersFailsAndKeepsTheOldFile) {
  HttpReply drop = HttpReply::Text(200, std::string(5000, 'x'));
  // The connection closes after 1000 of 5000 bytes, so the client has a 200 status and part of the
  // body when the transfer fails.
  drop.drop_after_body_bytes = 1000;
  server_.SetRoute("/drop", drop);
  const std::string path = dir_.Append("sub/out.bin");
  // The folder is made here so that an older file can be put at the target before the download
  // starts.
  std::filesystem::create_directories(dir_.Append("sub"));
  net_test::WriteFile(path, "previous");
  auto outcome = std::make_shared<Outcome>();
  auto request = std::make_shared<net::CurlHttpRequest>(
      server_.Url("/drop"), path, net_test::CompletionInto(outcome), nullptr, nullptr,
      net_test::InfoInto(outcome), net::kMethodGet);
  Post(request);
  ASSERT_TRUE(outcome->Wait());
  EXPECT_FALSE(outcome->success);
  EXPECT_EQ(outcome->code, kCurlPartialFile);
  // The older content has to survive in full, so the 1000 bytes received must not have gone into
  // the target. The ".download" sibling must not stay behind either.
  EXPECT_EQ(net_test::ReadFile(path), "previous");
  EXPECT_FALSE(std::filesystem::exists(path + ".download"));
}

TEST_F(CurlHttpRequestTest, DropRightAfterHeadersInMemoryFails) {
  HttpReply drop = HttpReply::Text(200, "body that never comes");
  // Unlike the previous case no body byte arrives at all. The complete 200 head must still not
  // count as an empty success.
  drop.drop_after_headers = true;
  server_.SetRoute("/drop", drop);
  auto outcome = std::make_shared<Outcome>();
  Post(net_test::MemoryRequest(server_.Url("/drop"), outcome));
  ASSERT_TRUE(outcome->Wait());
  EXPECT_FALSE(outcome->success);
  EXPECT_EQ(outcome->code, kCurlPartialFile);
}

TEST_F(CurlHttpRequestTest, FileModeReplacesTheFileOnlyOnSuccess) {
  const std::string body = net_test::PatternBytes(200000);
  server_.SetRoute("/file", HttpReply::Bytes(std::make_shared<const std::string>(body)));
  // Neither "new" nor "new/folder" exists yet, so the request has to create both levels.
  const std::string path = dir_.Append("new/folder/file.bin");
  auto outcome = std::make_shared<Outcome>();
  auto request = std::make_shared<net::CurlHttpRequest>(
      server_.Url("/file"), path, net_test::CompletionInto(outcome), nullptr, nullptr, nullptr,
      net::kMethodGet);
  Post(request);
  ASSERT_TRUE(outcome->Wait());
  EXPECT_TRUE(outcome->success);
  EXPECT_EQ(outcome->code, 200);
  EXPECT_TRUE(net_test::ReadFile(path) == body);
  EXPECT_FALSE(std::filesystem::exists(path + ".download"));
  // In file mode the body goes to disk and there is no memory content to hand out.
  EXPECT_EQ(request->content(), nullptr);
  // What is downloaded, and the folders made for it, are the owner's only.
  namespace fs = std::filesystem;
  // These compare for equality, so one extra group or other bit fails the test: 0600 for the file
  // and 0700 for each folder, including the intermediate one.
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(dir_.Append("new/folder")).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir_.Append("new")).permissions(), fs::perms::owner_all);
}

TEST_F(CurlHttpRequestTest, RangeResumeAsksFromTheOffsetAndRecordsTheFinalOffset) {
  const std::string body = net_test::PatternBytes(100000);
  server_.SetRoute("/range", HttpReply::Bytes(std::make_shared<const std::string>(body)));
  const std::string path = dir_.Append("resume.bin");
  const int64_t offset = 30000;
  // Sets up an interrupted download: the first 30000 bytes in ".tmp" and the same number in
  // ".cfg". The two have to agree, because the offset says where new data joins the old.
  net_test::WriteFile(path + ".tmp", body.substr(0, offset));
  net_test::WriteFile(path + ".cfg", LittleEndian64(offset));
  auto outcome = std::make_shared<Outcome>();
  auto request = std::make_shared<net::CurlHttpRequest>(
      server_.Url("/range"), path, offset, net_test::CompletionInto(outcome), nullptr, nullptr,
      nullptr, net::kMethodGet);
  Post(request);
  ASSERT_TRUE(outcome->Wait());
  EXPECT_TRUE(outcome->success);
  // 206 confirms that the server sent a part. The remaining 70000 bytes land behind the 30000 on
  // disk, and ".tmp" then equals the whole body.
  EXPECT_EQ(outcome->code, 206);
  auto received = server_.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].Header("Range"), "bytes=30000-");
  EXPECT_TRUE(net_test::ReadFile(path + ".tmp") == body);
  // The recorded offset moves from 30000 to 100000, the full size, so it still matches the length
  // of ".tmp".
  EXPECT_EQ(net_test::ReadFile(path + ".cfg"), LittleEndian64(static_cast<int64_t>(body.size())));
  // Renaming the data into place is the caller's business.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(CurlHttpRequestTest, RangeFromZeroAcceptsAWholeAnswer) {
  const std::string body = net_test::PatternBytes(5000);
  HttpReply whole = HttpReply::Bytes(std::make_shared<const std::string>(body));
  // The server ignores the Range header and sends everything. From offset 0 the whole body and the
  // requested range are the same bytes, so this answer can be accepted, unlike at a later offset.
  whole.honour_range = false;
  server_.SetRoute("/whole", whole);
  const std::string path = dir_.Append("zero.bin");
  net_test::WriteFile(path + ".tmp", "");
  net_test::WriteFile(path + ".cfg", LittleEndian64(0));
  auto outcome = std::make_shared<Outcome>();
  // A negative offset counts as 0, as the "bytes=0-" header below shows.
  Post(std::make_shared<net::CurlHttpRequest>(server_.Url("/whole"), path, -5LL,
                                              net_test::CompletionInto(outcome), nullptr, nullptr,
                                              nullptr, net::kMethodGet));
  ASSERT_TRUE(outcome->Wait());
  EXPECT_TRUE(outcome->success);
  EXPECT_EQ(server_.requests()[0].Header("Range"), "bytes=0-");
  EXPECT_TRUE(net_test::ReadFile(path + ".tmp") == body);
  EXPECT_EQ(net_test::ReadFile(path + ".cfg"), LittleEndian64(5000));
}

// The validator a range download from the start records for its resume is
// the answer's strong ETag, else its Last-Modified only while that is at
// least a second older than the answer's Date: an object stored again within
// the second of its Date keeps its Last-Modified, which then names no bytes.
TEST_F(CurlHttpRequestTest, ALastModifiedNamesTheObjectOnlyASecondBeforeItsDate) {
  const std::string modified = "Wed, 16 Dec 2026 10:00:00 GMT";
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string validator;
  };
  // The rows step around the one-second limit: a Date one second later is enough, while the same
  // second or an earlier one gives an empty validator. A weak ETag is passed over, not treated as
  // an error, so the Last-Modified rule still applies beside it. A missing or unreadable Date
  // gives nothing to compare with and also ends in an empty validator.
  const Row rows[] = {
      {"a strong ETag", {{"ETag", "\"v1\""}, {"Last-Modified", modified}, {"Date", modified}}, "\"v1\""},
      {"a second before its Date", {{"Last-Modified", modified}, {"Date", "Wed, 16 Dec 2026 10:00:01 GMT"}},
       modified},
      {"a weak ETag, a day before its Date",
       {{"ETag", "W/\"v1\""}, {"Last-Modified", modified}, {"Date", "Thu, 17 Dec 2026 10:00:00 GMT"}},
       modified},
      {"in its Date's second", {{"Last-Modified", modified}, {"Date", modified}}, ""},
      {"a weak ETag, in its Date's second", {{"ETag", "W/\"v1\""}, {"Last-Modified", modified}, {"Date", modified}},
       ""},
      {"after its Date", {{"Last-Modified", modified}, {"Date", "Wed, 16 Dec 2026 09:59:59 GMT"}}, ""},
      {"without a Date", {{"Last-Modified", modified}}, ""},
      {"beside a Date that is none", {{"Last-Modified", modified}, {"Date", "soon"}}, ""},
  };
  const auto body = std::make_shared<const std::string>(net_test::PatternBytes(5000));
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row has its own route and file, so a validator or partial file from one row cannot
    // affect the next.
    const std::string route = "/validator" + std::to_string(n);
    HttpReply reply = HttpReply::Bytes(body);
    reply.headers = row.headers;
    server_.SetRoute(route, reply);
    const std::string path = dir_.Append("validator" + std::to_string(n++) + ".bin");
    net_test::WriteFile(path + ".tmp", "");
    net_test::WriteFile(path + ".cfg", LittleEndian64(0));
    auto outcome = std::make_shared<Outcome>();
    // The starting text differs from the empty string, so a recorder that is never called fails
    // the rows that expect an empty validator.
    auto recorded = std::make_shared<std::string>("none recorded");
    auto request = std::make_shared<net::CurlHttpRequest>(server_.Url(route), path, 0LL,
                                                          net_test::CompletionInto(outcome), nullptr, nullptr,
                                                          nullptr, net::kMethodGet);
    // Called on the transfer thread before the body, so before the completion
    // the wait below sees.
    request->SetValidatorRecorder([recorded](FILE*, const std::string& validator) { *recorded = validator; });
    Post(request);
    ASSERT_TRUE(outcome->Wait());
    EXPECT_TRUE(outcome->success);
    EXPECT_EQ(*recorded, row.validator);
  }
}

TEST_F(CurlHttpRequestTest, RangeWithoutSideFilesFailsAndCreatesNothing) {
  server_.SetRoute("/range", HttpReply::Text(200, "abcdef"));
  // Neither the ".tmp" nor the ".cfg" file is written first. A range request continues files that
  // its caller prepared, so it has to fail here without creating them.
  const std::string path = dir_.Append("absent.bin");
  auto outcome = std::make_shared<Outcome>();
  Post(std::make_shared<net::CurlHttpRequest>(server_.Url("/range"), path, 2LL,
                                              net_test::CompletionInto(outcome), nullptr, nullptr,
                                              nullptr, net::kMethodGet));
  ASSERT_TRUE(outcome->Wait());
  EXPECT_FALSE(outcome->success);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  EXPECT_FALSE(std::filesystem::exists(path + ".cfg"));
}

// Answers that must never be written into a partial file.
struct RangeRefusal {
  const char* name;
  bool honour_range;
  int64_t range_shift;
  int status;
  int expected_code;
};

// GoogleTest finds this through the type's namespace and prints the row's name in place of its raw
// bytes.
void PrintTo(const RangeRefusal& row, std::ostream* os) { *os << row.name; }

// Adds the table parameter to the common fixture, so each row runs with its own server and
// directory.
class CurlHttpRequestRangeRefusalTest : public CurlHttpRequestTest,
                                        public ::testing::WithParamInterface<RangeRefusal> {};

TEST_P(CurlHttpRequestRangeRefusalTest, LeavesThePartialFileUntouched) {
  const RangeRefusal& row = GetParam();
  const std::string body = net_test::PatternBytes(50000);
  HttpReply reply = HttpReply::Bytes(std::make_shared<const std::string>(body));
  reply.status = row.status;
  reply.honour_range = row.honour_range;
  reply.range_shift = row.range_shift;
  server_.SetRoute("/r", reply);
  const std::string path = dir_.Append("partial.bin");
  const int64_t offset = 20000;
  // The partial file is a true prefix of the body. Writing a whole 50000-byte answer behind these
  // 20000 bytes would make a 70000-byte file with its start repeated.
  const std::string partial = body.substr(0, offset);
  net_test::WriteFile(path + ".tmp", partial);
  net_test::WriteFile(path + ".cfg", LittleEndian64(offset));
  auto outcome = std::make_shared<Outcome>();
  Post(std::make_shared<net::CurlHttpRequest>(server_.Url("/r"), path, offset,
                                              net_test::CompletionInto(outcome), nullptr, nullptr,
                                              net_test::InfoInto(outcome), net::kMethodGet));
  ASSERT_TRUE(outcome->Wait());
  EXPECT_FALSE(outcome->success);
  EXPECT_EQ(outcome->code, row.expected_code);
  // Data and offset are both compared: a changed offset beside unchanged data would make the next
  // resume ask for the wrong place.
  EXPECT_TRUE(net_test::ReadFile(path + ".tmp") == partial);
  EXPECT_EQ(net_test::ReadFile(path + ".cfg"), LittleEndian64(offset));
  for (double figure : outcome->info) EXPECT_EQ(figure, 0.0);
}

// The first row sends the whole body in spite of the range, and the second a range that starts 100
// bytes away from the one asked for. The third is a 500 page whose text must not be taken for file
// data.
INSTANTIATE_TEST_SUITE_P(
    Answers, CurlHttpRequestRangeRefusalTest,
    ::testing::Values(RangeRefusal{"RangeIgnored", false, 0, 200, kCurlRangeError},
                      RangeRefusal{"OtherOffset", true, -100, 200, kCurlRangeError},
                      RangeRefusal{"ErrorPage", false, 0, 500, 500}),
    [](const ::testing::TestParamInfo<RangeRefusal>& info) { return std::string(info.param.name); });

// A body handed over whole (an upload's block) is sent as given, and what is
// added after it follows it.
TEST_F(CurlHttpRequestTest, MovedBodyIsSentWholeWithWhatFollows) {
  server_.SetRoute("/echo", HttpReply::Text(200, "ok"));
  // One mebibyte, so the expected body is 1048580 bytes once the four-byte tail is added.
  std::string block(1 << 20, '\0');
  // i * 31 alone repeats every 256 bytes. Adding i / 4096 shifts the values for each 4096-byte
  // page, so a lost or swapped page changes the comparison.
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<char>(i * 31 + i / 4096);
  // Copied before the block is moved into the request, since its content cannot be relied on
  // afterwards.
  const std::string expected = block + "tail";
  auto outcome = std::make_shared<Outcome>();
  auto post = std::make_shared<net::CurlHttpRequest>(server_.Url("/echo"), net_test::ResponseInto(outcome),
                                                     nullptr, nullptr, nullptr, net::kMethodPost);
  post->SetPostFields(std::move(block));
  // A second call adds to the body and does not replace it.
  post->SetPostFields(std::string("tail"));
  Post(post);
  ASSERT_TRUE(outcome->Wait());
  const auto received = server_.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].body.size(), expected.size());
  EXPECT_TRUE(received[0].body == expected);
}

TEST_F(CurlHttpRequestTest, PostSendsBodyOrFormButGetSendsNeither) {
  const std::string upload = dir_.Append("upload.dat");
  net_test::WriteFile(upload, "file-content-123");
  server_.SetRoute("/echo", HttpReply::Text(200, "ok"));

  auto post_body = std::make_shared<Outcome>();
  auto with_body = net_test::MemoryRequest(server_.Url("/echo"), post_body);
  auto post = std::make_shared<net::CurlHttpRequest>(server_.Url("/echo"),
                                                     net_test::ResponseInto(post_body), nullptr,
                                                     nullptr, nullptr, net::kMethodPost);
  ASSERT_TRUE(post->SetPostFields("a=1&b=2", 7));
  Post(post);
  // Each request is awaited before the next is posted, which fixes the order of the three entries
  // read from the server at the end.
  ASSERT_TRUE(post_body->Wait());

  auto post_form = std::make_shared<Outcome>();
  auto form = std::make_shared<net::CurlHttpRequest>(server_.Url("/echo"),
                                                     net_test::ResponseInto(post_form), nullptr,
                                                     nullptr, nullptr, net::kMethodPost);
  // Fields and form parts are both set on purpose. The form wins, and the check for "ignored" in
  // the received body shows that the plain fields are dropped.
  ASSERT_TRUE(form->SetPostFields("ignored", 7));
  ASSERT_TRUE(form->AddForm("field", "value"));
  ASSERT_TRUE(form->AddFormWithFilePath("file", upload));
  // An empty field name and an unreadable path are refused when they are added. The request stays
  // usable and goes out with the parts accepted before.
  EXPECT_FALSE(form->AddForm("", "value"));
  EXPECT_FALSE(form->AddFormWithFilePath("file", dir_.Append("missing")));
  Post(form);
  ASSERT_TRUE(post_form->Wait());

  auto get_outcome = std::make_shared<Outcome>();
  auto get = net_test::MemoryRequest(server_.Url("/echo"), get_outcome);
  // The setters accept a body even on a GET request. It is left out when the request is sent, as
  // the empty third body shows.
  ASSERT_TRUE(get->SetPostFields("never", 5));
  ASSERT_TRUE(get->AddForm("never", "sent"));
  Post(get);
  ASSERT_TRUE(get_outcome->Wait());

  auto received = server_.requests();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].body, "a=1&b=2");
  EXPECT_EQ(received[1].method, "POST");
  EXPECT_NE(received[1].Header("Content-Type").find("multipart/form-data"), std::string::npos);
  EXPECT_NE(received[1].body.find("name=\"field\""), std::string::npos);
  // The part is named after the last component of the path, so the local directory does not reach
  // the server.
  EXPECT_NE(received[1].body.find("name=\"file\"; filename=\"upload.dat\""), std::string::npos);
  EXPECT_NE(received[1].body.find("Content-Type: application/octet-stream"), std::string::npos);
  EXPECT_NE(received[1].body.find("file-content-123"), std::string::npos);
  EXPECT_EQ(received[1].body.find("ignored"), std::string::npos);
  EXPECT_EQ(received[2].method, "GET");
  EXPECT_TRUE(received[2].body.empty());
}

TEST_F(CurlHttpRequestTest, HeadersAndProgressReachTheirPlaces) {
  const std::string body = net_test::PatternBytes(64000);
  server_.SetRoute("/h", HttpReply::Bytes(std::make_shared<const std::string>(body)));
  auto outcome = std::make_shared<Outcome>();
  // Atomic because the engine's thread counts while the test's thread reads, and shared so that
  // the counters live as long as any callback holding them.
  auto progress_calls = std::make_shared<std::atomic<int>>(0);
  auto speed_calls = std::make_shared<std::atomic<int>>(0);
  auto request = std::make_shared<net::CurlHttpRequest>(
      server_.Url("/h"), net_test::ResponseInto(outcome),
      [progress_calls](double, double, double, double) { ++*progress_calls; },
      [speed_calls](double, double) { ++*speed_calls; }, nullptr, net::kMethodGet);
  request->AddHeaderField("X-Trace", "one");
  request->add_header_field({{"X-A", "1"}, {"Host", "example.test"}});
  // A later Host replaces the one given in the list above.
  request->AddHeaderField("Host", "127.0.0.1");
  EXPECT_EQ(request->host_value(), "127.0.0.1");
  // With the name in lower case the stored host value stays as it was, so host_value() follows the
  // exact spelling "Host".
  request->AddHeaderField("host", "ignored.test");
  EXPECT_EQ(request->host_value(), "127.0.0.1");
  Post(request);
  ASSERT_TRUE(outcome->Wait());
  EXPECT_TRUE(outcome->success);
  auto received = server_.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].Header("X-Trace"), "one");
  EXPECT_EQ(received[0].Header("X-A"), "1");
  EXPECT_GT(progress_calls->load(), 0);
  // The first notification always brings a speed report.
  EXPECT_GE(speed_calls->load(), 1);
}

TEST_F(CurlHttpRequestTest, LogLinesNameSchemeHostAndPathButNeverTheQuery) {
  // The log object is shared by the process. The test points it at a file in its own directory and
  // raises the level so that the lines it looks for are written.
  auto* log = nbase::TQLogImpl<nbase::LogFlag<nbase::HttpLog>>::GetInstance();
  const std::string log_path = dir_.Append("http.log");
  log->log_path_ = log_path;
  ASSERT_TRUE(log->log_file_.Init(log_path, 0, 0));
  log->log_level_ = nbase::LV_PRO;

  const std::string path = dir_.Append("never.bin");
  // An empty ".tmp" is enough for this request to be sent, as the refusal line expected in the log
  // comes from the server's answer.
  net_test::WriteFile(path + ".tmp", "");
  auto outcome = std::make_shared<Outcome>();
  // A range answer that is refused logs the URL.
  HttpReply ignored = HttpReply::Text(200, "whole");
  // Ignoring the range at offset 3 forces the refusal, and with it the log line that contains the
  // URL.
  ignored.honour_range = false;
  server_.SetRoute("/secret/path", ignored);
  Post(std::make_shared<net::CurlHttpRequest>(
      server_.Url("/secret/path?token=s3cr3t&sig=abc#frag"), path, 3LL,
      net_test::CompletionInto(outcome), nullptr, nullptr, nullptr, net::kMethodGet));
  ASSERT_TRUE(outcome->Wait());
  EXPECT_FALSE(outcome->success);
  engine_.reset();  // no thread writes to the log any more
  // Flushing comes after the engine is gone and before the file is read, so that the text includes
  // the last lines.
  log->log_file_.Flush();
  const std::string text = net_test::ReadFile(log_path);
  log->log_file_.Close();
  // Puts path and level back, because later tests in the same process use the same log object and
  // the directory is about to be removed.
  log->log_path_.clear();
  log->log_level_ = nbase::LV_APP;
  EXPECT_NE(text.find("[net][http] Range answer refused " + server_.Url("/secret/path")),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[net][http] AddSession ID"), std::string::npos);
  // The secret value and the second parameter are looked for separately, so cutting only the first
  // parameter would not be enough.
  EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(text.find("sig="), std::string::npos);
  // User name, password, query and fragment go, while the port stays, as it is part of what
  // identifies the server.
  EXPECT_EQ(net::LoggableUrl("https://user:pw@host.test:8443/a/b?x=1#y"), "https://host.test:8443/a/b");
}

// TLS: every peer is verified against the trusted authorities and must carry
// the name of the URL's host, whatever the Host header says.
struct TlsRow {
  const char* name;
  const char* certificate;  // "loopback", "other" or "upload"
  bool trust_authority;
  const char* scheme;
  const char* host_header;  // empty: none
  bool success;
};

// Prints the row's name in test output, like its counterpart for range refusals.
void PrintTo(const TlsRow& row, std::ostream* os) { *os << row.name; }

class CurlHttpRequestTlsTest : public CurlHttpRequestTest,
                               public ::testing::WithParamInterface<TlsRow> {
 protected:
  void SetUp() override {
    // Made once and shared by all rows, and deliberately kept until the process ends.
    static const auto* authority = new testing_support::TestCertificate(
        testing_support::TestCertificate::MakeAuthority("Zorvane Test Authority"));
    const std::string which = GetParam().certificate;
    // All three certificates come from the same authority, so with that authority trusted the name
    // is what separates them.
    testing_support::TestCertificate cert =
        which == "loopback"
            ? testing_support::TestCertificate::MakeServer(*authority, "127.0.0.1", {"127.0.0.1"})
        : which == "other"
            ? testing_support::TestCertificate::MakeServer(*authority, "other.test", {"other.test"})
            : testing_support::TestCertificate::MakeServer(*authority, "files.upload.test",
                                                           {"files.upload.test"});
    // TLS must be set up before the base SetUp, which starts the server.
    ASSERT_TRUE(server_.EnableTls(cert.cert_pem, cert.key_pem));
    CurlHttpRequestTest::SetUp();
    ca_path_ = dir_.Append("authority.pem");
    net_test::WriteFile(ca_path_, authority->cert_pem);
  }
  // The extra authority file is a process-wide setting. Without this reset, later tests would keep
  // pointing at a file in a deleted directory.
  void TearDown() override { net::CurlHttpRequestBase::SetExtraCAFile(""); }

  std::string ca_path_;
};

TEST_P(CurlHttpRequestTlsTest, VerifiesPeerAndHostName) {
  const TlsRow& row = GetParam();
  net::CurlHttpRequestBase::SetExtraCAFile(row.trust_authority ? ca_path_ : "");
  server_.SetRoute("/tls", HttpReply::Text(200, "secure"));
  std::string url = server_.Url("/tls");
  // Swaps the five characters of "https" for the row's spelling, so that the upper-case scheme
  // reaches the engine unchanged.
  url.replace(0, 5, row.scheme);
  auto outcome = std::make_shared<Outcome>();
  auto request = net_test::MemoryRequest(url, outcome);
  if (*row.host_header) request->AddHeaderField("Host", row.host_header);
  Post(request);
  ASSERT_TRUE(outcome->Wait());
  EXPECT_EQ(outcome->success, row.success);
  if (row.success) {
    EXPECT_EQ(outcome->code, 200);
    EXPECT_EQ(outcome->body, "secure");
  } else {
    EXPECT_EQ(outcome->code, 60);  // CURLE_PEER_FAILED_VERIFICATION
    // The connection must end during the handshake: no request, and so no header or token, may
    // reach a peer that failed verification.
    EXPECT_EQ(server_.request_count(), 0u);
  }
}

// Two rows set a Host header in opposite directions. Sharing the suffix "upload.test" does not
// rescue a certificate that lacks the URL's host, and naming another host does not spoil one that
// has it. The "HTTPS" row uses an untrusted authority, so it would wrongly succeed if verification
// depended on the scheme being in lower case.
INSTANTIATE_TEST_SUITE_P(
    Rules, CurlHttpRequestTlsTest,
    ::testing::Values(
        TlsRow{"TrustedAuthorityAndName", "loopback", true, "https", "", true},
        TlsRow{"UnknownAuthority", "loopback", false, "https", "", false},
        TlsRow{"NameMismatch", "other", true, "https", "", false},
        TlsRow{"UploadHostSuffixIsNotEnough", "upload", true, "https", "nos.upload.test", false},
        TlsRow{"UpperCaseSchemeIsVerifiedToo", "loopback", false, "HTTPS", "", false},
        TlsRow{"HostHeaderDoesNotNameThePeer", "loopback", true, "https", "other.test", true}),
    [](const ::testing::TestParamInfo<TlsRow>& info) { return std::string(info.param.name); });

// The proxy settings are a process-wide singleton, so they are cleared again at the end, and the
// cleared state is checked field by field.
TEST_F(CurlHttpRequestTest, ProcessProxyCarriesTheRequest) {
  net::ProxyConf* conf = net::ProxyConf::GetInstance();
  net::ProxyConfig proxy;
  proxy.type = net::kProxyHttp;
  proxy.host = "127.0.0.1";
  proxy.port = server_.port();
  proxy.user = "user";
  proxy.password = "pass";
  conf->SetConfig(proxy);
  auto outcome = std::make_shared<Outcome>();
  // The loopback server plays the proxy: the named host is never contacted.
  auto request = net::CurlHttpRequest::CreateCurlHttpRequest(
      conf->GetConfig(), std::string("http://origin.invalid/via/proxy"),
      net_test::ResponseInto(outcome));
  Post(request);
  ASSERT_TRUE(outcome->Wait());
  EXPECT_TRUE(outcome->success);
  auto received = server_.requests();
  ASSERT_EQ(received.size(), 1u);
  // A client sends a proxy the full URL in the request line, where an origin server would get just
  // the path.
  EXPECT_EQ(received[0].target, "http://origin.invalid/via/proxy");
  EXPECT_EQ(received[0].Header("Proxy-Authorization"), "Basic dXNlcjpwYXNz");

  conf->Clear();
  const net::ProxyConfig cleared = conf->GetConfig();
  EXPECT_EQ(cleared.type, net::kProxyNone);
  EXPECT_TRUE(cleared.host.empty() && cleared.user.empty() && cleared.password.empty());
  EXPECT_EQ(cleared.port, 0);
}

TEST(CurlNetworkSessionTest, IdsCountDownAndNeverGiveTheInvalidOne) {
  const uint32_t a = net::CurlNetworkSession::CalcSessionID();
  const uint32_t b = net::CurlNetworkSession::CalcSessionID();
  // Ids go down by one from call to call. The exact step holds as long as no other thread draws an
  // id between these two calls.
  EXPECT_EQ(a - 1, b);
  EXPECT_NE(a, net::CurlNetworkSession::kINVALID_SESSIONID);
}

}  // namespace

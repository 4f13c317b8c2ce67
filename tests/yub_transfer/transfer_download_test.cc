// Ranged resumable downloads from the development object store.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "core/core/system_info.h"
#include "support/http_server/http_server.h"
#include "tests/yub_transfer/transfer_fixture.h"

namespace transfer_test {
namespace {

class TransferDownload : public TransferFixture {
 protected:
  // An object of `size` bytes in the store; the source file's path.
  std::string Stored(const std::string& object, int64_t size) {
    const std::string path = MakeFile(object + ".src", size);
    engine()->set_max_gear(yub::kTopGear);
    EXPECT_TRUE(UploadAndWait(path, object).success);
    return path;
  }
};

TEST_F(TransferDownload, ResumesAfterADropAndLeavesNoSideFiles) {
  const int64_t size = 3 * 1024 * 1024;
  const std::string source = Stored("movie", size);
  const std::string target = temp_.path() + "/movie.out";
  // The first answer breaks off after a third of the bytes.
  store_.AdjustNextDownload([](testing_support::HttpReply& reply) { reply.drop_after_body_bytes = 1024 * 1024; });
  const auto reports = std::make_shared<Reports>();
  yub::DownloadData job = DownloadJob("movie", target, size, reports);
  engine()->DownloadResourceRange(job, -1);
  ASSERT_TRUE(reports->WaitForCompletions(1));
  {
    std::lock_guard<std::mutex> hold(reports->lock);
    const auto& broken = reports->downloads.front();
    EXPECT_FALSE(broken.success);
    EXPECT_FALSE(broken.stopped);
    EXPECT_NE(broken.res_code, 200);
  }
  EXPECT_TRUE(Exists(target + ".tmp"));
  EXPECT_TRUE(Exists(target + ".cfg"));
  // The caller's continuation asks only for the rest.
  job.retry_count = 1;
  engine()->DownloadResourceRange(job, -1);
  ASSERT_TRUE(reports->WaitForCompletions(2));
  {
    std::lock_guard<std::mutex> hold(reports->lock);
    const auto& done = reports->downloads.back();
    EXPECT_TRUE(done.success);
    EXPECT_EQ(done.res_code, 200);
    EXPECT_EQ(reports->progress.back(), std::make_pair(size, size));
  }
  EXPECT_EQ(Md5OfFile(target), Md5OfFile(source));
  EXPECT_FALSE(Exists(target + ".tmp"));
  EXPECT_FALSE(Exists(target + ".cfg"));
  const auto requests = store_.http().requests();
  ASSERT_FALSE(requests.empty());
  const std::string range = requests.back().Header("Range");
  EXPECT_EQ(range.rfind("bytes=", 0), 0u) << range;
  EXPECT_NE(range, "bytes=0-");
}

std::string RandomBytes(int64_t size) {
  std::mt19937 random(static_cast<uint32_t>(size));
  std::string bytes(static_cast<size_t>(size), '\0');
  for (char& c : bytes)
    c = static_cast<char>(random());
  return bytes;
}

std::string LittleEndian(uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

// A kept state of `stored` bytes of `url` (`size` declared) whose first
// answer named its object by `validator`, as the engine writes one.
std::string StateNamed(const std::string& url, int64_t size, int64_t stored, const std::string& validator) {
  return LittleEndian(static_cast<uint64_t>(stored), 8) + LittleEndian(static_cast<uint64_t>(size), 8) +
         base::core::GetMD5(url) + '\x01' + LittleEndian(validator.size(), 2) + validator;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The known size reached is no file unless the answer's body ended there: an
// object longer than known whose answer names no length (chunked, ended by
// the close), a 206 announcing another total, and a state kept at the known
// size by a transfer whose end never came (the process ended right after
// the last byte it took) each end with another code than 200, nothing at
// the path nor beside it. The whole object lands however its end is told.
TEST_F(TransferDownload, TheKnownSizeReachedIsNoFileUnlessItsAnswerEndedThere) {
  constexpr int64_t kSize = 100000;
  using BodyEnd = testing_support::HttpReply::BodyEnd;
  const std::string object = RandomBytes(2 * kSize);
  struct Case {
    const char* what;
    int64_t sent;  // the object's first bytes the answer carries
    int status;
    BodyEnd end;
    const char* range;  // a 206's Content-Range
    bool kept_whole;    // a state at the known size is kept beforehand
    int code;
  };
  const Case cases[] = {
      {"twice as long, chunked", 2 * kSize, 200, BodyEnd::kChunked, "", false, yub::HttpManager::kTooLargeCode},
      {"twice as long, ended by the close", 2 * kSize, 200, BodyEnd::kClose, "", false,
       yub::HttpManager::kTooLargeCode},
      {"a 206 announcing twice the total", kSize, 206, BodyEnd::kLength, "bytes 0-99999/200000", false,
       yub::HttpManager::kTooLargeCode},
      {"a state at the known size, of an object twice as long", 2 * kSize, 200, BodyEnd::kChunked, "", true,
       yub::HttpManager::kTooLargeCode},
      {"whole, chunked", kSize, 200, BodyEnd::kChunked, "", false, 200},
      {"whole, ended by the close", kSize, 200, BodyEnd::kClose, "", false, 200},
  };
  testing_support::HttpServer web;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    testing_support::HttpReply reply = testing_support::HttpReply::Framed(
        c.status, std::make_shared<const std::string>(object.substr(0, c.sent)), c.end, c.range);
    // The known size goes out before a pause: the HTTP client takes what
    // follows in a piece of its own.
    reply.chunk_size = kSize;
    reply.chunk_delay = std::chrono::milliseconds(200);
    web.SetRoute("/object" + std::to_string(i), reply);
  }
  ASSERT_TRUE(web.Start());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const auto reports = std::make_shared<Reports>();
    const std::string target = temp_.path() + "/known" + std::to_string(i) + ".out";
    yub::DownloadData job = DownloadJob("known" + std::to_string(i), target, kSize, reports);
    job.url = web.Url("/object" + std::to_string(i));
    if (c.kept_whole) {
      Write(target + ".tmp", object.substr(0, kSize));
      Write(target + ".cfg", StateNamed(job.url, kSize, kSize, "\"kept\""));
    }
    const size_t asked = web.request_count();
    engine()->DownloadResourceRange(job, -1);
    ASSERT_TRUE(reports->WaitForCompletions(1));
    {
      std::lock_guard<std::mutex> hold(reports->lock);
      const auto& done = reports->downloads.front();
      EXPECT_EQ(done.res_code, c.code);
      EXPECT_EQ(done.success, c.code == 200);
    }
    // Every download asked the store: none was taken for whole unasked.
    EXPECT_EQ(web.request_count(), asked + 1);
    EXPECT_EQ(Exists(target), c.code == 200);
    if (c.code == 200) {
      std::ifstream in(target, std::ios::binary);
      EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == object.substr(0, kSize));
    }
    EXPECT_FALSE(Exists(target + ".tmp"));
    EXPECT_FALSE(Exists(target + ".cfg"));
  }
}

TEST_F(TransferDownload, NotFoundIsFinal) {
  const auto reports = std::make_shared<Reports>();
  const std::string target = temp_.path() + "/missing.out";
  yub::DownloadData job = DownloadJob("missing", target, 1000, reports);
  engine()->DownloadResourceRange(job, -1);
  ASSERT_TRUE(reports->WaitForCompletions(1));
  {
    std::lock_guard<std::mutex> hold(reports->lock);
    EXPECT_EQ(reports->downloads.front().res_code, 404);
    EXPECT_FALSE(reports->downloads.front().success);
  }
  // Nothing to continue: a continuation ends at once without a request.
  const size_t asked = store_.http().request_count();
  job.retry_count = 1;
  engine()->DownloadResourceRange(job, -1);
  ASSERT_TRUE(reports->WaitForCompletions(2));
  std::lock_guard<std::mutex> hold(reports->lock);
  EXPECT_EQ(reports->downloads.back().res_code, yub::HttpManager::kStoppedCode);
  EXPECT_EQ(store_.http().request_count(), asked);
}

TEST_F(TransferDownload, StopEndsWithStoppedCode) {
  const int64_t size = 1024 * 1024;
  Stored("slow", size);
  store_.AdjustNextDownload([](testing_support::HttpReply& reply) {
    reply.chunk_size = 16 * 1024;
    reply.chunk_delay = std::chrono::milliseconds(20);
  });
  const auto reports = std::make_shared<Reports>();
  const std::string target = temp_.path() + "/slow.out";
  yub::DownloadData job = DownloadJob("slow", target, size, reports);
  const size_t asked = store_.http().request_count();
  engine()->DownloadResourceRange(job, -1);
  ASSERT_TRUE(store_.http().WaitForRequests(asked + 1));
  engine()->StopDownloadResourceRange(job.res_id);
  ASSERT_TRUE(reports->WaitForCompletions(1));
  std::lock_guard<std::mutex> hold(reports->lock);
  EXPECT_EQ(reports->downloads.size(), 1u);
  EXPECT_EQ(reports->downloads.front().res_code, yub::HttpManager::kStoppedCode);
  EXPECT_TRUE(reports->downloads.front().stopped);
  EXPECT_FALSE(Exists(target));
}

}  // namespace
}  // namespace transfer_test

/*
 * Runs upload and download jobs against a local store and collects what they report. Each job
 * builder wires its callbacks to a Reports object, whose lists are filled under its lock and whose
 * condition variable wakes the waiting test. The store must be started before a job is built,
 * since job addresses come from its base URL. File helpers make repeatable content and digest it
 * for comparison.
 */
#include "tests/yub_transfer/transfer_fixture.h"

#include <openssl/evp.h>

#include <chrono>
#include <fstream>
#include <random>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "support/hex.h"

namespace transfer_test {

// Uploads and downloads count together and are never reset here, so a second transfer on the same
// object needs a count of 2. Completions that came before the call count too, and a timeout
// returns false.
bool Reports::WaitForCompletions(size_t count) {
  std::unique_lock<std::mutex> hold(lock);
  return changed.wait_for(hold, std::chrono::seconds(120),
                          [&] { return uploads.size() + downloads.size() >= count; });
}

// Takes the lock itself, so a caller already holding this non-recursive mutex must not call it.
size_t Reports::completions() {
  std::lock_guard<std::mutex> hold(lock);
  return uploads.size() + downloads.size();
}

// Wakes nobody, because waiters count completions only.
void Reports::Add(const base::core::TransferProgressParam& report) {
  progress.emplace_back(report.transferred_size, report.total_size);
}

void Reports::Add(const yub::UploadCompletedCallbackParam& report) {
  uploads.push_back(report);
  changed.notify_all();
}

void Reports::Add(const yub::DownloadCompletedCallbackParam& report) {
  downloads.push_back(report);
  changed.notify_all();
}

TransferFixture::TransferFixture() : transfers_(net::GlobalURLSessionManager()) {
  // The suites read the requests and blocks the store received.
  store_.SetRecordRequests(true);
  EXPECT_TRUE(store_.Start());
  store_.SetTokenCheck([](const std::string& token, const std::string&, const std::string&) { return token == kToken; });
  engine()->Init();
}

// The store stops before the members are destroyed, so the temp folder and the session manager
// reference outlive its serving.
TransferFixture::~TransferFixture() { store_.Stop(); }

std::string TransferFixture::MakeFile(const std::string& name, int64_t size) {
  const std::string path = temp_.path() + "/" + name;
  // Size and name length make the seed: 1000 bytes as "movie.src" (9 characters) give 7919009. Two
  // names of equal length and size therefore get identical content.
  std::mt19937_64 random(static_cast<uint64_t>(size) * 7919 + name.size());
  std::string chunk(1 << 16, '\0');
  FILE* file = base::OpenFile(base::FilePath(path), "wb");
  EXPECT_NE(file, nullptr);
  for (int64_t left = size; left > 0;) {
    for (size_t i = 0; i < chunk.size(); i += 8) {
      const uint64_t value = random();
      std::memcpy(&chunk[i], &value, 8);
    }
    // The tail is shorter than a chunk: 70000 bytes are written as 65536 and then 4464.
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
    EXPECT_EQ(fwrite(chunk.data(), 1, n, file), n);
    left -= static_cast<int64_t>(n);
  }
  EXPECT_TRUE(base::CloseFile(file));
  return path;
}

std::string TransferFixture::Md5OfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return "missing";
  EVP_MD_CTX* md5 = EVP_MD_CTX_new();
  EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
  char buffer[1 << 16];
  // A short last read sets the fail state but still delivers bytes, hence the gcount test. Without
  // it the final 4464 bytes of a 70000-byte file would be left out of the digest.
  while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0)
    EVP_DigestUpdate(md5, buffer, static_cast<size_t>(in.gcount()));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(md5, digest, &size);
  EVP_MD_CTX_free(md5);
  return testing_support::ToHex(digest, size);
}

bool TransferFixture::Exists(const std::string& path) { return base::PathExists(base::FilePath(path)); }

yub::UploadData TransferFixture::UploadJob(const std::string& path, const std::string& object,
                                          const std::shared_ptr<Reports>& reports) {
  yub::UploadData job;
  job.task_id = "task-" + object;
  job.file_path = path;
  // The call writes straight into the field; the conditional resets it to 0 if the size can't be
  // read.
  job.file_size = base::GetFileSize(base::FilePath(path), &job.file_size) ? job.file_size : 0;
  job.bucket = kBucket;
  job.object = object;
  job.upload_token = kToken;
  job.upload_url = store_.base_url() + "/" + kBucket + "/" + object + "?version=1.0";
  job.headers[testing_support::DevObjectStore::kTokenHeader] = kToken;
  job.ResetBlockSize(false);
  job.progress_cb = ReportInto<yub::UploadProgressCallbackParam>(reports);
  job.complete_cb = ReportInto<yub::UploadCompletedCallbackParam>(reports);
  return job;
}

yub::DownloadData TransferFixture::DownloadJob(const std::string& object, const std::string& save_path,
                                               int64_t expected_size, const std::shared_ptr<Reports>& reports) {
  yub::DownloadData job;
  job.url = store_.base_url() + "/" + kBucket + "/" + object;
  job.save_path = save_path;
  // Derived from the object name, so jobs for the same object share an id, which is also what a
  // test passes to stop the download.
  job.res_id = "res-" + object;
  job.expected_size = expected_size;
  job.progress_cb = ReportInto<yub::DownloadProgressCallbackParam>(reports);
  job.complete_cb = ReportInto<yub::DownloadCompletedCallbackParam>(reports);
  return job;
}

yub::UploadCompletedCallbackParam TransferFixture::UploadAndWait(const std::string& path, const std::string& object) {
  const auto reports = std::make_shared<Reports>();
  engine()->UploadResourceRange(UploadJob(path, object, reports));
  EXPECT_TRUE(reports->WaitForCompletions(1));
  std::lock_guard<std::mutex> hold(reports->lock);
  // Copied out while the lock is held. After a timed-out wait the list may be empty, and a
  // default-constructed completion is returned instead.
  return reports->uploads.empty() ? yub::UploadCompletedCallbackParam() : reports->uploads.front();
}

}  // namespace transfer_test

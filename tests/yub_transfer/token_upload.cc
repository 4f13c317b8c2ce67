/*
 * Prepares real-token uploads for transfer tests: it obtains a token for a scene, turns it into an
 * upload job, and can switch that job to resuming. The token property carries bucket, object and
 * token string from the first step to the second, and resuming reuses the bucket and object
 * already in the job, so the order matters.
 */
#include "tests/yub_transfer/token_upload.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <random>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "devserver/dev_object_store.h"
#include "yub_service/service/misc/misc_service_interface.h"
#include "yub_service/service/misc/misc_tags.h"

namespace transfer_test {

bool TakeUploadToken(const std::string& scene, base::core::Property* token) {
  yub::service::IMiscService* misc = yub::service::GetMiscService();
  if (!misc)
    return false;
  // Shared with the callback because the wait below can give up first; a late callback then still
  // sets a live promise.
  auto filled = std::make_shared<std::promise<void>>();
  std::future<void> done = filled->get_future();
  misc->Invoke_InitUlkCache({{scene, 3600}}, [filled](base::core::IAsynCallbackParam*) { filled->set_value(); });
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    return false;
  // The callback ignores its parameter, so only this fetch tells whether a token came.
  return misc->FetchUlkToken(*token, scene) == 0;
}

yub::UploadData TokenUploadJob(const base::core::Property& token, const std::string& store_url,
                               const std::string& path, const std::string& task_id) {
  yub::UploadData job;
  job.task_id = task_id;
  job.file_path = path;
  int64_t size = 0;
  // An unreadable file gives size 0 here, not an error.
  job.file_size = base::GetFileSize(base::FilePath(path), &size) ? size : 0;
  job.bucket = token.get_string(yub::service::kUlkTokenTagBucket);
  job.object = token.get_string(yub::service::kUlkTokenTagObject);
  job.upload_token = token.get_string(yub::service::kUlkTokenTagToken);
  job.upload_url = store_url + "/" + job.bucket + "/" + job.object + "?version=1.0";
  job.headers[testing_support::DevObjectStore::kTokenHeader] = job.upload_token;
  job.ResetBlockSize(false);
  return job;
}

void ResumeFrom(yub::UploadData& job, const std::string& store_url, const std::string& context) {
  job.continue_trans = true;
  job.context = context;
  job.context_query_url =
      store_url + "/" + job.bucket + "/" + job.object + "?uploadContext&context=" + context + "&version=1.0";
}

// The size seeds the generator, so equal sizes give identical bytes. Size 0 leaves an empty file
// and returns true.
bool WriteRandomFile(const std::string& path, int64_t size) {
  FILE* file = base::OpenFile(base::FilePath(path), "wb");
  if (!file)
    return false;
  std::mt19937_64 random(static_cast<uint64_t>(size));
  std::string chunk(1 << 16, '\0');
  bool written = true;
  for (int64_t left = size; written && left > 0;) {
    for (size_t i = 0; i + 8 <= chunk.size(); i += 8) {
      const uint64_t value = random();
      std::memcpy(&chunk[i], &value, 8);
    }
    // The last chunk is cut: 100000 bytes go out as 65536 and then 34464.
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
    written = fwrite(chunk.data(), 1, n, file) == n;
    left -= static_cast<int64_t>(n);
  }
  // Closing comes first in the condition so that the file is closed even after a failed write.
  return base::CloseFile(file) && written;
}

}  // namespace transfer_test

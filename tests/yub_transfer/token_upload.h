#ifndef TESTS_YUB_TRANSFER_TOKEN_UPLOAD_H_
#define TESTS_YUB_TRANSFER_TOKEN_UPLOAD_H_

#include <cstdint>
#include <string>

#include "core/core/property.h"
#include "yub_lib/http/transfer_records.h"

namespace transfer_test {

// Upload jobs filled as the library's upload road fills them, for a logged-in
// library against the development server: a token of a scene from the misc
// service names the bucket and object the store lets it write.

// Fills the misc service's cache for `scene` and takes one of its tokens;
// false before login or when none came (waits are bounded).
bool TakeUploadToken(const std::string& scene, base::core::Property* token);

// A job uploading `path` to the object store at `store_url` (scheme, host and
// port) with that token, under `task_id`.
yub::UploadData TokenUploadJob(const base::core::Property& token, const std::string& store_url,
                               const std::string& path, const std::string& task_id);

// The job resumes the upload the store knows by `context`: it asks the store
// for its offset first.
void ResumeFrom(yub::UploadData& job, const std::string& store_url, const std::string& context);

// A file of `size` pseudo-random bytes at `path`; false when not written.
bool WriteRandomFile(const std::string& path, int64_t size);

}  // namespace transfer_test

#endif  // TESTS_YUB_TRANSFER_TOKEN_UPLOAD_H_

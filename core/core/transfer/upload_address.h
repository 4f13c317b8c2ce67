// Where an upload goes and where its object is read from, as both SDK
// libraries build them from an upload token: the download URL, and the
// upload and resume addresses with the token and "Host" headers. Any thread.
#ifndef CORE_CORE_TRANSFER_UPLOAD_ADDRESS_H_
#define CORE_CORE_TRANSFER_UPLOAD_ADDRESS_H_

#include <cstdint>
#include <string>

#include "core/core/property.h"
#include "core/core/transfer/transfer_records.h"
#include "zorvane_export.h"

namespace base {
namespace core {

// An upload token as the server issues it (one property).
enum UlkTokenTag : uint32_t {
  kUlkTokenTagBucket = 1,
  kUlkTokenTagObject = 2,
  kUlkTokenTagToken = 3,
  kUlkTokenTagSurvivalTime = 7,  // seconds, decimal
  kUlkTokenTagDownloadUrl = 9,   // may be empty
};

// The object's download URL: the token's own, else the configured download
// template with its bucket and object; then its creation and survival times.
ZORVANE_EXPORT std::string ObjectDownloadUrl(const Property& token, const std::string& bucket,
                                             const std::string& object);

// Whether the job's upload address is made https: "use_https", or a
// secure-only job while the host configured no storage addresses.
ZORVANE_EXPORT bool UploadOverHttps(const UploadData& job);

// The upload host while no discovery answered: the host's first configured
// upload address in a private deployment ("" when it has none), else the
// public store's built-in host over http.
ZORVANE_EXPORT std::string DefaultUploadHost();

// Fills the job's upload URL (and resume URL when it has a context) on
// `host` for its bucket and object, and its "x-ulk-token" header; over https
// (UploadOverHttps) the scheme becomes https and "Host" names the configured
// upload host, else the built-in one.
ZORVANE_EXPORT void SetUploadAddress(UploadData& job, std::string host);

// An upload job from a token, as both libraries start one: the job's
// bucket, object and upload token (its own where it has them, as a resumed
// upload does, else the token's), its resource URL when it has none, its
// upload host and addresses (SetUploadAddress on `host`). Returns the
// object's download URL.
ZORVANE_EXPORT std::string FillUploadJobFromToken(UploadData& job, const Property& token, const std::string& host);

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_TRANSFER_UPLOAD_ADDRESS_H_

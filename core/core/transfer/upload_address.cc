/*
 * Turns an upload token into the addresses a transfer works with: where the object is read from,
 * and where its bytes are sent. FillUploadJobFromToken drives it, settling the job's bucket,
 * object and token before the functions that build URLs from them run. The upload addresses and
 * headers are left in the job, while deployment settings are read from the two singletons on each
 * call.
 */
#include "core/core/transfer/upload_address.h"

#include <cinttypes>
#include <ctime>

#include "core/core/config_defaults.h"
#include "core/core/global_config.h"
#include "core/core/private_server_setting.h"
#include "extension/log/log.h"
#include "extension/strings/string_format.h"
#include "extension/strings/string_number.h"
#include "extension/strings/string_util.h"

namespace base {
namespace core {

// The placeholders are filled only in the configured template; a URL from the token is used as it
// is. Both then get the time parameters, so calls made in different seconds return different URLs.
std::string ObjectDownloadUrl(const Property& token, const std::string& bucket, const std::string& object) {
  std::string url = token.get_string(kUlkTokenTagDownloadUrl);
  if (url.empty()) {
    const auto* server = PrivateServerSetting::GetInstance();
    std::string pattern = server->ulk_downloader_;
    // A template that names its scheme keeps it; "http://https://..." is no
    // address.
    if (pattern.find("://") == std::string::npos)
      pattern = (GlobalConfig::GetInstance()->use_https_ ? "https://" : "http://") + pattern;
    nbase::StringReplaceAll("{bucket}", bucket, pattern);
    nbase::StringReplaceAll("{object}", object, pattern);
    url = pattern;
  }
  uint64_t survival = 0;
  (void)nbase::StringToUint64(token.get_string(kUlkTokenTagSurvivalTime), &survival);
  // A URL that already has a query is extended with '&': "x?a=1" becomes "x?a=1&createTime=...",
  // while "x" becomes "x?createTime=...".
  url += url.find('?') == std::string::npos ? "?" : "&";
  url += nbase::StringPrintf("createTime=%" PRIu64, static_cast<uint64_t>(time(nullptr)));
  if (survival != 0)
    url += nbase::StringPrintf("&survivalTime=%" PRIu64, survival);
  return url;
}

bool UploadOverHttps(const UploadData& job) {
  if (GlobalConfig::GetInstance()->use_https_)
    return true;
  // The host's own storage addresses are taken as configured; the built-in
  // ones carry what must not travel in clear over https.
  const auto* server = PrivateServerSetting::GetInstance();
  // One configured entry in either list is enough to keep a secure-only job on the scheme its host
  // came with.
  return job.secure_only && server->ulk_lbs_.empty() && server->ulk_uploader_.empty();
}

std::string DefaultUploadHost() {
  const auto* server = PrivateServerSetting::GetInstance();
  if (server->private_flag_)
    return server->ulk_uploader_.empty() ? std::string() : server->ulk_uploader_.front();
  return std::string("http://") + kBuiltinUlkUploadHost;
}

void SetUploadAddress(UploadData& job, std::string host) {
  const auto* server = PrivateServerSetting::GetInstance();
  if (UploadOverHttps(job)) {
    if (host.find("https://") == std::string::npos && host.compare(0, 7, "http://") == 0)
      host = "https://" + host.substr(7);
    if (!server->private_flag_)
      job.headers["Host"] = kBuiltinUlkUploadHost;
    else if (!server->ulk_uploader_host_.empty() && !server->ulk_uploader_host_.front().empty())
      job.headers["Host"] = server->ulk_uploader_host_.front();
    else
      YLOG_ERR("private true ulk upload host empty");
  }
  job.upload_url = host + "/" + nbase::StringPrintf("%s/%s?version=1.0", job.bucket.c_str(), job.object.c_str());
  if (!job.context.empty())
    job.context_query_url = host + "/" +
                            nbase::StringPrintf("%s/%s?uploadContext&context=%s&version=1.0", job.bucket.c_str(),
                                                job.object.c_str(), job.context.c_str());
  job.headers["x-ulk-token"] = job.upload_token;
}

std::string FillUploadJobFromToken(UploadData& job, const Property& token, const std::string& host) {
  if (job.object.empty())
    job.object = token.get_string(kUlkTokenTagObject);
  if (job.upload_token.empty())
    job.upload_token = token.get_string(kUlkTokenTagToken);
  if (job.bucket.empty())
    job.bucket = token.get_string(kUlkTokenTagBucket);
  // Must follow the bucket and object fills above, since a template is expanded with the job's
  // final values, which for a resumed job may differ from the token's.
  std::string download_url = ObjectDownloadUrl(token, job.bucket, job.object);
  if (job.resource_url.empty())
    job.resource_url = download_url;
  // This keeps the scheme as given; SetUploadAddress changes only its own copy of the host.
  job.upload_host = host;
  SetUploadAddress(job, host);
  return download_url;
}

}  // namespace core
}  // namespace base

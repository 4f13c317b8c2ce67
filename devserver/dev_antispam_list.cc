/*
 * Serves one JSON word list over loopback HTTP and gives out its address together with an MD5
 * digest. Announcement has nothing to tell until a Publish has got the server running; later lists
 * replace the reply on the same route. One mutex guards the document, the announced digest and the
 * started flag.
 */
#include "devserver/dev_antispam_list.h"

#include <openssl/evp.h>

#include <memory>

#include "support/hex.h"

namespace testing_support {

std::string DevAntispamList::Md5Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
  return ToHex(digest, size);
}

bool DevAntispamList::Publish(const std::string& document) {
  std::lock_guard<std::mutex> hold(lock_);
  document_ = document;
  http_.SetRoute(kPath, HttpReply::Text(200, document));
  // A failed start leaves the flag false, so the next Publish tries again.
  if (!started_)
    started_ = http_.Start();
  return started_;
}

void DevAntispamList::AnnounceDigest(const std::string& digest) {
  std::lock_guard<std::mutex> hold(lock_);
  announced_ = digest;
}

bool DevAntispamList::Announcement(std::string* digest, std::string* url) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (!started_)
    return false;
  *digest = announced_.empty() ? Md5Hex(document_) : announced_;
  *url = http_.Url(kPath);
  return true;
}

size_t DevAntispamList::downloads() const {
  size_t count = 0;
  for (const HttpRequestInfo& request : http_.requests())
    if (request.method == "GET" && request.Path() == kPath)
      ++count;
  return count;
}

}  // namespace testing_support

#ifndef DEVSERVER_DEV_ANTISPAM_LIST_H_
#define DEVSERVER_DEV_ANTISPAM_LIST_H_

// The client-side word list the development server hands out: a JSON
// document served over HTTP on loopback, and the MD5 the misc service
// announces with its address. Tests publish a list and may announce a wrong
// digest. Any thread.

#include <mutex>
#include <string>

#include "support/http_server/http_server.h"

namespace testing_support {

class DevAntispamList {
 public:
  static constexpr const char* kPath = "/antispam/thesaurus.json";

  ~DevAntispamList() { http_.Stop(); }

  // Serves `document` from now on (the HTTP side starts at the first list);
  // false when it cannot listen.
  [[nodiscard]] bool Publish(const std::string& document);
  // The digest announced instead of the document's own; empty: its own.
  void AnnounceDigest(const std::string& digest);

  // False while nothing is published.
  bool Announcement(std::string* digest, std::string* url) const;
  // GET requests of the list so far.
  size_t downloads() const;

  // 32 lower-case hexadecimal digits.
  static std::string Md5Hex(const std::string& data);

 private:
  HttpServer http_;
  mutable std::mutex lock_;
  bool started_ = false;
  std::string document_;
  std::string announced_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_ANTISPAM_LIST_H_

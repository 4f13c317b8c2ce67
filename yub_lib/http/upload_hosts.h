#ifndef YUB_LIB_HTTP_UPLOAD_HOSTS_H_
#define YUB_LIB_HTTP_UPLOAD_HOSTS_H_

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/time/time.h"

namespace yub {

// The object store's upload hosts: the list of the last discovery, the one in
// use, how often each failed, and the discovery URL the store handed out.
// Uploads take the current host and move to the next after a failure; a host
// that failed twice is left out of the next list. The last host of the list,
// or none at all, starts a new discovery.
//
// Threads: called from the upload threads (core, misc), the message sender's
// thread and the HTTP thread that delivers discovery replies; one lock guards
// the state and is never held while the delegate runs.
class UploadHosts {
 public:
  // What the hosts need from outside; each may be called from any thread.
  struct Delegate {
    // Starts a GET of `url`; its end comes back to OnDiscoveryAnswer.
    std::function<void(const std::string& url)> request;
    // Runs StartDiscovery(false) after `delay` (a failed discovery's retry).
    std::function<void(base::TimeDelta delay)> retry_later;
    // The discovery URL to ask while the store named none.
    std::function<std::string()> default_discovery_url;
    // The host to upload to while no list is known.
    std::function<std::string()> default_upload_host;
  };
  static constexpr char kVersionQuery[] = "?version=";
  static constexpr char kVersionSuffix[] = "?version=1.0";
  // Failed discoveries in a row that are retried, and the wait before each.
  static constexpr int kDiscoveryRetries = 2;
  static constexpr int64_t kDiscoveryRetrySeconds = 60;

  explicit UploadHosts(Delegate delegate);

  // Forgets the list, the failure counts and the discovery URL.
  void Reset();
  // The host for one upload; may start a discovery (the list is empty, or
  // the host returned is its last one).
  std::string GetUploadHost();
  // Asks the discovery URL (the default one when none is known or `clear`).
  void StartDiscovery(bool clear);
  // A discovery's end: `code` 200 with the reply's body, else a failure.
  void OnDiscoveryAnswer(int code, const std::string& body);
  // Moves to the next host (back to the first after the last); whether the
  // new one is the last of the list.
  bool AddHostIndex();
  // One more failed upload on `host`.
  void SetExceptionalHost(const std::string& host);

  std::vector<std::string> hosts() const;
  int index() const;
  std::string discovery_url() const;
  // Failed uploads counted on `host`.
  int failures(const std::string& host) const;

 private:
  // The URL a reply's "lbs" names; the current one when it names none.
  std::string NextDiscoveryUrl(const std::string& lbs) const;
  void DiscoveryFailed();

  const Delegate delegate_;
  mutable std::mutex lock_;
  std::vector<std::string> hosts_;
  std::map<std::string, int> failures_;
  int index_ = 0;
  std::string discovery_url_;
  int failed_discoveries_ = 0;
};

}  // namespace yub

#endif  // YUB_LIB_HTTP_UPLOAD_HOSTS_H_

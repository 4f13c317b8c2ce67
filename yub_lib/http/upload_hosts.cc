/*
 * Hands out the host for the next upload and renews the list through discovery requests.
 * GetUploadHost picks under the lock and calls StartDiscovery after releasing it; the reply
 * arrives at OnDiscoveryAnswer, which either follows a new discovery URL with another request or
 * replaces the list. DiscoveryFailed empties the list and asks for a limited number of retries.
 * Failure counts act only when a list is replaced, not on the list in use.
 */
#include "yub_lib/http/upload_hosts.h"

#include <json/json.h>

#include <utility>

#include "extension/log/log.h"
#include "yub_lib/helper/json_helper.h"

namespace yub {

namespace {

// A reply names a handful of hosts; more is not a list worth keeping.
constexpr size_t kMostHosts = 64;

}  // namespace

UploadHosts::UploadHosts(Delegate delegate) : delegate_(std::move(delegate)) {}

void UploadHosts::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  hosts_.clear();
  failures_.clear();
  index_ = 0;
  discovery_url_.clear();
}

std::string UploadHosts::GetUploadHost() {
  std::string host;
  bool refresh = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    const int count = static_cast<int>(hosts_.size());
    if (count > 0) {
      // A new list does not reset the index: 3 left over from a longer list is out of range for 2
      // hosts and falls back to 0.
      if (index_ >= count || index_ < 0) {
        YLOG_WAR("[http]cached upload hosts exception, current:{0}, cached:{1}") << index_ << count;
        index_ = 0;
      }
      host = hosts_[static_cast<size_t>(index_)];
      // A list of one host is always at its last, so each call then starts a discovery.
      refresh = index_ + 1 == count;
      if (refresh)
        YLOG_APP("[http]upload host use last one, start to refresh from lbs.");
    }
  }
  if (!host.empty() || refresh) {
    // Must run outside the block above: StartDiscovery takes the same non-recursive mutex.
    if (refresh)
      StartDiscovery(true);
    return host;
  }
  YLOG_APP("[http]upload-hosts is null, use default one and start to get some from lbs.");
  StartDiscovery(false);
  return delegate_.default_upload_host ? delegate_.default_upload_host() : std::string();
}

void UploadHosts::StartDiscovery(bool clear) {
  std::string url;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (clear)
      discovery_url_.clear();
    url = discovery_url_;
  }
  // The default is used for this request only; discovery_url_ stays empty until a reply names a
  // URL.
  if (url.empty() && delegate_.default_discovery_url)
    url = delegate_.default_discovery_url();
  YLOG_APP("[http]get upload host start");
  if (delegate_.request)
    delegate_.request(url);
}

// Reads discovery_url_ without locking, so the caller must hold lock_.
std::string UploadHosts::NextDiscoveryUrl(const std::string& lbs) const {
  // A reply without "lbs" keeps asking where it was asked: "?version=1.0"
  // alone is no address.
  if (lbs.empty())
    return discovery_url_;
  // "h/lbs" becomes "h/lbs?version=1.0", while "h/lbs?version=2" stays as it is. The same "lbs"
  // thus gives the same text each time, which lets the comparison in OnDiscoveryAnswer end the
  // chain of requests.
  return lbs.find(kVersionQuery) != std::string::npos ? lbs : lbs + kVersionSuffix;
}

void UploadHosts::OnDiscoveryAnswer(int code, const std::string& body) {
  YLOG_APP("[http]get upload host end({0})") << code;
  if (code != 200) {
    DiscoveryFailed();
    return;
  }
  Json::Value reply;
  // Unreadable or non-object replies become an empty object, since looking up a member by name
  // needs one; they then end in DiscoveryFailed.
  if (!ParseJsonString(body, reply) || !reply.isObject())
    reply = Json::Value(Json::objectValue);
  const Json::Value& lbs = reply["lbs"];
  const Json::Value& upload = reply["upload"];
  bool ask_again = false;
  bool took_hosts = false;
  size_t kept = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    const std::string next = NextDiscoveryUrl(lbs.isString() ? lbs.asString() : std::string());
    // A changed URL wins over the hosts in the same reply, which are ignored. After a cleared URL
    // it takes two rounds: the first reply stores the URL, the second names the same one and its
    // hosts are taken.
    if (next != discovery_url_) {
      discovery_url_ = next;
      ask_again = true;
    } else if (upload.isArray()) {
      // Entries that are not host texts do not count as entries.
      std::vector<std::string> named;
      for (Json::ArrayIndex i = 0; i < upload.size() && named.size() < kMostHosts; ++i)
        if (upload[i].isString() && !upload[i].asString().empty())
          named.push_back(upload[i].asString());
      took_hosts = !named.empty();
      if (took_hosts)
        hosts_.clear();
      for (const std::string& host : named) {
        auto failed = failures_.find(host);
        // Counts of 0 and 1 pass, 2 does not. Only Reset lowers a count, so a host stays out until
        // then. If all named hosts are left out, the list is empty and GetUploadHost gives the
        // default.
        if (failed == failures_.end() || failed->second <= 1)
          hosts_.push_back(host);
      }
    }
    kept = hosts_.size();
    // Only a reply that gave hosts or a new URL ends a run of failures: a
    // store answering 200 without hosts is not asked every minute for ever.
    if (ask_again || took_hosts)
      failed_discoveries_ = 0;
  }
  if (ask_again) {
    YLOG_APP("[http]Get ulk host from lbs result.");
    // Passing false keeps the URL just stored; true would throw it away.
    StartDiscovery(false);
    return;
  }
  if (took_hosts)
    return;
  YLOG_WAR("[http]get none upload host from lbs : {0}") << kept;
  DiscoveryFailed();
}

void UploadHosts::DiscoveryFailed() {
  bool retry = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    hosts_.clear();
    // Failures 1 and 2 in a row ask for a retry, the third does not. The empty list still makes
    // the next GetUploadHost start a discovery.
    retry = ++failed_discoveries_ <= kDiscoveryRetries;
  }
  if (retry && delegate_.retry_later)
    delegate_.retry_later(base::TimeDelta::FromSeconds(kDiscoveryRetrySeconds));
}

bool UploadHosts::AddHostIndex() {
  std::lock_guard<std::mutex> hold(lock_);
  const int count = static_cast<int>(hosts_.size());
  ++index_;
  if (index_ >= count)
    index_ = 0;
  // With 3 hosts, index 0 goes to 1 (false), 1 to 2 (true) and 2 to 0 (false). An empty list gives
  // index 0 and false.
  return index_ == count - 1;
}

void UploadHosts::SetExceptionalHost(const std::string& host) {
  std::lock_guard<std::mutex> hold(lock_);
  // A host not seen before starts at 0 and becomes 1; it need not be in the list.
  ++failures_[host];
}

std::vector<std::string> UploadHosts::hosts() const {
  std::lock_guard<std::mutex> hold(lock_);
  return hosts_;
}

int UploadHosts::index() const {
  std::lock_guard<std::mutex> hold(lock_);
  return index_;
}

int UploadHosts::failures(const std::string& host) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = failures_.find(host);
  return it == failures_.end() ? 0 : it->second;
}

std::string UploadHosts::discovery_url() const {
  std::lock_guard<std::mutex> hold(lock_);
  return discovery_url_;
}

}  // namespace yub

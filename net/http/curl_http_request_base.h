#ifndef NET_HTTP_CURL_HTTP_REQUEST_BASE_H_
#define NET_HTTP_CURL_HTTP_REQUEST_BASE_H_

#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <string>

#include "net/http/curl_network_session.h"
#include "net/proxy/proxy_config.h"
#include "zorvane_export.h"

struct curl_slist;

namespace net {

// 1 selects POST; every other value a plain GET.
enum METHODS : int32_t { kMethodGet = 0, kMethodPost = 1 };

// The request options and their mapping onto easy-handle options. Options are
// set by the owner before submission; the easy-handle operations work only on
// the HTTP transfer thread while the transfer exists.
class ZORVANE_EXPORT CurlHttpRequestBase : public CurlNetworkSession {
 public:
  CurlHttpRequestBase(const std::string& url, METHODS method);
  ~CurlHttpRequestBase() override;

  // A CA file (PEM) trusted in addition to the system bundle, for private
  // deployments; empty for none. Process-wide; read when a transfer starts.
  static void SetExtraCAFile(const std::string& path);
  static std::string GetExtraCAFile();

  void AddHeaderField(const char* name, const char* value);
  void AddHeaderField(const std::string& name, const std::string& value);
  void ClearHeaderFields();

  bool SetPostFields(const void* data, size_t size);
  // The same, taking the text's storage when nothing is held yet: a large
  // body (an upload's block) is then held once, not copied.
  void SetPostFields(std::string&& body);
  [[nodiscard]] bool AddForm(const std::string& name, const std::string& value);
  [[nodiscard]] bool AddForm(const std::string& name, const void* data, size_t size);
  [[nodiscard]] bool AddFormWithFilePath(const std::string& name, const std::string& path);
  void ClearForms();

  void SetProxy(const ProxyConfig& proxy) { proxy_ = proxy; }
  void SetProxy(ProxyConfig&& proxy) { proxy_ = std::move(proxy); }
  void SetTimeout(long ms) { timeout_ms_ = ms; }
  // 0 either family, 1 IPv4 only, 2 IPv6 only.
  void SetIPResolve(int resolve) { ip_resolve_ = resolve; }
  // Redirects are followed by default. Off, a redirect is the answer: a POST
  // whose target must take its body (an upload's block) is never turned into
  // a GET of another page whose success would pass for the body's.
  void SetFollowRedirects(bool follow) { follow_redirects_ = follow; }

  [[nodiscard]] bool SetCookie(const std::string& cookie);
  [[nodiscard]] bool SetCookieList(const std::list<std::string>& lines);
  [[nodiscard]] bool GetCookieList(std::list<std::string>& lines);
  [[nodiscard]] bool SetReferer(const char* referer);
  [[nodiscard]] bool SetReferer(const std::string& referer) { return SetReferer(referer.c_str()); }

  const std::string& url() const { return url_; }
  METHODS method() const { return method_; }
  const std::string& host_value() const { return host_value_; }

 protected:
  bool OnEasyHandleCreated() override;
  // Hands the current header list to the easy handle (after lines were added
  // while it exists).
  void RefreshHeaderList();
  void OnEasyHandleDestroyed() override;

 private:
  struct FormPart;

  void ApplyProxy();
  bool BuildForm();
  void FreeForm();

  METHODS method_;
  int64_t timeout_ms_ = 0;
  int32_t ip_resolve_ = 0;
  bool follow_redirects_ = true;
  std::string url_;
  ProxyConfig proxy_;
  curl_slist* header_list_ = nullptr;
  std::list<std::unique_ptr<FormPart>> form_parts_;
  void* mime_ = nullptr;  // the curl_mime built from form_parts_ for one transfer
  std::string post_body_;
  std::string host_value_;
  std::string extra_ca_file_;  // captured when the transfer starts
};

}  // namespace net

#endif  // NET_HTTP_CURL_HTTP_REQUEST_BASE_H_

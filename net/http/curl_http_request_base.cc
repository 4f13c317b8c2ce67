#include "net/http/curl_http_request_base.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "base/files/source_file.h"
#include "net/http/http_log.h"

namespace net {

namespace {

const char kUserAgent[] = "Tavrine/1.0 (compatible; MSIE 6.0; Windows NT 5.1)";

std::mutex g_ca_mutex;
std::string* g_extra_ca_file = nullptr;  // guarded by g_ca_mutex; never freed

long CurlProxyType(ProxyType type) {
  switch (type) {
    case kProxyHttp: return CURLPROXY_HTTP;
    case kProxyHttp10: return CURLPROXY_HTTP_1_0;
    case kProxyHttps: return CURLPROXY_HTTPS;
    case kProxySocks4: return CURLPROXY_SOCKS4;
    case kProxySocks4a: return CURLPROXY_SOCKS4A;
    case kProxySocks5: return CURLPROXY_SOCKS5;
    default: return -1;
  }
}

// Adds the configured CA file to the trust store libcurl already filled from
// the system bundle, so both are trusted.
CURLcode AddExtraCA(CURL*, void* ssl_ctx, void* data) {
  const auto* path = static_cast<const std::string*>(data);
  if (!path || path->empty()) return CURLE_OK;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  if (!store || X509_STORE_load_file(store, path->c_str()) != 1) {
    HttpLog(kHttpLogErr, "[net][http] Load CA file failed {0}", *path);
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

// A file part's reads go by its own position through the part's open file
// (one descriptor, never past the size measured at the open).
struct FilePartReader {
  std::unique_ptr<base::SourceFile> file;
  int64_t position = 0;
};

size_t ReadFormFile(char* buffer, size_t size, size_t count, void* arg) {
  auto* reader = static_cast<FilePartReader*>(arg);
  const int64_t n = reader->file->ReadAt(reader->position, buffer, static_cast<int64_t>(size * count));
  if (n < 0) return CURL_READFUNC_ABORT;
  reader->position += n;
  return static_cast<size_t>(n);
}

int SeekFormFile(void* arg, curl_off_t offset, int origin) {
  auto* reader = static_cast<FilePartReader*>(arg);
  const int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? reader->position : reader->file->size();
  if (base + offset < 0) return CURL_SEEKFUNC_FAIL;
  reader->position = base + offset;
  return CURL_SEEKFUNC_OK;
}

}  // namespace

// One form part as the owner added it; turned into a MIME part when the
// transfer starts. A file part keeps its file open from AddFormWithFilePath on.
struct CurlHttpRequestBase::FormPart {
  std::string name;
  std::string data;
  std::string file_name;
  std::unique_ptr<FilePartReader> file;
  int64_t file_size = 0;
};

CurlHttpRequestBase::CurlHttpRequestBase(const std::string& url, METHODS method)
    : method_(method), url_(url) {}

CurlHttpRequestBase::~CurlHttpRequestBase() {
  // The easy handle may still point at the header list and the form.
  DropEasyHandle();
  FreeForm();
  ClearHeaderFields();
}

void CurlHttpRequestBase::SetExtraCAFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_ca_mutex);
  if (!g_extra_ca_file) g_extra_ca_file = new std::string;
  *g_extra_ca_file = path;
}

std::string CurlHttpRequestBase::GetExtraCAFile() {
  std::lock_guard<std::mutex> lock(g_ca_mutex);
  return g_extra_ca_file ? *g_extra_ca_file : std::string();
}

void CurlHttpRequestBase::AddHeaderField(const char* name, const char* value) {
  AddHeaderField(std::string(name ? name : ""), std::string(value ? value : ""));
}

void CurlHttpRequestBase::AddHeaderField(const std::string& name, const std::string& value) {
  const std::string line = name + ": " + value;
  if (curl_slist* list = curl_slist_append(header_list_, line.c_str())) header_list_ = list;
  if (name == "Host") host_value_ = value;
}

void CurlHttpRequestBase::ClearHeaderFields() {
  curl_slist_free_all(header_list_);
  header_list_ = nullptr;
}

bool CurlHttpRequestBase::SetPostFields(const void* data, size_t size) {
  if (!data || size == 0) {
    post_body_.clear();
  } else {
    post_body_.append(static_cast<const char*>(data), size);
  }
  return true;
}

void CurlHttpRequestBase::SetPostFields(std::string&& body) {
  if (post_body_.empty())
    post_body_ = std::move(body);
  else
    post_body_.append(body);
}

bool CurlHttpRequestBase::AddForm(const std::string& name, const std::string& value) {
  if (name.empty() || value.empty()) return false;
  return AddForm(name, value.data(), value.size());
}

bool CurlHttpRequestBase::AddForm(const std::string& name, const void* data, size_t size) {
  if (name.empty() || !data || size == 0) return false;
  auto part = std::make_unique<FormPart>();
  part->name = name;
  part->data.assign(static_cast<const char*>(data), size);
  form_parts_.push_back(std::move(part));
  return true;
}

bool CurlHttpRequestBase::AddFormWithFilePath(const std::string& name, const std::string& path) {
  if (name.empty() || path.empty()) return false;
  const size_t slash = path.find_last_of('/');
  const std::string file_name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (file_name.empty()) return false;
  // The host may name anything: a regular file only, opened without blocking.
  auto reader = std::make_unique<FilePartReader>();
  reader->file = base::SourceFile::Open(base::FilePath(path));
  if (!reader->file) {
    HttpLog(kHttpLogErr, "[net][http]Open file failed(not a readable regular file): `{0}`", path);
    return false;
  }
  auto part = std::make_unique<FormPart>();
  part->file_size = reader->file->size();
  part->file = std::move(reader);
  part->name = name;
  part->file_name = file_name;
  form_parts_.push_back(std::move(part));
  return true;
}

void CurlHttpRequestBase::ClearForms() {
  FreeForm();
  form_parts_.clear();
}

bool CurlHttpRequestBase::SetCookie(const std::string& cookie) {
  return easy_handle() && curl_easy_setopt(easy_handle(), CURLOPT_COOKIE, cookie.c_str()) == CURLE_OK;
}

bool CurlHttpRequestBase::SetCookieList(const std::list<std::string>& lines) {
  if (!easy_handle()) return false;
  for (const auto& line : lines) {
    if (curl_easy_setopt(easy_handle(), CURLOPT_COOKIELIST, line.c_str()) != CURLE_OK) return false;
  }
  return true;
}

bool CurlHttpRequestBase::GetCookieList(std::list<std::string>& lines) {
  if (!easy_handle()) return false;
  lines.clear();
  curl_slist* cookies = nullptr;
  if (curl_easy_getinfo(easy_handle(), CURLINFO_COOKIELIST, &cookies) != CURLE_OK) return false;
  for (curl_slist* c = cookies; c; c = c->next) lines.emplace_back(c->data);
  curl_slist_free_all(cookies);
  return true;
}

bool CurlHttpRequestBase::SetReferer(const char* referer) {
  return easy_handle() && referer &&
         curl_easy_setopt(easy_handle(), CURLOPT_REFERER, referer) == CURLE_OK;
}

bool CurlHttpRequestBase::OnEasyHandleCreated() {
  CURL* easy = easy_handle();
  curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
  if (header_list_) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list_);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
  curl_easy_setopt(easy, CURLOPT_AUTOREFERER, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, follow_redirects_ ? 1L : 0L);
  // URLs and redirects come from peers and servers: only the web's two
  // schemes, so no answer can send the library to a host and port of its
  // choosing over another protocol (ftp, telnet, file, ...).
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy, CURLOPT_IPRESOLVE, static_cast<long>(ip_resolve_));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
  if (timeout_ms_ > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms_));

  if (method_ == kMethodPost) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    if (!form_parts_.empty()) {
      if (!BuildForm()) return false;
      curl_easy_setopt(easy, CURLOPT_MIMEPOST, static_cast<curl_mime*>(mime_));
    } else {
      // Also for an empty body: without POSTFIELDS libcurl would read the
      // body from its default reader.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, post_body_.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(post_body_.size()));
    }
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }

  // Every TLS peer is verified against the system bundle (plus the configured
  // CA file) and its certificate must name the host of the URL.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  extra_ca_file_ = GetExtraCAFile();
  if (!extra_ca_file_.empty()) {
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &AddExtraCA);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &extra_ca_file_);
  }
  ApplyProxy();
  return true;
}

void CurlHttpRequestBase::RefreshHeaderList() {
  if (easy_handle()) curl_easy_setopt(easy_handle(), CURLOPT_HTTPHEADER, header_list_);
}

void CurlHttpRequestBase::ApplyProxy() {
  if (proxy_.type == kProxyNone) return;
  CURL* easy = easy_handle();
  curl_easy_setopt(easy, CURLOPT_PROXYTYPE, CurlProxyType(proxy_.type));
  // libcurl reads the proxy as a URL's host: an IPv6 address needs brackets.
  const bool ipv6 = proxy_.host.find(':') != std::string::npos;
  const std::string host = ipv6 && proxy_.host.front() != '[' ? "[" + proxy_.host + "]" : proxy_.host;
  curl_easy_setopt(easy, CURLOPT_PROXY, host.c_str());
  // libcurl holds the proxy to the request's address family too; a proxy of
  // the other family would be out of reach, and it is the proxy that
  // connects to the target.
  in_addr ipv4_address{};
  const bool ipv4 = inet_pton(AF_INET, proxy_.host.c_str(), &ipv4_address) == 1;
  if ((ip_resolve_ == CURL_IPRESOLVE_V4 && ipv6) || (ip_resolve_ == CURL_IPRESOLVE_V6 && ipv4))
    curl_easy_setopt(easy, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_WHATEVER));
  curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(proxy_.port));
  if (!proxy_.user.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy_.user.c_str());
    if (!proxy_.password.empty()) {
      curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy_.password.c_str());
    }
  }
}

bool CurlHttpRequestBase::BuildForm() {
  FreeForm();
  curl_mime* mime = curl_mime_init(easy_handle());
  if (!mime) return false;
  mime_ = mime;
  for (const auto& part : form_parts_) {
    curl_mimepart* p = curl_mime_addpart(mime);
    CURLcode rc = p ? curl_mime_name(p, part->name.c_str()) : CURLE_OUT_OF_MEMORY;
    if (rc == CURLE_OK && part->file) {
      rc = curl_mime_filename(p, part->file_name.c_str());
      if (rc == CURLE_OK) rc = curl_mime_type(p, "application/octet-stream");
      if (rc == CURLE_OK) {
        part->file->position = 0;  // each transfer sends the file from its start
        rc = curl_mime_data_cb(p, part->file_size, &ReadFormFile, &SeekFormFile, nullptr, part->file.get());
      }
    } else if (rc == CURLE_OK) {
      rc = curl_mime_data(p, part->data.data(), part->data.size());
    }
    if (rc != CURLE_OK) {
      HttpLog(kHttpLogErr, "[net][http] Add form error {0}", static_cast<int>(rc));
      return false;
    }
  }
  return true;
}

void CurlHttpRequestBase::FreeForm() {
  curl_mime_free(static_cast<curl_mime*>(mime_));
  mime_ = nullptr;
}

void CurlHttpRequestBase::OnEasyHandleDestroyed() {
  ClearHeaderFields();
  ClearForms();
  // Its storage goes now, before the completion runs, not with the request,
  // which its owner may keep: an upload's next block is read meanwhile.
  std::string().swap(post_body_);
}

}  // namespace net

// The misc manager's proxy detection: the proxy's own probe, the link
// addresses from the discovery service, one probe per address through the
// proxy. Every step runs on the global misc thread, so the probe and the
// address list have one owner.
#include <json/value.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "core/core/global_config.h"
#include "core/core/held_service.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/json/json_reader.h"
#include "extension/log/log.h"
#include "extension/strings/string_util.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "net/http/curl_http_request.h"
#include "net/http/curl_network_session.h"
#include "net/http/url_session_manager.h"
#include "net/socket/zirezuz_link_service.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/http/http_manager.h"
#include "yub_lib/misc/misc_manager.h"
#include "yub_service/service/lbs/lbs_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

// This message and the HTTP one go out with a false result. The local service and URL messages go
// out with true, because the proxy itself had already connected by then.
constexpr char kProxyInputError[] = "detect proxy error, please check proxy input.";
constexpr char kLocalServiceError[] = "detect proxy complete, local service error.";
constexpr char kUrlError[] = "detect proxy complete, url error.";
constexpr char kHttpError[] = "detect proxy with http error.";

const char* GetLinkEventLog(int event) {
  switch (event) {
    case net::kZirezuzLinkConnected:
      return "connected";
    case net::kZirezuzLinkClosed:
      return "disconnected";
    default:
      return "default";
  }
}

const char* GetLinkErrorCodeLog(int code) {
  switch (code) {
    case 0:
      return "Normal";
    case 1:
      return "ConnectError";
    case 2:
      return "Timeout";
    default:
      return "Unknown";
  }
}

// The event alone is not enough: a connected event with a nonzero code counts as a failure.
bool Connected(int event, int code) { return event == net::kZirezuzLinkConnected && code == 0; }

unsigned int ProbeTimeoutS() {
  // Unset and negative settings both become 0; casting a negative number directly would turn it
  // into a huge timeout. The value is in seconds.
  const int seconds = base::core::GlobalConfig::GetInstance()->custom_timeout_;
  return seconds > 0 ? static_cast<unsigned int>(seconds) : 0;
}

int AddressFamily() { return base::core::GlobalConfig::GetInstance()->ip_protocol_version_; }

// "host:port" or "[v6]:port"; false for anything with fewer than two pieces
// or a port that is no number from 0 to 65535.
bool SplitLinkAddress(const std::string& address, std::string* host, unsigned short* port) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // The bound includes the size itself, so the piece after the last colon is handled; start then
  // moves past the end and the loop stops. Empty pieces are skipped: "[2001:db8::1]:8080" gives
  // "[2001", "db8", "1]" and "8080".
  while (start <= address.size()) {
    size_t end = address.find(':', start);
    if (end == std::string::npos)
      end = address.size();
    if (end > start)
      pieces.push_back(address.substr(start, end - start));
    start = end + 1;
  }
  // "host" and ":80" both yield a single piece and are refused.
  if (pieces.size() < 2)
    return false;
  // The leading digits (discovery may end an address with "/"), in range: a
  // port cut to 16 bits would probe another one.
  const std::string& text = pieces.back();
  // Without a trailing character the search finds nothing and the whole piece is kept. "443/"
  // gives "443", while "x443" gives no digits and is refused.
  const std::string digits = text.substr(0, text.find_first_not_of("0123456789"));
  // At most five digits keeps the conversion far from overflow. "70000" passes this test and is
  // stopped by the range check below.
  if (digits.empty() || digits.size() > 5)
    return false;
  const long value = std::strtol(digits.c_str(), nullptr, 10);
  if (value > 65535)
    return false;
  *port = static_cast<unsigned short>(value);
  // Exactly two pieces means a name or an IPv4 address before the port, with no brackets to strip.
  if (pieces.size() == 2) {
    *host = pieces[0];
    return true;
  }
  // Strips the brackets and the port: "[2001:db8::1]:8080" becomes "[2001:db8::1" and then
  // "2001:db8::1". The whole last piece is removed, not just its digits, so a trailing "/" goes
  // with it.
  std::string bare = address;
  nbase::StringReplaceAll("]:" + pieces.back(), "", bare);
  nbase::StringReplaceAll("[", "", bare);
  *host = bare;
  return true;
}

}  // namespace

void MiscManager::InvokeDetectProxy(const net::ProxyConfig& proxy, DetectProxyCallback callback) {
  // The task holds a copy of the callback, so if the type is none or the post fails, the answer
  // can still be given here, on the caller's thread.
  if (proxy.type != net::kProxyNone &&
      PostToMiscGlobal([this, proxy, callback] { StartProxyProbe(proxy, callback); }))
    return;
  if (callback)
    callback(false, kDetectProxyStep, std::make_unique<std::string>(kProxyInputError));
}

void MiscManager::InvokeDetectProxy(int type, const std::string& host, int port, const std::string& user,
                                    const std::string& password, DetectProxyCallback callback) {
  net::ProxyConfig proxy;
  const bool known_type = type == net::kProxyHttp || type == net::kProxySocks4 || type == net::kProxySocks4a ||
                          type == net::kProxySocks5;
  // The range is checked before the cast, since 65536 cut to 16 bits would become 0. If a value is
  // refused, the configuration keeps its defaults and the overload called below gives the input
  // error.
  if (known_type && port > 0 && port <= 65535) {
    proxy.type = static_cast<net::ProxyType>(type);
    proxy.host = host;
    proxy.port = static_cast<uint16_t>(port);
    proxy.user = user;
    proxy.password = password;
  }
  InvokeDetectProxy(proxy, std::move(callback));
}

bool MiscManager::NewProbe(std::function<void(int, int)> on_event) {
  DCHECK_ON_THREAD(service::kThreadMiscGlobal);
  // The old probe goes first, so at most one exists at a time. After a failed creation the member
  // stays empty, and callers must not touch it unless this method returned true.
  probe_.reset();
  // Each probe remembers its own number. If an event of probe 3 is still queued when probe 4 is
  // made, the numbers differ and the event is dropped.
  const uint64_t generation = ++probe_generation_;
  auto probe = std::make_unique<net::ZirezuzLinkService>();
  // Shared, because copies of the callback must all see one flag, and atomic, because events need
  // not arrive on the misc thread.
  auto decided = std::make_shared<std::atomic<bool>>(false);
  // A probe's first event decides it; a close after a connect, or any event
  // of a probe already replaced, changes nothing.
  const bool created = probe->Create(ToWeakCallback(
      [this, generation, decided, on_event](net::ZirezuzLinkEvent event, int code, const char*, unsigned short) {
        // The exchange returns the previous value, so only the first event gets false and goes on.
        if (decided->exchange(true))
          return;
        (void)PostToMiscGlobal([this, generation, on_event, event, code] {
          if (generation == probe_generation_)
            on_event(event, code);
        });
      }));
  if (!created)
    return false;
  probe_ = std::move(probe);
  return true;
}

void MiscManager::AnswerDetection(const DetectProxyCallback& callback, bool ok, const char* message) {
  if (callback)
    callback(ok, kDetectProxyStep, std::make_unique<std::string>(message));
}

void MiscManager::StartProxyProbe(const net::ProxyConfig& proxy, const DetectProxyCallback& callback) {
  DCHECK_ON_THREAD(service::kThreadMiscGlobal);
  // The proxy and the callback are copied into the handler, because the references given here end
  // with the current task.
  if (!NewProbe([this, proxy, callback](int event, int code) { CallbackDetectProxy(proxy, callback, event, code); })) {
    AnswerDetection(callback, false, kProxyInputError);
    return;
  }
  YLOG_APP("Start detect proxy. type:{0}, host:{1}, port:{2}") << static_cast<int>(proxy.type) << proxy.host
                                                               << static_cast<int>(proxy.port);
  // The target is the proxy's own host and port, so this step tells whether the proxy can be
  // reached before any link address is tried. A refused start is answered here.
  if (!probe_->Connect(proxy.host, proxy.port, ProbeTimeoutS(), AddressFamily(), proxy))
    AnswerDetection(callback, false, kProxyInputError);
}

void MiscManager::CallbackDetectProxy(const net::ProxyConfig& proxy, const DetectProxyCallback& callback, int event,
                                      int code) {
  DCHECK_ON_THREAD(service::kThreadMiscGlobal);
  YLOG_APP("Start detect proxy complete. status:{0}, rescode:{1}, type:{2}, host:{3}, port:{4}")
      << GetLinkEventLog(event) << GetLinkErrorCodeLog(code) << static_cast<int>(proxy.type) << proxy.host
      << static_cast<int>(proxy.port);
  // Without a working proxy there is no point in asking for addresses, so the detection ends here.
  if (!Connected(event, code)) {
    AnswerDetection(callback, false, kProxyInputError);
    return;
  }
  // The connected probe stays open until the next probe replaces it.
  if (!nbase::ThreadManager::PostDelayedTask(
          service::kThreadMiscGlobal, ToWeakCallback([this, proxy, callback] { InvokeGetLbs(proxy, callback); }),
          Timing().proxy_detect_lbs_delay))
    AnswerDetection(callback, false, kHttpError);
}

void MiscManager::InvokeGetLbs(const net::ProxyConfig& proxy, const DetectProxyCallback& callback) {
  DCHECK_ON_THREAD(service::kThreadMiscGlobal);
  // Held: a logout on the core thread may take it down meanwhile.
  auto lbs = base::core::HoldServiceOf<service::ILbsService>(service::IYubCore_Get());
  // From here on the proxy has connected, so a missing service is reported with true although no
  // link address was tried. The same holds for an empty URL below.
  if (!lbs) {
    AnswerDetection(callback, true, kLocalServiceError);
    return;
  }
  const std::string url = lbs->GetLbsURL();
  if (url.empty()) {
    AnswerDetection(callback, true, kUrlError);
    return;
  }
  // Drops addresses left over from before; the list is filled again once the answer has been
  // parsed.
  detect_addresses_.clear();
  YLOG_APP("[LoginManager::UpdateLbsAndLogin] start");
  // The addresses come over the process's own proxy, not the one under test.
  auto request = net::CurlHttpRequest::CreateCurlHttpRequest(
      net::ProxyConfig(), url,
      net::CurlHttpRequest::ResponseCallback(
          ToWeakCallback([this, proxy, callback](const std::shared_ptr<std::string>& body, bool ok, int code) {
            // The body pointer may be null, which becomes an empty text and is refused by the next
            // step. The copy lets the text outlive the HTTP response.
            const std::string text = body ? *body : std::string();
            if (!PostToMiscGlobal([this, proxy, callback, text, ok, code] {
                  CallbackGetLbs(proxy, callback, text, ok, code);
                }))
              AnswerDetection(callback, false, kHttpError);
          })));
  request = HttpManager::ApplyNetworkSettings(std::move(request));
  // The probe timeout is in seconds and the request wants milliseconds: 30 becomes 30000.
  request->SetTimeout(static_cast<long>(ProbeTimeoutS()) * 1000);
  // An invalid session id means the request was not taken, so the answer is given here instead of
  // waiting for a response.
  if (net::GlobalPostRequest(request) == net::CurlNetworkSession::kINVALID_SESSIONID)
    AnswerDetection(callback, false, kHttpError);
}

void MiscManager::CallbackGetLbs(const net::ProxyConfig& proxy, const DetectProxyCallback& callback,
                                 const std::string& body, bool ok, int code) {
  DCHECK_ON_THREAD(service::kThreadMiscGlobal);
  if (code != 200 || !ok || body.empty()) {
    YLOG_ERR("Get addr error. is_ok:{0}, rescode:{1}") << ok << code;
    AnswerDetection(callback, false, kHttpError);
    return;
  }
  Json::Value root;
  // The order matters: members may only be looked up once the root is known to be an object, and
  // the same goes for "common" before its lists are read.
  if (!base::extension::ParseJson(body, root) || !root.isObject() || !root["common"].isObject()) {
    AnswerDetection(callback, false, kHttpError);
    return;
  }
  const Json::Value& common = root["common"];
  std::vector<std::string> addresses;
  // A failure on this list is only logged. The default list decides: if it cannot be read, the
  // detection ends with the HTTP error even when this one was fine.
  if (!ParseValue(common["link"], addresses))
    YLOG_ERR("Get addr error: addr parse error.");
  const bool defaults_read = ParseValue(common["link.default"], addresses);
  if (!defaults_read)
    YLOG_ERR("Get addr error: default addr error");
  // Filled before the result is judged, so the number of addresses is logged in the failing case
  // too.
  detect_addresses_.assign(addresses.begin(), addresses.end());
  YLOG_APP("Find {0} addr to detect.") << static_cast<uint64_t>(detect_addresses_.size());
  // Both lists empty leaves nothing to probe: the same answer as no list.
  if (!defaults_read || detect_addresses_.empty()) {
    AnswerDetection(callback, false, kHttpError);
    return;
  }
  StartDetectHost(proxy, callback);
}

void MiscManager::StartDetectHost(const net::ProxyConfig& proxy, const DetectProxyCallback& callback) {
  DCHECK_ON_THREAD(service::kThreadMiscGlobal);
  // An address that cannot be probed counts as one that did not answer, so
  // the detection still ends with its answer.
  while (!detect_addresses_.empty()) {
    // A copy, as the address is still logged after a failed try. It stays at the front of the list
    // while its probe runs; CallbackConnectHostByProxy removes it when the result is in.
    const std::string address = detect_addresses_.front();
    std::string host;
    unsigned short port = 0;
    // The address is split first, so a malformed one does not replace the current probe.
    if (SplitLinkAddress(address, &host, &port) &&
        NewProbe([this, proxy, callback](int event, int code) {
          CallbackConnectHostByProxy(proxy, callback, event, code);
        })) {
      YLOG_APP("Start detect an addr.");
      // Once a connect has started, the loop is left and the probe's event continues the
      // detection. One probe at a time is what lets the front of the list stand for the address
      // being tried.
      if (probe_->Connect(host, port, ProbeTimeoutS(), AddressFamily(), proxy))
        return;
    }
    // Reached when the address cannot be split, the probe cannot be created or the connect is
    // refused. Removing the address here keeps the loop from trying it forever.
    YLOG_ERR("Start detect host parse error, {0}") << address;
    detect_addresses_.pop_front();
  }
  // The list is used up. With three addresses of which only the second connected, the flag is true
  // and the host gets true with an empty message.
  AnswerDetection(callback, has_valid_addr_, "");
  // Cleared for the next detection. One started from inside the callback is only posted to this
  // thread, so it begins after this line.
  has_valid_addr_ = false;
}

void MiscManager::CallbackConnectHostByProxy(const net::ProxyConfig& proxy, const DetectProxyCallback& callback,
                                             int event, int code) {
  DCHECK_ON_THREAD(service::kThreadMiscGlobal);
  YLOG_APP("Start detect addr complete. status:{0}, rescode:{1}") << GetLinkEventLog(event)
                                                                  << GetLinkErrorCodeLog(code);
  // The flag is only ever raised here, so a later failure does not undo an earlier success. The
  // remaining addresses are still probed after a hit.
  if (Connected(event, code))
    has_valid_addr_ = true;
  // Removes the address just probed. The check is needed because removing from an empty list is
  // undefined.
  if (!detect_addresses_.empty())
    detect_addresses_.pop_front();
  // Goes on with the next address, or gives the final answer when none is left.
  StartDetectHost(proxy, callback);
}

}  // namespace yub

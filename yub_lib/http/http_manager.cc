#include "yub_lib/http/http_manager.h"

#include <json/json.h>

#include <memory>

#include "extension/log/log.h"
#include "net/http/curl_http_request.h"
#include "net/http/curl_network_session.h"
#include "net/proxy/proxy_conf.h"
#include "net/http/url_session_manager.h"
#include "yub_lib/helper/json_helper.h"

namespace yub {

bool HttpManager::HttpDownload(const DownloadData& record, int64_t timeout_ms) {
  const DownloadData copy = record;
  auto respond = [copy](const std::shared_ptr<std::string>& body, bool ok, int status) {
    HttpDownloadParam param;
    param.code = ok && status == 200 ? 200 : -1;
    param.body = body ? *body : std::string();
    param.url = copy.url;
    param.text = copy.text;
    if (copy.completion)
      copy.completion(&param);
  };
  std::shared_ptr<net::CurlHttpRequest> request = net::CurlHttpRequest::CreateCurlHttpRequest(
      net::ProxyConf::GetInstance()->GetConfig(), record.url, net::CurlHttpRequest::ResponseCallback(respond));
  if (!request)
    return false;
  request->add_header_field(record.headers);
  Json::Value config;
  if (!record.custom_config.empty() && ParseJsonString(record.custom_config, config) && config.isObject()) {
    if (config["timeout"].isIntegral())
      timeout_ms = config["timeout"].asInt64();
  }
  if (timeout_ms >= 0)
    request->SetTimeout(static_cast<long>(timeout_ms));
  if (net::GlobalPostRequest(request) == net::CurlNetworkSession::kINVALID_SESSIONID) {
    YLOG_ERR("http download not started");
    return false;
  }
  return true;
}

}  // namespace yub

/*
 * Sends login-service requests, each through its own LiveHttp_v2 object. A caller usually builds a
 * form with MakeForm() and passes it to PostForm(), while GetUrl() skips the form; both share
 * NewRequest() for wiring up the result.
 */
#include "shell/login_service_call.h"

#include <QPointer>

#include "quarn/live_http.h"
#include "shell/client_constants.h"

namespace login_service {

namespace {

LiveHttp_v2* NewRequest(QObject* owner, ResultHandler handler) {
  auto* http = new LiveHttp_v2(owner);
  QObject::connect(http, &LiveHttp_v2::HttpResultSignal, owner,
                   [http, handler = std::move(handler)](bool ok, const QByteArray& body) {
                     // Scheduled before the handler runs, because the handler may destroy `owner`
                     // and `http` with it.
                     http->deleteLater();
                     handler(ok, body);
                   });
  return http;
}

}  // namespace

void PostForm(QObject* owner, const QString& path, const Form& form, ResultHandler handler, CallOptions options) {
  LiveHttp_v2* http = NewRequest(owner, std::move(handler));
  if (options.referer) http->AddValues("Referer", kLoginServiceBaseUrl);
  http->Post(Url(path), form, kRequestTimeoutMs);
}

void GetUrl(QObject* owner, const QString& url, ResultHandler handler) {
  NewRequest(owner, std::move(handler))->Get(url, kRequestTimeoutMs);
}

Form MakeForm(std::initializer_list<std::pair<QString, QString>> fields, bool sign) {
  Form form;
  AddCommonFields(&form);
  for (const auto& field : fields) form.insert(field.first, field.second);
  // Signing comes last so that the signature covers the common fields and the caller's alike.
  if (sign) SignForm(&form);
  return form;
}

}  // namespace login_service

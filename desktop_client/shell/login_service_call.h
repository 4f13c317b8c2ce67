#ifndef SHELL_LOGIN_SERVICE_CALL_H_
#define SHELL_LOGIN_SERVICE_CALL_H_

#include <functional>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "shell/login_service_request.h"

// Sends one login-service request on the GUI thread: a new LiveHttp_v2 that
// is a child of `owner`, the 11000 ms time-out, the result handed to
// `handler` once (never after `owner` is gone), then the request object is
// released.
namespace login_service {

using ResultHandler = std::function<void(bool ok, const QByteArray& body)>;

struct CallOptions {
  bool referer = false;  // adds "Referer: kLoginServiceBaseUrl"
};

// POSTs `form` (already complete, signed or not) to Url(path).
void PostForm(QObject* owner, const QString& path, const Form& form, ResultHandler handler,
              CallOptions options = CallOptions());

// GETs `url` as given (already absolute).
void GetUrl(QObject* owner, const QString& url, ResultHandler handler);

// A form with the common fields and `fields`; signed when `sign`.
Form MakeForm(std::initializer_list<std::pair<QString, QString>> fields, bool sign);

}  // namespace login_service

#endif  // SHELL_LOGIN_SERVICE_CALL_H_

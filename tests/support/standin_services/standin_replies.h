#ifndef STANDIN_SERVICES_STANDIN_REPLIES_H_
#define STANDIN_SERVICES_STANDIN_REPLIES_H_

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Reply bodies the stand-in services share.
namespace standin {

// The flag envelope: "flag" "1" or "0", "infos", "login_status" 1 and an
// optional "data".
QJsonObject FlagReply(bool ok, const QString& infos, const QJsonValue& data = QJsonValue());

// Refusals when the caller has no session, or its sign is wrong.
QJsonObject NoSessionReply();
QJsonObject BadSignReply();

// A status-envelope body wrapped in parentheses, as the service sends it.
QByteArray Wrapped(const QJsonObject& object);

}  // namespace standin

#endif  // STANDIN_SERVICES_STANDIN_REPLIES_H_

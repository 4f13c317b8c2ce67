/*
 * Builds the reply bodies and the parenthesised form, where flag and login_status together tell a
 * plain failure from a missing session.
 */
#include "standin_replies.h"

#include <QJsonDocument>

namespace standin {

QJsonObject FlagReply(bool ok, const QString& infos, const QJsonValue& data) {
  QJsonObject reply{{"flag", ok ? "1" : "0"}, {"infos", infos}, {"login_status", 1}};
  // The default argument is a null value, so a reply without data omits the key altogether.
  if (!data.isUndefined() && !data.isNull()) reply.insert("data", data);
  return reply;
}

QJsonObject NoSessionReply() {
  return QJsonObject{{"flag", "0"}, {"login_status", 0}, {"infos", QStringLiteral("请先登录")}};
}

QJsonObject BadSignReply() {
  return QJsonObject{{"flag", "0"}, {"login_status", 1}, {"infos", QStringLiteral("签名错误")}};
}

QByteArray Wrapped(const QJsonObject& object) {
  return '(' + QJsonDocument(object).toJson(QJsonDocument::Compact) + ')';
}

}  // namespace standin

/*
 * Builds GET queries and turns failure bodies into text, without any state.
 */
#include "shell/request_query.h"

#include <QStringList>
#include <QUrl>

QString BuildQuery(const QVector<QueryItem>& items) {
  QStringList parts;
  for (const QueryItem& item : items) {
    if (item.optional && item.value.isEmpty()) continue;
    // Keys go in as written; a value "1&2" becomes "1%262".
    parts << item.key + '=' + QString::fromLatin1(QUrl::toPercentEncoding(item.value));
  }
  return parts.join('&');
}

QString FailureBodyText(const QByteArray& body) {
  const int nul = body.indexOf('\0');
  return QString::fromUtf8(nul < 0 ? body : body.left(nul));
}

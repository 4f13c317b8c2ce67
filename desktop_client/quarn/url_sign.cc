/*
 * Builds the salted text that requests are signed over, and the MD5 helper to hash it. The rbq
 * functions forward to the login ones, so a change there alters both signatures.
 */
#include "quarn/url_sign.h"

#include <QCryptographicHash>
#include <QStringList>

#include "quarn/client_config.h"

namespace {

QString FormText(const QMap<QString, QString>& form) {
  QStringList parts;
  for (auto it = form.cbegin(); it != form.cend(); ++it) {
    // Skipping "sign" lets a form that already carries one give the same text: {a:1, b:2, sign:x}
    // becomes "a=1&b=2".
    if (it.key() == QLatin1String("sign")) continue;
    parts << it.key() + '=' + it.value();
  }
  return parts.join('&');
}

}  // namespace

QString get_url_login_sign(const QMap<QString, QString>& form) { return FormText(form) + quarn::SignSalt(); }

QString get_url_login_sign(const QString& query) { return query + quarn::SignSalt(); }

// The course service checks the same text as the login service.
QString get_url_rbq_sign(const QMap<QString, QString>& form) { return get_url_login_sign(form); }

QString get_url_rbq_sign(const QString& query) { return get_url_login_sign(query); }

QString md5(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

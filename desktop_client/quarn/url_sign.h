#ifndef QUARN_URL_SIGN_H_
#define QUARN_URL_SIGN_H_

#include <QMap>
#include <QString>

// Texts whose md5 is sent as "sign". A form is written as its fields sorted
// by name ("k=v" joined by "&", any "sign" field left out); a query text is
// taken as sent. The configured salt is appended in both cases.
QString get_url_login_sign(const QMap<QString, QString>& form);
QString get_url_login_sign(const QString& query);
QString get_url_rbq_sign(const QMap<QString, QString>& form);
QString get_url_rbq_sign(const QString& query);

// Lower-case hexadecimal MD5 of the UTF-8 bytes of `text`.
QString md5(const QString& text);

#endif  // QUARN_URL_SIGN_H_

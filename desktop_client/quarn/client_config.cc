/*
 * Resolves client settings from the environment, an ini file or a default, and vets the service
 * addresses among them. ConfiguredBaseUrl looks its key up through ConfigValue and passes what it
 * finds to CheckedBaseUrl, while SignSalt takes the looked-up text as it is.
 */
#include "quarn/client_config.h"

#include <cstdio>
#include <cstdlib>

#include <QHostAddress>
#include <QSettings>
#include <QUrl>

namespace quarn {

namespace {

// The stand-in services use the same default, so a fresh checkout talks to
// them without any configuration.
const char kDefaultSignSalt[] = "vorlin-standin-salt";

}  // namespace

QString ConfigValue(const QString& key, const QString& fallback) {
  const QByteArray env_name = "VORLIN_" + key.toUpper().toLatin1();
  // A variable set to empty text counts as unset, so the ini file is still consulted.
  if (const char* value = std::getenv(env_name.constData()); value && *value)
    return QString::fromUtf8(value);
  if (const char* file = std::getenv("VORLIN_CONFIG"); file && *file) {
    QSettings ini(QString::fromUtf8(file), QSettings::IniFormat);
    const QVariant value = ini.value("client/" + key);
    if (value.isValid() && !value.toString().isEmpty()) return value.toString();
  }
  return fallback;
}

QString CheckedBaseUrl(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment() ||
      !url.userInfo().isEmpty())
    return QString();
  const QString scheme = url.scheme().toLower();
  if (scheme == "http") {
    const QString host = url.host();
    const QHostAddress address(host);
    // No name lookup happens here: a host name other than localhost parses to a null address, so
    // plain http to it is refused.
    const bool loopback =
        host.compare("localhost", Qt::CaseInsensitive) == 0 || (!address.isNull() && address.isLoopback());
    if (!loopback) return QString();
  } else if (scheme != "https") {
    return QString();
  }
  QString result = url.toString(QUrl::FullyEncoded);
  if (!result.endsWith('/')) result += '/';
  return result;
}

QString ConfiguredBaseUrl(const QString& key, const QString& fallback) {
  // The empty fallback marks "not configured", which takes the default without the refusal note.
  const QString configured = ConfigValue(key, QString());
  if (configured.isEmpty()) return fallback;
  const QString checked = CheckedBaseUrl(configured);
  if (checked.isEmpty()) {
    std::fprintf(stderr,
                 "vorlin: setting %s refused (https:// required unless the host is loopback); "
                 "using the default\n",
                 key.toLatin1().constData());
    return fallback;
  }
  return checked;
}

QString SignSalt() { return ConfigValue("sign_salt", QString::fromLatin1(kDefaultSignSalt)); }

}  // namespace quarn

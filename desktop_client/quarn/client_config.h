#ifndef QUARN_CLIENT_CONFIG_H_
#define QUARN_CLIENT_CONFIG_H_

#include <QString>

namespace quarn {

// Reads one configuration value. The environment variable "VORLIN_" plus the
// key in capitals wins; otherwise the key in the ini file named by
// VORLIN_CONFIG (section "client"); otherwise `fallback`. Safe to call during
// static initialisation (no application object needed).
QString ConfigValue(const QString& key, const QString& fallback);

// Checks a service base URL: https:// for any host, plain http:// only for a
// loopback host (127.0.0.0/8, ::1, localhost). Returns the URL ending in "/",
// or an empty text when it is refused.
QString CheckedBaseUrl(const QString& url);

// The configured base URL for `key`, or `fallback` when the configured value
// is refused (a note naming only the key goes to stderr).
QString ConfiguredBaseUrl(const QString& key, const QString& fallback);

// The salt mixed into request signatures. Never logged.
QString SignSalt();

}  // namespace quarn

#endif  // QUARN_CLIENT_CONFIG_H_

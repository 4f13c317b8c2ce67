#ifndef STANDIN_SERVICES_STANDIN_UPGRADE_H_
#define STANDIN_SERVICES_STANDIN_UPGRADE_H_

#include <QByteArray>
#include <QString>

#include "standin_http.h"

namespace standin {

// The upgrade server of a demo run: it offers, to whichever version asks, the
// next one (its last number plus one) as a small archive signed with an
// Ed25519 key made when this object is made, so no publisher key is ever kept
// in a file. The archive goes out slowly, spread over a couple of seconds, so
// that the download's progress can be seen. Runs on the server's thread.
class StandinUpgrade {
 public:
  StandinUpgrade();

  // False when the key or the archive could not be made.
  bool ready() const { return !public_key_.isEmpty() && !signature_.isEmpty(); }
  // The key the client pins (base64 of the 32 raw key bytes).
  QString PublicKeyBase64() const { return QString::fromLatin1(public_key_.toBase64()); }
  const QByteArray& Archive() const { return archive_; }

  // `route` is the path under "/upgrade/": a check ("….php?version=V") or the
  // archive ("archive/…zip").
  HttpResponse Handle(const QByteArray& route, const HttpRequest& request) const;

 private:
  QByteArray public_key_;
  QByteArray archive_;
  QByteArray signature_;
};

}  // namespace standin

#endif  // STANDIN_SERVICES_STANDIN_UPGRADE_H_

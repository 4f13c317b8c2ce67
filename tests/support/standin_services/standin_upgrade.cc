/*
 * Makes a zip, a key pair and a signature once, at construction, then serves them unchanged: a
 * check route names a version, an address and the signature, and the archive route sends the
 * bytes. The private key is dropped when the constructor ends, so the three stored values belong
 * together for the object's life.
 */
#include "standin_upgrade.h"

#include <memory>

#include <openssl/evp.h>
#include <zip.h>

#include <QFile>
#include <QJsonObject>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QVersionNumber>

#include "standin_services.h"

namespace standin {

namespace {

// How long the archive takes to go out.
constexpr int kArchiveSpreadMs = 2500;

const char kNote[] =
    "This archive was offered by the stand-in upgrade server of a demo run.\n"
    "It holds nothing but this note.\n";

// A zip holding the note, made through a file as the zip writer wants.
QByteArray MakeArchive() {
  // The folder and the file in it vanish on return, so the archive is handed back as bytes.
  QTemporaryDir folder;
  if (!folder.isValid()) return QByteArray();
  const QString path = folder.filePath("upgrade.zip");
  zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
  if (!zip) return QByteArray();
  zip_fileinfo info{};
  const bool written =
      zipOpenNewFileInZip64(zip, "UPGRADE-NOTE.txt", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
      zipWriteInFileInZip(zip, kNote, sizeof(kNote) - 1) == ZIP_OK && zipCloseFileInZip(zip) == ZIP_OK;
  // Closing comes first in the condition so that the zip handle is released even after a failed
  // write.
  if (zipClose(zip, nullptr) != ZIP_OK || !written) return QByteArray();
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Key and signature are stored together at the very end, so an early return at any step leaves
// ready() false.
StandinUpgrade::StandinUpgrade() {
  archive_ = MakeArchive();
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                          &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (archive_.isEmpty() || !key || !context) return;
  QByteArray raw(32, '\0');
  size_t raw_size = static_cast<size_t>(raw.size());
  if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &raw_size) != 1 ||
      raw_size != 32)
    return;
  QByteArray signature(64, '\0');
  size_t signature_size = static_cast<size_t>(signature.size());
  // Ed25519 takes no separate digest, hence the null arguments, and signs the whole archive in one
  // call.
  if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &signature_size,
                     reinterpret_cast<const unsigned char*>(archive_.constData()),
                     static_cast<size_t>(archive_.size())) != 1)
    return;
  signature.resize(static_cast<int>(signature_size));
  public_key_ = raw;
  signature_ = signature;
}

HttpResponse StandinUpgrade::Handle(const QByteArray& route, const HttpRequest& request) const {
  HttpResponse response;
  if (route.startsWith("archive/") && route.endsWith(".zip")) {
    response.content_type = "application/zip";
    response.body = archive_;
    // HttpServer divides this by its 25 parts, giving one part every 100 ms.
    response.spread_ms = kArchiveSpreadMs;
    return response;
  }
  if (route.endsWith(".php")) {
    const QVersionNumber asking =
        QVersionNumber::fromString(DecodeForm(request.query).value("version"));
    QVector<int> parts = asking.segments();
    // Without a readable version the count starts from 1.0.0, so 1.0.1 is offered. Otherwise only
    // the last number grows, without carrying: 1.4.9 leads to 1.4.10.
    if (parts.isEmpty()) parts = {1, 0, 0};
    ++parts.last();
    const QString next = QVersionNumber(parts).toString();
    // The address is relative, and any .zip name under "archive/" gets the same bytes, so the
    // version in it does not matter to Handle.
    const QJsonObject release{{"version", next},
                              {"url", QString("archive/vorlin_%1.zip").arg(next)},
                              {"signature", QString::fromLatin1(signature_.toBase64())}};
    response.body = QJsonDocument(release).toJson(QJsonDocument::Compact);
    return response;
  }
  response.status = 404;
  response.content_type = "text/plain";
  response.body = "not found";
  return response;
}

}  // namespace standin

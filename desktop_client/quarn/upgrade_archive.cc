/*
 * Verifies an upgrade archive with OpenSSL and installs it by way of a staging folder.
 * InstallUpgrade reads the archive and the signature beside it, stops unless they match under the
 * configured key, unpacks into staging and copies from there. The install folder is not touched
 * until the whole archive has been unpacked, and staging is removed whether or not the copy
 * succeeded.
 */
#include "quarn/upgrade_archive.h"

#include <memory>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include "quarn/client_config.h"
#include "quarn/log_handler.h"
#include "quarn/uncompress.h"

namespace quarn {

namespace {

constexpr int kEd25519KeySize = 32;

QByteArray ReadFile(const QString& path) {
  // A file that cannot be opened reads as empty; an empty signature is then refused by
  // VerifyUpgradeSignature.
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies every file under `from` to the same place under `to`.
bool CopyTree(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    // With `from` "/s" and `to` "/i", the file "/s/bin/a.dll" goes to "/i/bin/a.dll".
    const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
    if (!QDir().mkpath(QFileInfo(target).path())) return false;
    // QFile::copy never overwrites, so an existing target has to go first.
    if (QFile::exists(target) && !QFile::remove(target)) return false;
    if (!QFile::copy(source, target)) return false;
  }
  return true;
}

}  // namespace

QString UpgradePublicKey() { return ConfigValue("upgrade_public_key", QString()); }

bool VerifyUpgradeSignature(const QByteArray& archive, const QByteArray& signature, const QString& public_key_base64) {
  const QByteArray key = QByteArray::fromBase64(public_key_base64.toLatin1());
  // An unset key decodes to no bytes and fails here, so nothing verifies until a key is
  // configured.
  if (key.size() != kEd25519KeySize || signature.isEmpty()) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                                  key.size()),
      &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 does its own hashing, so the digest argument must be null and the data is passed in a
  // single call.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Only 1 means a match; OpenSSL uses other values, some negative, for a mismatch or an error.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()), signature.size(),
                          reinterpret_cast<const unsigned char*>(archive.constData()), archive.size()) == 1;
}

QString SignaturePath(const QString& archive) { return archive + QStringLiteral(".sig"); }

bool InstallUpgrade(const QString& archive, const QString& install_folder) {
  const QByteArray signature = QByteArray::fromBase64(ReadFile(SignaturePath(archive)));
  if (archive.isEmpty() || !VerifyUpgradeSignature(ReadFile(archive), signature, UpgradePublicKey())) {
    create_log("upgrade: the archive is not signed by the publisher; nothing installed");
    return false;
  }
  QDir staging(archive + QStringLiteral(".staging"));
  // Files left by an interrupted run would otherwise be copied into the install folder along with
  // the new ones.
  staging.removeRecursively();
  const bool installed = QDir().mkpath(staging.path()) && UncompressFolder(archive, staging.path()) &&
                         CopyTree(staging.path(), install_folder);
  staging.removeRecursively();
  if (!installed) create_log("upgrade: the archive could not be unpacked or copied; installation stopped");
  return installed;
}

}  // namespace quarn

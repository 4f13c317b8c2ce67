/*
 * Seals small secrets into files with AES-256-GCM and opens them again. Sealing fetches or creates
 * the key through UserKey, encrypts in Seal and stores the result with WritePrivate; opening reads
 * the existing key and hands the file's bytes to Open. Failures inside the helpers travel up as an
 * empty array, so an empty secret reads back the same as a failed one.
 */
#include "quarn/file_cipher.h"

#include <sys/stat.h>

#include <memory>

#include <QFile>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
// Names the layout, so a file from another format is refused rather than misread.
const QByteArray kMagic = QByteArrayLiteral("VUD1");

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QString KeyPath(const QFile& file) { return file.fileName() + QStringLiteral(".key"); }

bool WritePrivate(const QString& path, const QByteArray& bytes) {
  // The temporary file is created under a 077 umask, so the secret is never
  // readable by others, not even for a moment.
  const mode_t old_mask = ::umask(077);
  // QSaveFile collects the bytes in a temporary file and puts it in place on commit. If an earlier
  // step fails, commit is skipped and whatever was at the path stays as it was.
  QSaveFile out(path);
  bool ok = out.open(QIODevice::WriteOnly);
  ::umask(old_mask);
  ok = ok && out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  ok = ok && out.write(bytes) == bytes.size();
  return ok && out.commit();
}

QByteArray ReadAll(const QString& path) {
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return QByteArray();
  return in.readAll();
}

// The user's key, made on first use.
QByteArray UserKey(const QFile& file, bool create) {
  QByteArray key = ReadAll(KeyPath(file));
  // Only a key of exactly 32 bytes is used. Reading never creates one; sealing replaces a missing
  // or wrongly sized key, after which data sealed under an earlier key no longer opens.
  if (key.size() == kKeySize || !create) return key.size() == kKeySize ? key : QByteArray();
  key.resize(kKeySize);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1) return QByteArray();
  return WritePrivate(KeyPath(file), key) ? key : QByteArray();
}

const unsigned char* Bytes(const QByteArray& bytes) { return reinterpret_cast<const unsigned char*>(bytes.constData()); }
unsigned char* Bytes(QByteArray& bytes) { return reinterpret_cast<unsigned char*>(bytes.data()); }

QByteArray Seal(const QByteArray& key, const QByteArray& data) {
  // A fresh nonce is drawn for each call, since GCM must not use one nonce twice under the same
  // key.
  QByteArray nonce(kNonceSize, '\0');
  if (RAND_bytes(Bytes(nonce), kNonceSize) != 1) return QByteArray();
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  QByteArray sealed(data.size() + kTagSize, '\0');
  // The data update overwrites the length set by the magic's update, so it gives the offset at
  // which the final call continues.
  int length = 0;
  int final_length = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), Bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &length, Bytes(kMagic), kMagic.size()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), Bytes(sealed), &length, Bytes(data), data.size()) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), Bytes(sealed) + length, &final_length) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, Bytes(sealed) + data.size()) != 1)
    return QByteArray();
  // Magic, nonce, ciphertext, tag: 10 bytes of data make a file of 4 + 12 + 10 + 16 = 42 bytes.
  return kMagic + nonce + sealed;
}

QByteArray Open(const QByteArray& key, const QByteArray& file_bytes) {
  const int header = kMagic.size() + kNonceSize;
  // Anything under 4 + 12 + 16 = 32 bytes cannot hold the fixed parts, and the body length below
  // would go negative.
  if (!file_bytes.startsWith(kMagic) || file_bytes.size() < header + kTagSize) return QByteArray();
  const QByteArray nonce = file_bytes.mid(kMagic.size(), kNonceSize);
  const QByteArray body = file_bytes.mid(header, file_bytes.size() - header - kTagSize);
  QByteArray tag = file_bytes.right(kTagSize);
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  QByteArray plain(body.size(), '\0');
  int length = 0;
  int final_length = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), Bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &length, Bytes(kMagic), kMagic.size()) != 1 ||
      EVP_DecryptUpdate(ctx.get(), Bytes(plain), &length, Bytes(body), body.size()) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, Bytes(tag)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), Bytes(plain) + length, &final_length) != 1)
    return QByteArray();
  // The plaintext is released only here, after the final call has accepted the tag over both the
  // magic and the body.
  return plain;
}

}  // namespace

bool file_cipher(const QByteArray& data, QFile* file) {
  if (!file) return false;
  const QByteArray key = UserKey(*file, true);
  if (key.isEmpty()) return false;
  const QByteArray sealed = Seal(key, data);
  return !sealed.isEmpty() && WritePrivate(file->fileName(), sealed);
}

QByteArray data_inv_cipher_file(QFile* file) {
  if (!file) return QByteArray();
  const QByteArray key = UserKey(*file, false);
  if (key.isEmpty()) return QByteArray();
  return Open(key, ReadAll(file->fileName()));
}

bool remove_cipher_file(QFile* file) {
  if (!file) return true;
  return !QFile::exists(file->fileName()) || QFile::remove(file->fileName());
}

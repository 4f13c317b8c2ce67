#ifndef QUARN_UPGRADE_ARCHIVE_H_
#define QUARN_UPGRADE_ARCHIVE_H_

#include <QByteArray>
#include <QString>

// Downloaded upgrades are installed only when signed by the publisher: an
// Ed25519 signature over the archive bytes, checked against the public key
// pinned in the setting "upgrade_public_key" (base64 of the 32 raw key
// bytes). Callable from any thread.
namespace quarn {

QString UpgradePublicKey();

// True when `signature` (raw 64 bytes) signs `archive` under the key.
[[nodiscard]] bool VerifyUpgradeSignature(const QByteArray& archive, const QByteArray& signature,
                                          const QString& public_key_base64);

// The signature file kept beside a downloaded archive (base64 text).
QString SignaturePath(const QString& archive);

// Checks `archive` against its signature file and the pinned key, unpacks it
// into a fresh staging folder beside it and only then copies the staged
// files over `install_folder`. False, with nothing installed, when any step
// fails.
[[nodiscard]] bool InstallUpgrade(const QString& archive, const QString& install_folder);

}  // namespace quarn

#endif  // QUARN_UPGRADE_ARCHIVE_H_

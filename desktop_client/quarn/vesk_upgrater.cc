/*
 * Runs an upgrade check as a chain of network replies: the release record is fetched and compared,
 * the archive downloaded, its signature verified, and both saved before the offer is announced.
 * Each step either starts the next or ends the check through EndWithout. With upgrades off, the
 * closing signal is emitted before CheckUpgrate returns, so listeners must be connected before
 * calling it.
 */
#include "quarn/vesk_upgrater.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <QVersionNumber>

#include "quarn/client_config.h"
#include "quarn/live_http.h"
#include "quarn/log_handler.h"
#include "quarn/upgrade_archive.h"

namespace {

// Qt counts this from the last transferred bytes, so it bounds a silent connection and not the
// length of the whole download.
constexpr int kUpgradeTimeoutMs = 10 * 60 * 1000;
const char kArchiveName[] = "vorlin_upgrade.zip";

QNetworkReply* Get(const QUrl& url) {
  QNetworkRequest request(url);
  request.setTransferTimeout(kUpgradeTimeoutMs);
  return LiveHttp_v2::NetworkManager()->get(request);
}

}  // namespace

VeskUpgrater::VeskUpgrater(const QString& path, const QString& script, QObject* parent)
    : QObject(parent), path_(path), script_(script) {}

void VeskUpgrater::CheckUpgrate() {
  const QString configured = quarn::ConfigValue("upgrade_url", QString());
  // Without a key no download could pass verification, so the server is not even asked.
  if (configured.isEmpty() || quarn::UpgradePublicKey().isEmpty()) {
    EndWithout("upgrade: no upgrade server or publisher key configured, upgrades are off");
    return;
  }
  base_ = quarn::CheckedBaseUrl(configured);
  if (base_.isEmpty()) {
    EndWithout("upgrade: the upgrade server must use https (or be on loopback), upgrades are off");
    return;
  }
  QUrl url(base_ + path_ + "/" + script_);
  url.setQuery(QUrlQuery{{"version", LiveHttpData::GetVersion()}});
  QNetworkReply* reply = Get(url);
  // Passing `this` as context drops the call if the upgrater is destroyed before the reply
  // finishes.
  connect(reply, &QNetworkReply::finished, this, [this, reply] { OnRelease(reply); });
}

void VeskUpgrater::OnRelease(QNetworkReply* reply) {
  // The reply is still emitting its signal here, so it is deleted later from the event loop and
  // stays readable until then.
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError) {
    EndWithout(QString("upgrade: check failed (%1)").arg(static_cast<int>(reply->error())));
    return;
  }
  // Text that is not a JSON object gives an empty one, whose version is null, and the check ends
  // as having nothing newer.
  const QJsonObject release = QJsonDocument::fromJson(reply->readAll()).object();
  const QVersionNumber offered = QVersionNumber::fromString(release.value("version").toString());
  // Versions compare number by number and not as text, so 1.10.0 is newer than 1.9.5.
  if (offered.isNull() || offered <= QVersionNumber::fromString(LiveHttpData::GetVersion())) {
    EndWithout("upgrade: no newer version");
    return;
  }
  // A relative address is completed from `base_`, but an absolute one replaces it, host and all;
  // hence the second check of the address below.
  const QUrl archive = QUrl(base_).resolved(QUrl(release.value("url").toString()));
  if (quarn::CheckedBaseUrl(archive.adjusted(QUrl::RemoveQuery | QUrl::RemoveFilename).toString()).isEmpty()) {
    EndWithout("upgrade: the archive address is neither https nor loopback; not downloaded");
    return;
  }
  const QByteArray signature = QByteArray::fromBase64(release.value("signature").toString().toLatin1());
  QNetworkReply* download = Get(archive);
  connect(download, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
    // The total is -1 when the server gives no length; no progress is reported then. 50 bytes of
    // 200 give 25.0.
    if (total > 0) emit UpgratDownloadProgressSignal(100.0 * static_cast<double>(received) / static_cast<double>(total));
  });
  // The version as the client reads it (digits and dots only), not the
  // server's text: the offer shows it.
  const QString version = offered.toString();
  connect(download, &QNetworkReply::finished, this,
          [this, download, signature, version] { OnArchive(download, signature, version); });
}

void VeskUpgrater::OnArchive(QNetworkReply* reply, const QByteArray& signature, const QString& version) {
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError) {
    EndWithout(QString("upgrade: download failed (%1)").arg(static_cast<int>(reply->error())));
    return;
  }
  const QByteArray archive = reply->readAll();
  // This covers the bytes in memory; InstallUpgrade checks again from disk, which is why the
  // signature is saved as well.
  if (!quarn::VerifyUpgradeSignature(archive, signature, quarn::UpgradePublicKey())) {
    EndWithout("upgrade: the downloaded archive is not signed by the publisher; discarded");
    return;
  }
  Keep(archive, signature, version);
}

void VeskUpgrater::Keep(const QByteArray& archive, const QByteArray& signature, const QString& version) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/upgrade";
  const QString path = QDir(folder).filePath(kArchiveName);
  QSaveFile file(path);
  QSaveFile signature_file(quarn::SignaturePath(path));
  // The order matters: the folder must exist before a file opens in it. QSaveFile replaces its
  // target only on commit, so a failed write leaves the earlier file as it was.
  const bool saved = QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(archive) == archive.size() &&
                     file.commit() && signature_file.open(QIODevice::WriteOnly) &&
                     signature_file.write(signature.toBase64()) > 0 && signature_file.commit();
  if (!saved) {
    EndWithout("upgrade: the archive could not be saved");
    return;
  }
  // Set before the signal, so that a slot can already read the path.
  download_file = path;
  emit NewVersionFileAvailableSignal(version);
  emit CheckFinishedSignal(true);
}

void VeskUpgrater::EndWithout(const QString& why) {
  create_log(why);
  emit CheckFinishedSignal(false);
}

#ifndef QUARN_VESK_UPGRATER_H_
#define QUARN_VESK_UPGRATER_H_

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkReply;

// Looks for a newer client and downloads it. Off unless both an upgrade
// server ("upgrade_url", https or loopback) and the publisher's public key
// ("upgrade_public_key") are configured. The server answers
// <upgrade_url><path>/<script>?version=<current> with {"version", "url",
// "signature"}; a newer version is downloaded, and offered only when its
// signature checks out. GUI thread only.
class VeskUpgrater : public QObject {
  Q_OBJECT

 public:
  VeskUpgrater(const QString& path, const QString& script, QObject* parent);

  // Path of the downloaded archive, once NewVersionFileAvailableSignal came.
  QString download_file;

 public slots:
  void CheckUpgrate();

 signals:
  void UpgratDownloadProgressSignal(double percent);
  // The archive of `version` (digits and dots) is downloaded and signed.
  void NewVersionFileAvailableSignal(const QString& version);
  // Once per CheckUpgrate, when it has ended whatever the outcome (off,
  // nothing newer, a failed or refused download, or an offer, which comes
  // first): whoever waits on a check stops waiting at once.
  void CheckFinishedSignal(bool offered);

 private:
  // Logs why the check ends without an offer and says it ended.
  void EndWithout(const QString& why);
  void OnRelease(QNetworkReply* reply);
  void OnArchive(QNetworkReply* reply, const QByteArray& signature, const QString& version);
  void Keep(const QByteArray& archive, const QByteArray& signature, const QString& version);

  QString path_;
  QString script_;
  QString base_;
};

#endif  // QUARN_VESK_UPGRATER_H_

#ifndef QUARN_VESK_UPGRATER_H_
#define QUARN_VESK_UPGRATER_H_

#include <QObject>
#include <QString>

// Looks for a newer client and downloads it. Off unless an upgrade server is
// configured ("upgrade_url"). GUI thread only.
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
  void NewVersionFileAvailableSignal();

 private:
  QString path_;
  QString script_;
};

#endif  // QUARN_VESK_UPGRATER_H_

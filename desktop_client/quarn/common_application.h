#ifndef QUARN_COMMON_APPLICATION_H_
#define QUARN_COMMON_APPLICATION_H_

#include <QApplication>
#include <QSettings>
#include <QString>

class LiveIM;

// The application base of the client: folders, settings and the fields of the
// logged-in user. GUI thread only.
class CommonApplication : public QApplication {
  Q_OBJECT

 public:
  CommonApplication(int& argc, char** argv, const QString& short_name);
  ~CommonApplication() override;

  QString version;
  QString display_name;
  QString data_folder;   // no trailing "/"
  QString cache_folder;  // ends in "/"
  QString accid;
  QString token;
  QString uid;
  QString nickname;
  QString phone;
  QString head_portrait;
  QString head_number;
  QSettings* settings = nullptr;
  int style = 0;
  bool hardware_render = false;
  LiveIM* im_handler = nullptr;
};

#endif  // QUARN_COMMON_APPLICATION_H_

#ifndef SHELL_VESK_LOGIN_WIDGET_H_
#define SHELL_VESK_LOGIN_WIDGET_H_

#include <QByteArray>

#include "quarn/style_widget.h"

class QLineEdit;
class StyleButton;

// The login page shown while nobody is logged in: account and password login
// for now; registration, password reset and partner binding join it later.
// GUI thread only.
class VeskLoginWidget : public StyleWidget {
  Q_OBJECT

 public:
  explicit VeskLoginWidget(QWidget* parent);

  // Fills the fields and logs in, as a click on the login button would.
  void Login(const QString& username, const QString& password);

 signals:
  void LoginFinishedSignal();
  void ShowToastSignal(const QString& text, int alert_type = 0);

 private slots:
  void OnBtnLoginClicked();
  void OnLogined(bool ok, const QByteArray& body);
  void UpdateLoginButton();

 private:
  QLineEdit* account_;
  QLineEdit* password_;
  StyleButton* login_button_;
};

#endif  // SHELL_VESK_LOGIN_WIDGET_H_

#ifndef SHELL_VESK_APP_SETTING_WIDGET_H_
#define SHELL_VESK_APP_SETTING_WIDGET_H_

#include "quarn/style_widget.h"

class QLabel;

// The settings page. For now it shows the basic information of the user; the
// editing, the legal documents and the upgrade line come later.
// GUI thread only.
class VeskAppSettingWidget : public StyleWidget {
  Q_OBJECT

 public:
  explicit VeskAppSettingWidget(QWidget* parent);

 public slots:
  void ShowHomeWidget();
  void ShowUserInfo();
  void HttpModifyPwd(const QString& username, const QString& old_password, const QString& new_password);
  void HttpModifyPortrait(const QString& head_portrait);
  void OnModifyNicknameClicked(bool editing);

 signals:
  void ShowToastSignal(const QString& text, int alert_type = 0);
  void ShowToastPwdSignal(bool success, const QString& text, int alert_type = 0);
  void ShowToastNicknameSignal(bool success, const QString& text, int alert_type = 0);
  void ModifyPwdSignal();
  void ModifyPortraitSignal();
  void UpdatePortraitSignal();
  void UpdateNicknameSignal();

 private:
  QLabel* nickname_;
  QLabel* phone_;
};

#endif  // SHELL_VESK_APP_SETTING_WIDGET_H_

#ifndef SHELL_VESK_APP_SETTING_WIDGET_H_
#define SHELL_VESK_APP_SETTING_WIDGET_H_

#include <functional>

#include <QButtonGroup>

#include "quarn/style_widget.h"
#include "shell/appearance.h"

class ColorHDottedLine;
class ImageCheckButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class RoundImageLabel;
class StyleButton;
class TextLabel;
class VeskTextWebWidget;

// The settings page: the user's portrait, nickname (edited in place) and
// phone, the password and portrait requests, customer service, feedback,
// version, the three agreement pages and the progress of a downloaded
// upgrade. Results go to the main window through the signals.
// GUI thread only.
class VeskAppSettingWidget : public StyleWidget {
  Q_OBJECT

 public:
  explicit VeskAppSettingWidget(QWidget* parent);
  ~VeskAppSettingWidget() override;

  // For the page's owner and tests.
  QButtonGroup* SectionGroup() { return &section_group_; }
  QScrollArea* ScrollArea() const { return scroll_area_; }
  QWidget* Section(int id) const { return sections_[qBound(1, id, 4) - 1]; }
  QWidget* HomeView() const { return home_view_; }
  QWidget* TextView() const { return text_view_; }
  VeskTextWebWidget* TextPage(int index) const { return text_pages_[index]; }
  QLabel* NicknameLabel() const { return nickname_label_; }
  QLineEdit* NicknameEditor() const { return nickname_editor_; }
  ImageCheckButton* NicknameEditIcon() const { return nickname_icon_; }
  QLabel* PhoneLabel() const { return phone_label_; }
  QLabel* VersionLabel() const { return version_label_; }
  QLabel* AgreementsLabel() const { return agreements_label_; }
  QLabel* UpdateLabel() const { return update_label_; }
  RoundImageLabel* Portrait() const { return portrait_; }

 public slots:
  void ShowHomeWidget();
  void ShowUserInfo();
  void HttpModifyPwd(const QString& username, const QString& old_password, const QString& new_password);
  void HttpModifyPortrait(const QString& head_portrait);
  void HttpModifyNickname(const QString& nickname);
  void OnModifyNicknameClicked(bool checked);
  void OnGroupSystemSettingClicked(int id);
  void OnBtnFeedbacklicked(const QString& link);
  void OnBtnUA_PPClicked(const QString& link);
  void OnBackHomeClicked();
  void OnUpgratDownloadProgress(double progress);
  void OnNewVersionFileAvailable(const QString& version);

 signals:
  void ShowToastSignal(const QString& text, int alert_type = 0);
  void ShowToastPwdSignal(bool success, const QString& text, int alert_type = 0);
  void ShowToastNicknameSignal(bool success, const QString& text, int alert_type = 0);
  void ModifyPwdSignal();
  void ModifyPortraitSignal();
  void UpdatePortraitSignal();
  void UpdateNicknameSignal();

 private slots:
  void OnUpdateLinkActivated(const QString& link);

 private:
  QWidget* BuildHomeView();
  QWidget* BuildBasicSection(QWidget* parent);
  QWidget* BuildContactSection(QWidget* parent);
  QWidget* BuildFeedbackSection(QWidget* parent);
  QWidget* BuildAboutSection(QWidget* parent);
  QWidget* BuildTextView();
  ColorHDottedLine* DottedRule(QWidget* parent);
  TextLabel* Title(const QString& text, QWidget* parent);
  TextLabel* Caption(const QString& text, QWidget* parent);
  TextLabel* Value(const QString& text, QWidget* parent);
  TextLabel* Text(const QString& text, QWidget* parent, int pixel_size, appearance::Role color, bool bold);
  // Registers what a part does when the appearance changes (true: dark) and
  // does it for the current appearance.
  void FollowAppearance(std::function<void(bool)> apply);
  // The same for a colour set in code (given hex digits of the appearance shown).
  void FollowColor(appearance::Role role, std::function<void(const QString&)> set_color);

  QButtonGroup section_group_;
  QScrollArea* scroll_area_ = nullptr;
  QWidget* sections_[4] = {};
  QWidget* home_view_ = nullptr;
  QWidget* text_view_ = nullptr;
  VeskTextWebWidget* text_pages_[3] = {};
  RoundImageLabel* portrait_ = nullptr;
  QLabel* nickname_label_ = nullptr;
  QLineEdit* nickname_editor_ = nullptr;
  ImageCheckButton* nickname_icon_ = nullptr;
  QLabel* phone_label_ = nullptr;
  QLabel* version_label_ = nullptr;
  QLabel* agreements_label_ = nullptr;
  QLabel* update_label_ = nullptr;
};

#endif  // SHELL_VESK_APP_SETTING_WIDGET_H_

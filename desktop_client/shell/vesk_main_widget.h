/*
 * Ties the pages, the messaging handler and the room window together through slots that receive
 * their signals. After login two independent flows run through these slots: messaging results,
 * which update the chat label, and the life of a room, from OnRoomSelected through
 * OnRoomEnterResult to TakeBackWindow. The getters hand out pointers that the window keeps, so
 * callers must not delete them.
 */
#ifndef SHELL_VESK_MAIN_WIDGET_H_
#define SHELL_VESK_MAIN_WIDGET_H_

#include <QButtonGroup>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include "quarn/live_base_widget.h"
#include "quarn/live_im.h"

// The class holds these types only by pointer, so naming them is enough. QButtonGroup is a member
// by value and needs its header.
class CheckBox;
class LiveBaseRoomWidget;
class LiveLoadingWidget_v2;
class LiveMessageWidget_v2;
class LiveModifyPasswordPopup;
class LiveModifyPortraitPopup;
class LivePopupManager;
class LiveServiceGroupPopup;
class QLabel;
class QStackedLayout;
class RoundImageLabel;
class StyleButton;
class VeskAppSettingWidget;
class VeskEnterRoomPopup;
class VeskLoginWidget;
class VeskStudyWidget;
class VeskTextWebWidget;

// The client's one top-level window: the login page, then the navigation
// column with the study, settings and help pages; owner of every popup, toast,
// loading overlay and message box the pages ask for. GUI thread only.
class VeskMainWidget : public LiveBaseWidget {
  Q_OBJECT

 public:
  explicit VeskMainWidget(QWidget* parent = nullptr);
  ~VeskMainWidget() override;

  void ShowMessageInfo(const QString& text);
  // Returns the user's answer; callers go ahead only on true.
  bool ShowMessageQuestion(const QString& text);

  // For the pages' owners and tests.
  VeskLoginWidget* LoginPage() const { return login_page_; }
  VeskStudyWidget* StudyPage() const { return study_page_; }
  VeskAppSettingWidget* SettingPage() const { return setting_page_; }
  QWidget* HelpPage() const { return help_page_; }
  QWidget* MainPage() const { return main_page_; }
  // Index 0 is the login page, 1 the main page.
  QStackedLayout* OuterStack() const { return outer_stack_; }
  // Index 0 is the study page, 1 the setting page, 2 the help page.
  QStackedLayout* InnerStack() const { return inner_stack_; }
  QButtonGroup* NavigationGroup() { return &nav_group_; }
  LiveLoadingWidget_v2* LoadingOverlay() const { return loading_; }
  LiveMessageWidget_v2* MessageBox() const { return message_box_; }
  LiveModifyPasswordPopup* PasswordPopup() const { return password_popup_; }
  QWidget* NavigationColumn() const { return nav_column_; }
  QLabel* QrImage() const { return qr_image_; }
  CheckBox* SmallAppCheckBox() const { return small_app_box_; }
  CheckBox* StyleCheckBox() const { return style_box_; }
  QWidget* ChatButton() const { return chat_button_; }
  QLabel* ChatLabel() const { return chat_label_; }
  VeskEnterRoomPopup* EnterRoomPopup() const { return enter_room_popup_; }
  // Defined in the .cc file because reading the QPointer needs the complete room type, which is
  // only named here.
  LiveBaseRoomWidget* Room() const;
  // True from the moment a room is chosen, so also while it is still being entered and this window
  // is visible.
  bool IsEnteringOrInRoom() const { return one_room_; }
  // The chat label has counted everything the messaging login's sync
  // brought (from the end of the first sync on).
  bool UnreadCountedAfterSync() const { return unread_after_sync_; }

  // Fetches the messaging credentials and signs the messaging handler in.
  void GetIMInfo();

 public slots:
  void OnLoginFinished();
  void LoginAgain();
  void OnShowServiceClicked(QStringList& qqGroup);
  void OnDelCourseClicked(const QString& c_id);
  void ShowLoading(const QString& text);
  void HideLoading();
  // Ends the application when success is true.
  void ShowPwdToast(bool success, const QString& text, int alert_type);
  void ShowNicknameToast(bool success, const QString& text, int alert_type);
  void OnModifyPwdClicked();
  void OnModifyPortraitClicked();
  void ShowUserInfo();
  void OnNewVersionFileAvailable(const QString& version);
  void OnBtnStyleClicked(bool checked);
  void OnBtnStyleToggled(bool checked);
  void OnBtnP2PClicked();
  void OnRoomSelected(const QString& room_id, const QMap<QString, QString>& map, const QString& lesson_id,
                      bool interact);
  // The prompt is used only with code 1, the text only with codes other than 0 and 1.
  void OnRoomEnterResult(int code, const QString& prompt, const QString& text);
  void OnRoomClosed();
  void OnRoomKicked(const QString& reason);
  void OnEnterCourseDetails(const QString& cid, const QString& lesson_id);
  void OnRoomP2PChat(const QString& a, const QString& b);
  void OnYubKickedOut(const QString& reason);
  void OnYubLoginResult(bool ok, const QString& text);
  void OnYubReLogin(bool ok, const QString& text);
  void OnYubDisconnect();
  void OnYubRecentSessionsResult(int count, const QList<LiveIMSessionData>& sessions);
  void OnYubSynced();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

 private:
  void OnNavigation(int id);
  QWidget* BuildNavigationColumn();
  void OnIMInfo(bool ok, const QByteArray& body);
  void ShowIMFailure(const QString& log_line);
  void TakeBackWindow();

  // closeEvent() reads the current page of this stack to tell whether a login has taken place.
  QStackedLayout* outer_stack_ = nullptr;
  QStackedLayout* inner_stack_ = nullptr;
  QWidget* main_page_ = nullptr;
  QWidget* nav_column_ = nullptr;
  QLabel* logo_ = nullptr;
  QLabel* title_ = nullptr;
  RoundImageLabel* portrait_ = nullptr;
  QLabel* user_name_ = nullptr;
  QWidget* chat_button_ = nullptr;
  QLabel* chat_label_ = nullptr;
  // Set by OnYubSynced and not cleared again, so it also stays true after a disconnect.
  bool unread_after_sync_ = false;
  // The group does not own its buttons; they belong to the navigation column.
  QButtonGroup nav_group_;
  CheckBox* style_box_ = nullptr;
  CheckBox* small_app_box_ = nullptr;
  QLabel* qr_image_ = nullptr;
  VeskLoginWidget* login_page_ = nullptr;
  VeskStudyWidget* study_page_ = nullptr;
  VeskAppSettingWidget* setting_page_ = nullptr;
  QWidget* help_page_ = nullptr;
  LivePopupManager* popups_ = nullptr;
  VeskEnterRoomPopup* enter_room_popup_ = nullptr;
  LiveServiceGroupPopup* service_group_popup_ = nullptr;
  LiveModifyPasswordPopup* password_popup_ = nullptr;
  LiveModifyPortraitPopup* portrait_popup_ = nullptr;
  LiveLoadingWidget_v2* loading_ = nullptr;
  LiveMessageWidget_v2* message_box_ = nullptr;
  // The room has no parent and can disappear by itself; the QPointer then turns null. Code that
  // waits for the user has to test it again afterwards.
  QPointer<LiveBaseRoomWidget> room_;
  // Needed beside room_, which is null while a room is being created and already null again when
  // its destroyed() signal arrives. TakeBackWindow could not tell from room_ alone that there is
  // something to release.
  bool one_room_ = false;
  // Has a meaning only while a room keeps this window hidden.
  bool was_maximized_ = false;
};

#endif  // SHELL_VESK_MAIN_WIDGET_H_

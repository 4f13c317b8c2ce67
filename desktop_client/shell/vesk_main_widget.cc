/*
 * Carries a session from the login page to quitting, with the window acting as the hub between
 * pages that do not call one another. Signals from the pages come here and turn into popups,
 * toasts, the loading overlay or calls back into a page. OnLoginFinished switches to the main page
 * and then starts the messaging login, whose later results show up only in the chat label and
 * message boxes. Choosing a room opens a separate window; one_room_ and room_ admit one at a time,
 * and TakeBackWindow releases them and brings this window back.
 */
#include "shell/vesk_main_widget.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "quarn/desktop_env.h"
#include "quarn/live_base_room_widget.h"
#include "quarn/live_http.h"
#include "quarn/live_im.h"
#include "quarn/live_loading_widget.h"
#include "quarn/live_message_widget.h"
#include "quarn/live_p2p_chat_widget.h"
#include "quarn/live_popups.h"
#include "quarn/log_handler.h"
#include "quarn/round_image_label.h"
#include "quarn/style_controls.h"
#include "quarn/style_widget.h"
#include "quarn/url_sign.h"
#include "quarn/vesk_upgrater.h"
#include "shell/application.h"
#include "shell/client_constants.h"
#include "shell/login_service_call.h"
#include "shell/login_service_request.h"
#include "shell/remembered_user.h"
#include "shell/request_query.h"
#include "shell/user_portrait.h"
#include "shell/vesk_app_setting_widget.h"
#include "shell/vesk_login_widget.h"
#include "study/vesk_study_widget.h"
#include "shell/vesk_text_web_widget.h"

namespace {

// These values are the button ids in nav_group_, and the first two are also handed to the study
// page by SetInterfaceName. My Courses has to stay 0, because OnLoginFinished passes a literal 0
// for it.
constexpr int kNavMyCourses = 0;
constexpr int kNavStudentsExclusive = 1;
constexpr int kNavSetting = 2;
constexpr int kNavFaq = 3;
// The QR image's lower edge sits this far above the column's bottom.
constexpr int kQrBottomGap = 36;
// The chat label shows counts up to this; more reads "99+".
constexpr int kMaxShownUnread = 99;
// Room kinds of the room window.
constexpr int kLiveRoom = 0;
constexpr int kInteractiveRoom = 2;

}  // namespace

// Builds pages first, then the navigation column and stacks, then the popups, and connects signals
// last, when every sender and receiver exists.
VeskMainWidget::VeskMainWidget(QWidget* parent) : LiveBaseWidget(parent) {
  login_page_ = new VeskLoginWidget(this);
  study_page_ = new VeskStudyWidget(this);
  setting_page_ = new VeskAppSettingWidget(this);

  // Help page: the questions document without a header.
  auto* help = new StyleWidget("WhiteWidget", this);
  auto* help_layout = new QVBoxLayout(help);
  help_layout->setContentsMargins(40, 20, 40, 0);
  help_layout->setSpacing(0);
  help_layout->addWidget(new VeskTextWebWidget(QString(), QUrl("qrc:/html/faq.html"), help));
  help_page_ = help;

  // main_page_ must exist before BuildNavigationColumn(), which uses it as the column's parent.
  main_page_ = new QWidget(this);
  auto* main_row = new QHBoxLayout(main_page_);
  main_row->setContentsMargins(0, 0, 0, 0);
  main_row->setSpacing(0);
  main_row->addWidget(BuildNavigationColumn());
  // OnNavigation picks pages by index, so the order of these calls is fixed: study 0, setting 1,
  // help 2.
  inner_stack_ = new QStackedLayout;
  inner_stack_->addWidget(study_page_);
  inner_stack_->addWidget(setting_page_);
  inner_stack_->addWidget(help_page_);
  inner_stack_->setCurrentIndex(0);
  main_row->addLayout(inner_stack_);

  // Here index 0 is the login page and index 1 the main page, the one OnLoginFinished switches to.
  outer_stack_ = new QStackedLayout;
  outer_stack_->addWidget(login_page_);
  outer_stack_->addWidget(main_page_);
  outer_stack_->setCurrentIndex(0);
  auto* content_layout = new QVBoxLayout(GetContentWidget());
  content_layout->setContentsMargins(0, 0, 0, 0);
  content_layout->setSpacing(0);
  content_layout->addLayout(outer_stack_, 1);

  popups_ = new LivePopupManager(this);
  enter_room_popup_ = new VeskEnterRoomPopup(popups_);
  service_group_popup_ = new LiveServiceGroupPopup(popups_);
  password_popup_ = new LiveModifyPasswordPopup(popups_);
  portrait_popup_ = new LiveModifyPortraitPopup(popups_);
  loading_ = new LiveLoadingWidget_v2(popups_);
  message_box_ = new LiveMessageWidget_v2(popups_);

  setMinimumSize(get_suitable_size(QSize(1326, 728)));
  setWindowTitle(App ? App->display_name : QString());

  // idClicked reports user clicks only; checking a navigation button from code does not change the
  // page.
  connect(&nav_group_, &QButtonGroup::idClicked, this, &VeskMainWidget::OnNavigation);
  // Two signals with separate jobs: clicked applies the style when the user acts, while toggled
  // only renames the box and also fires when code changes the check mark.
  connect(style_box_, &CheckBox::clicked, this, &VeskMainWidget::OnBtnStyleClicked);
  connect(style_box_, &CheckBox::toggled, this, &VeskMainWidget::OnBtnStyleToggled);
  connect(login_page_, &VeskLoginWidget::LoginFinishedSignal, this, &VeskMainWidget::OnLoginFinished);
  connect(login_page_, &VeskLoginWidget::ShowToastSignal, this, &LiveBaseWidget::ShowToast);
  connect(study_page_, &VeskStudyWidget::LoginAgainSignal, this, &VeskMainWidget::LoginAgain);
  connect(study_page_, &VeskStudyWidget::SelectLiveSignal, this, &VeskMainWidget::OnRoomSelected);
  connect(study_page_, &VeskStudyWidget::ShowToastSignal, this, &LiveBaseWidget::ShowToast);
  connect(study_page_, &VeskStudyWidget::ShowServiceGroupSignal, this, &VeskMainWidget::OnShowServiceClicked);
  connect(study_page_, &VeskStudyWidget::DeleteCourseSignal, this, &VeskMainWidget::OnDelCourseClicked);
  connect(study_page_, &VeskStudyWidget::ShowLoadingSignal, this, &VeskMainWidget::ShowLoading);
  connect(study_page_, &VeskStudyWidget::HideLoadingSignal, this, &VeskMainWidget::HideLoading);
  connect(setting_page_, &VeskAppSettingWidget::ShowToastSignal, this, &LiveBaseWidget::ShowToast);
  connect(setting_page_, &VeskAppSettingWidget::ShowToastPwdSignal, this, &VeskMainWidget::ShowPwdToast);
  connect(setting_page_, &VeskAppSettingWidget::ShowToastNicknameSignal, this, &VeskMainWidget::ShowNicknameToast);
  connect(setting_page_, &VeskAppSettingWidget::ModifyPwdSignal, this, &VeskMainWidget::OnModifyPwdClicked);
  connect(setting_page_, &VeskAppSettingWidget::ModifyPortraitSignal, this, &VeskMainWidget::OnModifyPortraitClicked);
  connect(setting_page_, &VeskAppSettingWidget::UpdatePortraitSignal, this, &VeskMainWidget::ShowUserInfo);
  connect(setting_page_, &VeskAppSettingWidget::UpdateNicknameSignal, this, &VeskMainWidget::ShowUserInfo);
  // A submitted popup goes straight to the setting page. For the password, the result comes back
  // through ShowToastPwdSignal to ShowPwdToast, which decides whether the popup closes.
  connect(password_popup_, &LiveModifyPasswordPopup::SubmitPwdSignal, setting_page_,
          &VeskAppSettingWidget::HttpModifyPwd);
  connect(portrait_popup_, &LiveModifyPortraitPopup::SubmitPortraitSignal, setting_page_,
          &VeskAppSettingWidget::HttpModifyPortrait);
  if (App && App->upgrader)
    connect(App->upgrader, &VeskUpgrater::NewVersionFileAvailableSignal, this,
            &VeskMainWidget::OnNewVersionFileAvailable);
}

// room_ is a QPointer, so a room that has already been destroyed elsewhere reads as null here and
// is not deleted twice.
VeskMainWidget::~VeskMainWidget() {
  // The room window has no parent; it goes with the window that opened it,
  // without calling back into a window being torn down.
  if (room_) {
    // Deleting the room emits destroyed(), which is connected to TakeBackWindow; that slot could
    // show this window again in the middle of its own destruction.
    room_->disconnect(this);
    delete room_;
  }
}

// Creates the column under main_page_ and fills the members that the constructor connects
// afterwards, style_box_ and nav_group_ among them. The small-app box and the chat button also get
// this window as event filter, so their mouse handling is in eventFilter().
QWidget* VeskMainWidget::BuildNavigationColumn() {
  nav_column_ = new StyleWidget("NavWidget", main_page_);
  nav_column_->setFixedWidth(200);

  logo_ = new QLabel(nav_column_);
  logo_->setObjectName("logo");
  logo_->setFixedSize(38, 30);
  title_ = new QLabel(tr("class") + " V" + (App ? App->version : QString()), nav_column_);
  title_->setObjectName("LableTitle");
  auto* title_row = new QHBoxLayout;
  title_row->setContentsMargins(0, 0, 0, 0);
  title_row->setSpacing(6);
  title_row->addStretch();
  title_row->addWidget(logo_);
  title_row->addWidget(title_);
  title_row->addStretch();

  portrait_ = new RoundImageLabel(nav_column_);
  portrait_->setFixedSize(75, 75);
  portrait_->SetPicture(QPixmap(":/default_portrait.png"));
  user_name_ = new QLabel(App ? App->nickname : QString(), nav_column_);
  user_name_->setObjectName("LabelUserName");

  chat_button_ = new QWidget(nav_column_);
  chat_button_->setObjectName("p2pChatButton");
  // Lets a plain QWidget paint the background that a style sheet gives it.
  chat_button_->setAttribute(Qt::WA_StyledBackground);
  chat_button_->setFixedHeight(30);
  // Stays disabled until OnYubRecentSessionsResult brings the first session report.
  chat_button_->setEnabled(false);
  // A plain QWidget has no clicked signal, so eventFilter() watches for the mouse release instead.
  chat_button_->installEventFilter(this);
  auto* chat_icon = new QLabel(chat_button_);
  chat_icon->setFixedSize(18, 18);
  chat_icon->setPixmap(QPixmap(":/default/icon_liaotian.png"));
  chat_label_ = new QLabel(tr("logining"), chat_button_);
  chat_label_->setObjectName("p2pChatLabel");
  auto* chat_row = new QHBoxLayout(chat_button_);
  chat_row->setContentsMargins(10, 0, 10, 0);
  chat_row->setSpacing(2);
  chat_row->addWidget(chat_icon);
  chat_row->addWidget(chat_label_);

  // Makes a button and registers it under the id that OnNavigation will receive; a new entry needs
  // a new id and a case there.
  auto nav_button = [this](const QString& text, const char* name, int id) {
    auto* button = new StyleButton(text, nav_column_);
    button->setObjectName(name);
    button->setFixedSize(160, 42);
    button->setCheckable(true);
    nav_group_.addButton(button, id);
    return button;
  };
  nav_group_.setExclusive(true);
  StyleButton* my_courses = nav_button(tr("My Courses"), "btnMyCourses", kNavMyCourses);
  StyleButton* exclusive = nav_button(tr("Students Exclusive"), "btnStudentsExclusive", kNavStudentsExclusive);
  StyleButton* setting = nav_button(tr("App Setting"), "btnSetting", kNavSetting);
  StyleButton* faq = nav_button(tr("FAQ"), "btnSetting", kNavFaq);
  my_courses->setChecked(true);

  style_box_ = new CheckBox(tr("dark mode"), nav_column_);
  style_box_->setObjectName("StyleCheckeBox");
  style_box_->setFixedHeight(20);
  // Set before the constructor connects the box, so restoring the saved style does not run the
  // style slots.
  style_box_->setChecked(App && App->style == 1);
  style_box_->hide();
  small_app_box_ = new CheckBox(tr("small app"), nav_column_);
  // eventFilter() recognises the box by this exact name, so changing it here alone would stop the
  // QR image from appearing.
  small_app_box_->setObjectName("SmallAppCheckeBox");
  small_app_box_->setFixedHeight(20);
  small_app_box_->installEventFilter(this);
  auto* box_row = new QHBoxLayout;
  box_row->setContentsMargins(14, 0, 0, 12);
  box_row->setSpacing(12);
  box_row->addWidget(style_box_);
  box_row->addWidget(small_app_box_, 0, Qt::AlignHCenter);

  // The image is in no layout. It floats over the column, and eventFilter() places it each time it
  // is shown.
  qr_image_ = new QLabel(nav_column_);
  qr_image_->setObjectName("smallAppQRImage");
  qr_image_->setFixedSize(130, 130);
  qr_image_->hide();

  auto* column = new QVBoxLayout(nav_column_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addSpacing(28);
  column->addLayout(title_row);
  column->addSpacing(30);
  column->addWidget(portrait_, 0, Qt::AlignHCenter);
  column->addSpacing(10);
  column->addWidget(user_name_, 0, Qt::AlignHCenter);
  column->addSpacing(10);
  column->addWidget(chat_button_, 0, Qt::AlignHCenter);
  column->addSpacing(15);
  column->addWidget(my_courses, 0, Qt::AlignHCenter);
  column->addSpacing(10);
  column->addWidget(exclusive, 0, Qt::AlignHCenter);
  column->addSpacing(10);
  // The order on screen is independent of the ids: FAQ, id 3, stands above the settings button, id
  // 2.
  column->addWidget(faq, 0, Qt::AlignHCenter);
  column->addSpacing(10);
  column->addWidget(setting, 0, Qt::AlignHCenter);
  column->addStretch();
  column->addLayout(box_row);
  return nav_column_;
}

// Ids 0 and 1 share the study page, which learns through SetInterfaceName which of the two is
// wanted before OnShowCourseHome is called. An unknown id changes nothing.
void VeskMainWidget::OnNavigation(int id) {
  switch (id) {
    case kNavMyCourses:
    case kNavStudentsExclusive:
      study_page_->SetInterfaceName(id);
      study_page_->OnShowCourseHome();
      inner_stack_->setCurrentIndex(0);
      break;
    case kNavSetting:
      setting_page_->ShowHomeWidget();
      inner_stack_->setCurrentIndex(1);
      break;
    case kNavFaq:
      inner_stack_->setCurrentIndex(2);
      break;
    default:
      break;
  }
}

// Opens the main page on My Courses, whose button has been checked since the column was built. The
// study page is set up by hand here because no navigation click takes place.
void VeskMainWidget::OnLoginFinished() {
  // A later login needs a restart, so the maximise button has no use on the
  // main page of a session; it is the frame element hidden here.
  GetMaxButton()->hide();
  outer_stack_->setCurrentIndex(1);
  study_page_->SetInterfaceName(0);
  study_page_->OnShowCourseHome();
  ShowUserInfo();
  GetIMInfo();
}

void VeskMainWidget::GetIMInfo() {
  // The session id is percent-encoded like every other spliced value, so a
  // session id can never add keys of its own to the signed query.
  const QString query = BuildQuery({{"php_new_123sid", LiveHttpData::GetSID()},
                                    {"php_new_vs", "2"},
                                    {"type", kClientType}});
  // SignedQuery takes the finished query, so a new parameter belongs in the list above and not at
  // the end of the signed text.
  login_service::GetUrl(this, login_service::Url("app_user/get_im_info/?" + login_service::SignedQuery(query)),
                        [this](bool ok, const QByteArray& body) { OnIMInfo(ok, body); });
}

// Turns the credentials reply into a messaging login in fixed steps: store the account, initialise
// the handler, connect its signals, prepare the chat window, log in. Any step that fails ends in
// ShowIMFailure and returns, and the rest of the window keeps working without messaging.
void VeskMainWidget::OnIMInfo(bool ok, const QByteArray& body) {
  const login_service::Reply reply =
      login_service::ReadReply(login_service::Envelope::kCredentials, ok, body, "VeskMainWidget");
  if (reply.outcome == login_service::Outcome::kFailed) {
    ShowIMFailure(reply.text);
    return;
  }
  if (reply.outcome == login_service::Outcome::kRefused) {
    ShowIMFailure("im info refused: " + reply.text);
    return;
  }
  if (!App || !App->im_handler) {
    ShowIMFailure("im init error");
    return;
  }
  App->accid = reply.data.value("accid").toString();
  App->token = reply.data.value("token").toString();
  const QString appkey = reply.data.value("appkey").toString();
  LiveIM* im = App->im_handler;
  if (!im->Init(appkey, App->data_folder)) {
    ShowIMFailure("im init error");
    return;
  }
  // Queued delivery runs the slots from this window's event loop and not inside the handler's own
  // call. The unique flag keeps a second pass through here from connecting twice, which would, for
  // one, open two boxes for a single kickout.
  const auto queued = static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection);
  connect(im, &LiveIM::IMKickoutSignal, this, &VeskMainWidget::OnYubKickedOut, queued);
  connect(im, &LiveIM::IMLoginResultSignal, this, &VeskMainWidget::OnYubLoginResult, queued);
  connect(im, &LiveIM::IMReLoginResultSignal, this, &VeskMainWidget::OnYubReLogin, queued);
  connect(im, &LiveIM::IMDisconnectSignal, this, &VeskMainWidget::OnYubDisconnect, queued);
  connect(im, &LiveIM::IMSessionsResultSignal, this, &VeskMainWidget::OnYubRecentSessionsResult, queued);
  connect(im, &LiveIM::IMSyncedSignal, this, &VeskMainWidget::OnYubSynced, queued);
  if (App->p2p_chat_window) App->p2p_chat_window->InitIM();
  // False means that the login could not even be started. When it does start, the outcome arrives
  // later in OnYubLoginResult, which is why the signals are connected first.
  if (!im->Login(App->accid, App->token)) {
    ShowToast(tr("im login failed"), 0);
    ShowIMFailure("im login failed");
  }
}

// Messaging stays off; the chat label says so instead of "logining" forever.
void VeskMainWidget::ShowIMFailure(const QString& log_line) {
  create_log(log_line);
  chat_label_->setText(tr("im login failed"));
  // The label may be hidden, since a session report with a count of 0 hides it.
  chat_label_->show();
}

void VeskMainWidget::OnYubKickedOut(const QString& reason) {
  ShowMessageInfo(tr("im get kicked,resean is %1").arg(reason));
}

// A successful login does not give a number yet; "getting" stands in the label until
// OnYubRecentSessionsResult replaces it.
void VeskMainWidget::OnYubLoginResult(bool ok, const QString& text) {
  if (!ok) {
    ShowIMFailure("im login failed: " + text);
    return;
  }
  chat_label_->setText(tr("getting"));
  chat_label_->show();
}

void VeskMainWidget::OnYubReLogin(bool ok, const QString& text) {
  if (!ok) {
    ShowIMFailure("im relogin failed: " + text);
    return;
  }
  // The sessions follow; until then the label no longer says "Disconnect".
  chat_label_->setText(tr("getting"));
  chat_label_->show();
}

// The text remains until a relogin result or a new session report overwrites it.
void VeskMainWidget::OnYubDisconnect() {
  chat_label_->setText(tr("Disconnect"));
  chat_label_->show();
}

// Turns the count into the label's text: 0 hides the label, 99 shows "99" and 100 shows "99+". Any
// report enables the chat button, even one with nothing to count. The session list itself is not
// used here.
void VeskMainWidget::OnYubRecentSessionsResult(int count, const QList<LiveIMSessionData>&) {
  chat_button_->setEnabled(true);
  if (count < 1) {
    chat_label_->hide();
    return;
  }
  chat_label_->setText(count > kMaxShownUnread ? QStringLiteral("99+") : QString::number(count));
  chat_label_->show();
}

// Comes right after the session report that counted the sync's messages.
void VeskMainWidget::OnYubSynced() { unread_after_sync_ = true; }

// Refreshes the name and portrait in both places that show them, the setting page and the
// navigation column. It serves the login as well as the setting page's update signals, so the two
// places stay in step.
void VeskMainWidget::ShowUserInfo() {
  setting_page_->ShowUserInfo();
  if (!App) return;
  user_name_->setText(App->nickname);
  ShowUserPortrait(portrait_);
}

// The remembered password is dropped before the message and the quit, so it is already gone when
// the application ends.
void VeskMainWidget::LoginAgain() {
  remembered_user::ForgetPassword();
  ShowMessageInfo(tr("please login again"));
  if (App) App->QuitApp(666);
}

// The page asks through its signal, this window puts the question, and only a yes goes back to the
// page's method of the same name, which takes over the deletion.
void VeskMainWidget::OnDelCourseClicked(const QString& c_id) {
  if (!study_page_) return;
  if (ShowMessageQuestion(
          tr("Are you sure you want to delete the course? \n After deleting, you will lose the relevant data")))
    study_page_->OnDelCourseClicked(c_id);
}

// The list comes by non-const reference, so the signal has to be connected directly; a queued
// connection cannot carry such an argument.
void VeskMainWidget::OnShowServiceClicked(QStringList& qqGroup) {
  if (!service_group_popup_) return;
  service_group_popup_->InitQunListWidget(qqGroup);
  service_group_popup_->show();
}

void VeskMainWidget::ShowLoading(const QString& text) {
  loading_->SetLoadingText(text);
  loading_->show();
}

void VeskMainWidget::HideLoading() { loading_->hide(); }

// A failure is shown on the popup, which stays open for another try. After a success the popup is
// hidden first, so that the toast and the message appear on the main window, and then the
// application quits because the old login no longer holds.
void VeskMainWidget::ShowPwdToast(bool success, const QString& text, int alert_type) {
  if (!success) {
    password_popup_->ShowToast(text, alert_type);
    return;
  }
  password_popup_->hide();
  ShowToast(text, alert_type);
  ShowMessageInfo(tr("Password has been changed, please login again"));
  if (App) App->QuitApp(666);
}

void VeskMainWidget::ShowNicknameToast(bool success, const QString& text, int alert_type) {
  ShowToast(text, alert_type);
  if (!success) setting_page_->OnModifyNicknameClicked(true);
}

void VeskMainWidget::OnModifyPwdClicked() {
  if (App) password_popup_->SetUserName(App->phone);
  password_popup_->show();
}

// The selection is set before the popup is shown, so it opens on the number App holds at that
// moment.
void VeskMainWidget::OnModifyPortraitClicked() {
  if (App) portrait_popup_->ImageSelection()->InitSelectbyByNumber(App->head_number);
  portrait_popup_->show();
}

// A no leaves everything running. room_ is read only after the answer, so a room that went away
// while the question was open is null here and is skipped.
void VeskMainWidget::OnNewVersionFileAvailable(const QString& version) {
  if (!ShowMessageQuestion(tr("new version %1 has downloaded, update now?").arg(version))) return;
  if (room_) room_->CloseRoom();
  if (App) App->QuitApp(777);
}

void VeskMainWidget::OnBtnStyleClicked(bool checked) {
  if (App) App->SetAppStyle(checked ? 1 : 0);
}

// The text names the style that the next click would bring, so a checked box reads "light mode".
void VeskMainWidget::OnBtnStyleToggled(bool checked) {
  style_box_->setText(checked ? tr("light mode") : tr("dark mode"));
}

// With no chat window or no session in it there is nothing to open, and the user gets a toast.
void VeskMainWidget::OnBtnP2PClicked() {
  if (App && App->p2p_chat_window && App->p2p_chat_window->SessionCount() > 0) {
    App->p2p_chat_window->show();
    App->p2p_chat_window->ChangeToActive();
    return;
  }
  ShowToast(tr("There is no private message conversation yet"), 0);
}

LiveBaseRoomWidget* VeskMainWidget::Room() const { return room_; }

// Opens a room in a window of its own and ignores further selections until that room is released.
// The flag is set before the room is created, and the signals are connected before EnterRoom(), so
// an early result is not lost.
void VeskMainWidget::OnRoomSelected(const QString& room_id, const QMap<QString, QString>& map,
                                    const QString& lesson_id, bool interact) {
  if (one_room_) return;
  one_room_ = true;
  room_ = LiveBaseRoomWidget::CreateRoomWidget(interact ? kInteractiveRoom : kLiveRoom, kClientType, nullptr);
  if (!room_) {
    // Clears the flag set above; otherwise one failed creation would block every later room.
    TakeBackWindow();
    return;
  }
  connect(room_, &LiveBaseRoomWidget::RoomEnterResultSignal, this, &VeskMainWidget::OnRoomEnterResult);
  connect(room_, &LiveBaseRoomWidget::RoomClosedSignal, this, &VeskMainWidget::OnRoomClosed);
  // Queued, so that the message box opens after the room has returned from emitting the signal.
  connect(room_, &LiveBaseRoomWidget::KickedSignal, this, &VeskMainWidget::OnRoomKicked, Qt::QueuedConnection);
  connect(room_, &LiveBaseRoomWidget::CoursePurchasedSignal, this, &VeskMainWidget::OnEnterCourseDetails);
  connect(room_, &LiveBaseRoomWidget::P2PChatSignal, this, &VeskMainWidget::OnRoomP2PChat);
  // A room that goes away without saying it closed must not keep every
  // other room out, nor the main window hidden.
  connect(room_, &QObject::destroyed, this, &VeskMainWidget::TakeBackWindow);
  ShowLoading(tr("entering room"));
  // A map without the key "map" gives an empty string here.
  room_->EnterRoom(room_id, map.value("map"), lesson_id);
}

// Code 0 means the room is entered and this window hides, code 1 asks the user for an answer, and
// any other code shows the text. Only code 0 hides the window. The room's place is not freed here:
// that waits for its closed or destroyed signal.
void VeskMainWidget::OnRoomEnterResult(int code, const QString& prompt, const QString& text) {
  HideLoading();
  if (!room_) return;
  if (code == 0) {
    room_->showMaximized();
    // Noted before hiding, so that TakeBackWindow can restore the same window state.
    was_maximized_ = isMaximized();
    hide();
    return;
  }
  if (code == 1) {
    QString answer;
    const bool accepted = enter_room_popup_->ShowModal(answer, prompt);
    if (!room_) return;  // the room went away while the popup waited
    if (accepted) {
      ShowLoading(tr("entering room"));
      // The answer goes back to the room, and the next result arrives in this same slot, so the
      // question can be put more than once.
      room_->ContinueEnterRoom(answer);
    } else {
      room_->CloseRoom();
    }
    return;
  }
  ShowMessageInfo(text);
}

// The room is sending this signal itself, so it must not be deleted on the spot; deleteLater()
// waits until control is back in the event loop. Disconnecting first keeps its later destroyed()
// from reaching TakeBackWindow, which by then could release a newer room.
void VeskMainWidget::OnRoomClosed() {
  LiveBaseRoomWidget* room = room_;
  room_ = nullptr;
  if (room) {
    room->disconnect(this);
    room->deleteLater();
  }
  TakeBackWindow();
}

// Frees the place for the next room and shows this window again. The flag makes a second call do
// nothing, so several paths may end here for one room. A room that never got as far as code 0 left
// the window visible, and then only the flags and the overlay are reset.
void VeskMainWidget::TakeBackWindow() {
  if (!one_room_) return;
  one_room_ = false;
  room_ = nullptr;
  HideLoading();
  if (!isHidden()) return;
  if (was_maximized_)
    showMaximized();
  else
    showNormal();
}

void VeskMainWidget::OnRoomKicked(const QString& reason) { ShowMessageInfo(reason); }

void VeskMainWidget::OnEnterCourseDetails(const QString& cid, const QString& lesson_id) {
  if (study_page_) study_page_->OnShowCourseDetails(cid, lesson_id);
}

void VeskMainWidget::OnRoomP2PChat(const QString& a, const QString& b) {
  if (!App || !App->p2p_chat_window) return;
  App->p2p_chat_window->ToggleChatting(a, b);
  App->p2p_chat_window->show();
  App->p2p_chat_window->ChangeToActive();
}

void VeskMainWidget::ShowMessageInfo(const QString& text) { message_box_->ShowMessage(1, text, QString(), QString()); }

// Kind 0 is a question, and true is taken as yes. ShowMessageInfo uses kind 1 and drops the
// result.
bool VeskMainWidget::ShowMessageQuestion(const QString& text) {
  return message_box_->ShowMessage(0, text, QString(), QString());
}

// A close event starts out accepted, so returning without ignore() lets the window close. On the
// login page there is no session to lose and no question is asked; on the main page a no ends in
// ignore(), which keeps the window open.
void VeskMainWidget::closeEvent(QCloseEvent* event) {
  if (outer_stack_->currentWidget() == login_page_) {
    if (App) App->QuitApp(0);
    return;
  }
  if (ShowMessageQuestion(tr("Are you sure you want to quit?"))) {
    if (App) App->QuitApp(0);
    return;
  }
  event->ignore();
}

// Shows the QR image while the pointer is over the small-app box and treats a mouse release on the
// chat button as a click. Nothing is swallowed here: each event goes on to the base class, whose
// result is returned.
bool VeskMainWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched->objectName() == QLatin1String("SmallAppCheckeBox")) {
    if (event->type() == QEvent::Leave) {
      qr_image_->hide();
    } else if (event->type() == QEvent::Enter) {
      // Centred across the column: with widths of 200 and 130, x is 35. In a column 700 high, y is
      // 700 - 130 - 36 = 534.
      qr_image_->move((nav_column_->width() - qr_image_->width()) / 2,
                      nav_column_->height() - qr_image_->height() - kQrBottomGap);
      qr_image_->show();
      // Raised above its siblings in the column, which could otherwise cover it.
      qr_image_->raise();
    }
  }
  if (watched == chat_button_ && event->type() == QEvent::MouseButtonRelease) OnBtnP2PClicked();
  return LiveBaseWidget::eventFilter(watched, event);
}

// Calls QWidget directly, so an override in LiveBaseWidget would not run for this window.
bool VeskMainWidget::nativeEvent(const QByteArray& eventType, void* message, long* result) {
  return QWidget::nativeEvent(eventType, message, result);
}

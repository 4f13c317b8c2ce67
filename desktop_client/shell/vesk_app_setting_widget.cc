/*
 * Builds the settings page from two views: a scrolled home view with four sections, and a text
 * view holding three web pages of which a link picks one. User data is copied from App into the
 * widgets by ShowUserInfo. Changes go the other way through the Http methods, which on success
 * update App or the remembered password before they emit a signal, and otherwise emit the reply's
 * text for a toast. Colours are registered with the appearance while the widgets are built, and
 * the upgrader's signals drive the update label in the last section.
 */
#include "shell/vesk_app_setting_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "quarn/log_handler.h"
#include "quarn/round_image_label.h"
#include "quarn/style_controls.h"
#include "quarn/vesk_upgrater.h"
#include "shell/appearance.h"
#include "shell/application.h"
#include "shell/client_constants.h"
#include "shell/login_service_call.h"
#include "shell/remembered_user.h"
#include "shell/user_portrait.h"
#include "shell/vesk_text_web_widget.h"

namespace {

// The order is shared with the titles and addresses in BuildTextView: entry i opens
// text_pages_[i].
const char* const kTextLinks[] = {"#ua", "#pp", "#awo"};

// The links' look; their colour reads on either appearance's page.
QString LinkStyle() {
  // appearance::Hex gives the digits without "#", so each style string here has to add it.
  return QString("color:#%1;font-size:14px;text-decoration:none;").arg(appearance::Hex(appearance::kAccent));
}

QVBoxLayout* SectionLayout(QWidget* section, int top, int spacing = 0) {
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(0, top, 0, 50);
  layout->setSpacing(spacing);
  return layout;
}

QHBoxLayout* Row() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  return row;
}

// A setting row: its caption, then the gap every row keeps before its value.
QHBoxLayout* CaptionRow(QWidget* caption) {
  QHBoxLayout* row = Row();
  row->addWidget(caption);
  row->addSpacing(20);
  return row;
}

}  // namespace

// Children that lose their focus while they are torn down finish their
// editing once more; by then this page is no longer whole.
VeskAppSettingWidget::~VeskAppSettingWidget() {
  // findChildren descends through all levels, and the two nullptr arguments cut every connection
  // from a child to this page, lambdas with `this` as their context included.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

VeskAppSettingWidget::VeskAppSettingWidget(QWidget* parent) : StyleWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BuildHomeView());
  layout->addWidget(BuildTextView());
  // The connections are made only here, so an upgrader created after this page would go unheard;
  // main() sets App->upgrader before it builds the window. Without one, the page works and the
  // update label stays hidden.
  if (App && App->upgrader) {
    connect(App->upgrader, &VeskUpgrater::UpgratDownloadProgressSignal, this,
            &VeskAppSettingWidget::OnUpgratDownloadProgress);
    connect(App->upgrader, &VeskUpgrater::NewVersionFileAvailableSignal, this,
            &VeskAppSettingWidget::OnNewVersionFileAvailable);
  }
}

void VeskAppSettingWidget::FollowAppearance(std::function<void(bool)> apply) {
  // Dark() is read when the callback runs, not when it is registered, so `apply` gets the
  // appearance of that moment.
  appearance::Follow(this, [apply] { apply(appearance::Dark()); });
}

void VeskAppSettingWidget::FollowColor(appearance::Role role, std::function<void(const QString&)> set_color) {
  // Captures the role instead of its colour, because the same role has a different value in each
  // appearance.
  appearance::Follow(this, [role, set_color] { set_color(appearance::Hex(role)); });
}

TextLabel* VeskAppSettingWidget::Text(const QString& text, QWidget* parent, int pixel_size, appearance::Role color,
                                      bool bold) {
  auto* label = new TextLabel(text, parent);
  label->SetTextStyle(pixel_size, appearance::Hex(color), kDefaultFontFamily, bold);
  // Only the colour is set again later; size, font and weight stay as given above. The callback
  // holds a bare pointer, so the label has to live as long as the page follows the appearance,
  // which its parent inside the page sees to.
  FollowColor(color, [label](const QString& shown) { label->SetTextColor(shown); });
  return label;
}

TextLabel* VeskAppSettingWidget::Title(const QString& text, QWidget* parent) {
  return Text(text, parent, 16, appearance::kText, true);
}

TextLabel* VeskAppSettingWidget::Caption(const QString& text, QWidget* parent) {
  TextLabel* label = Text(text, parent, 14, appearance::kSecondaryText, false);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // One width for all captions, with the text aligned right, lets the values line up: each starts
  // 55 + 20 = 75 pixels in, the 20 being the gap from CaptionRow.
  label->setFixedWidth(55);
  return label;
}

TextLabel* VeskAppSettingWidget::Value(const QString& text, QWidget* parent) {
  return Text(text, parent, 14, appearance::kText, false);
}

QWidget* VeskAppSettingWidget::BuildHomeView() {
  home_view_ = new QWidget(this);
  auto* layout = new QVBoxLayout(home_view_);
  layout->setContentsMargins(40, 0, 40, 0);
  layout->setSpacing(0);

  auto* bar = new QWidget(home_view_);
  auto* bar_layout = new QHBoxLayout(bar);
  bar_layout->setContentsMargins(0, 20, 0, 0);
  bar_layout->setSpacing(0);
  const QString titles[] = {tr("Basic information"), tr("Contact Customer Service"), tr("Feedback"), tr("About us")};
  // The ids run from 1 to 4 and match sections_[id - 1]; OnGroupSystemSettingClicked and
  // ShowHomeWidget rely on this numbering, as does the screenshot tour, which clicks button 4 for
  // the "about" section.
  for (int id = 1; id <= 4; ++id) {
    auto* button = new StyleButton(titles[id - 1], bar);
    button->setObjectName("btnCourse_v2");
    button->setCheckable(true);
    button->setFixedSize(65, 35);
    section_group_.addButton(button, id);
    bar_layout->addWidget(button);
    if (id < 4) bar_layout->addSpacing(40);
  }
  bar_layout->addStretch();
  section_group_.setExclusive(true);
  // idClicked comes from clicks only. Checking a button from code, as ShowHomeWidget does, moves
  // the highlight without scrolling.
  connect(&section_group_, &QButtonGroup::idClicked, this,
          &VeskAppSettingWidget::OnGroupSystemSettingClicked);
  layout->addWidget(bar);
  auto* rule = new ColorHLine(appearance::Hex(appearance::kRule), home_view_);
  FollowColor(appearance::kRule, [rule](const QString& shown) { rule->SetColor(shown); });
  layout->addWidget(rule);

  scroll_area_ = new QScrollArea(home_view_);
  // A new style sheet replaces the earlier one, so the whole rule is written again for each
  // colour. The callback reads scroll_area_ through `this`, which is why the member is set first.
  FollowColor(appearance::kPage, [this](const QString& shown) {
    scroll_area_->setStyleSheet(QString("QScrollArea {background-color:#%1;border:none;}").arg(shown));
  });
  scroll_area_->verticalScrollBar()->setObjectName("pptScrollBar");
  scroll_area_->setWidgetResizable(false);
  auto* content = new StyleWidget("WhiteWidget", scroll_area_);
  auto* content_layout = new QVBoxLayout(content);
  content_layout->setContentsMargins(0, 0, 0, 0);
  content_layout->setSpacing(0);
  sections_[0] = BuildBasicSection(content);
  sections_[1] = BuildContactSection(content);
  sections_[2] = BuildFeedbackSection(content);
  sections_[3] = BuildAboutSection(content);
  content_layout->addWidget(sections_[0]);
  content_layout->addWidget(DottedRule(content));
  content_layout->addWidget(sections_[1]);
  content_layout->addWidget(DottedRule(content));
  content_layout->addWidget(sections_[2]);
  content_layout->addWidget(sections_[3]);
  // Lets the last sections scroll up to the top of the area.
  content_layout->addSpacerItem(new QSpacerItem(1, 800, QSizePolicy::Minimum, QSizePolicy::Minimum));
  // The scroll area does not resize its widget (setWidgetResizable(false)), so the content takes
  // its size from its layout here, once the sections and the spacer are all in it.
  content->adjustSize();
  scroll_area_->setWidget(content);
  layout->addWidget(scroll_area_, 1);
  return home_view_;
}

ColorHDottedLine* VeskAppSettingWidget::DottedRule(QWidget* parent) {
  auto* rule = new ColorHDottedLine(appearance::Hex(appearance::kDottedRule), parent);
  // Like the labels, the rule is recoloured through a bare pointer and has to stay a child of the
  // page.
  FollowColor(appearance::kDottedRule, [rule](const QString& shown) { rule->SetColor(shown); });
  return rule;
}

QWidget* VeskAppSettingWidget::BuildBasicSection(QWidget* parent) {
  auto* section = new QWidget(parent);
  QVBoxLayout* layout = SectionLayout(section, 40);
  layout->addWidget(Title(tr("Basic information"), section));
  layout->addSpacing(28);

  portrait_ = new RoundImageLabel(section);
  portrait_->setFixedSize(50, 50);
  auto* modify_head = new StyleButton(tr("modify>"), section);
  modify_head->setObjectName("btnModifyHead");
  // The page only passes the click on. Choosing a portrait is up to the listener;
  // HttpModifyPortrait then sends the choice.
  connect(modify_head, &StyleButton::clicked, this, &VeskAppSettingWidget::ModifyPortraitSignal);
  QHBoxLayout* portrait_row = CaptionRow(Caption(tr("portrait"), section));
  portrait_row->addWidget(portrait_);
  portrait_row->addSpacing(20);
  portrait_row->addWidget(modify_head);
  portrait_row->addStretch();
  layout->addLayout(portrait_row);
  layout->addSpacing(20);

  auto* nickname_row = new QWidget(section);
  // The row has a fixed size, as high as the editor, so swapping the label for the editor does not
  // move the rows beneath it.
  nickname_row->setFixedSize(800, 34);
  nickname_label_ = Value(QString(), nickname_row);
  nickname_editor_ = new QLineEdit(nickname_row);
  nickname_editor_->setObjectName("txtNickName");
  nickname_editor_->setFixedSize(300, 34);
  nickname_editor_->setTextMargins(10, 0, 10, 0);
  // The row starts in reading mode: label and icon shown, editor hidden. OnModifyNicknameClicked
  // switches between the two modes.
  nickname_editor_->hide();
  // Closing the editor takes its focus and finishes the editing once more;
  // only the first finish counts.
  connect(nickname_editor_, &QLineEdit::editingFinished, this, [this] {
    if (nickname_editor_->isVisible()) OnModifyNicknameClicked(false);
  });
  nickname_icon_ = new ImageCheckButton(nickname_row);
  nickname_icon_->SetImage("icon_bianji", "icon_bianji_sel", "icon_bianji_sel", "icon_bianji_sel");
  nickname_icon_->setFixedSize(16, 16);
  connect(nickname_icon_, &ImageCheckButton::clicked, this, &VeskAppSettingWidget::OnModifyNicknameClicked);
  QHBoxLayout* nickname_layout = CaptionRow(Caption(tr("nickname"), nickname_row));
  nickname_row->setLayout(nickname_layout);
  nickname_layout->addWidget(nickname_label_);
  nickname_layout->addWidget(nickname_editor_);
  nickname_layout->addSpacing(6);
  nickname_layout->addWidget(nickname_icon_);
  nickname_layout->addStretch();
  layout->addWidget(nickname_row);
  layout->addSpacing(20);

  phone_label_ = Value(QString(), section);
  QHBoxLayout* phone_row = CaptionRow(Caption(tr("phhone"), section));
  phone_row->addWidget(phone_label_);
  phone_row->addStretch();
  layout->addLayout(phone_row);
  layout->addSpacing(20);

  auto* modify = new StyleButton(tr("modify"), section);
  modify->setObjectName("btnModify");
  modify->setFixedSize(70, 34);
  // Passed on like the portrait click; HttpModifyPwd needs the user name and both passwords, none
  // of which this page asks for.
  connect(modify, &StyleButton::clicked, this, &VeskAppSettingWidget::ModifyPwdSignal);
  QHBoxLayout* password_row = CaptionRow(Caption(tr("modify password"), section));
  password_row->addWidget(modify);
  password_row->addStretch();
  layout->addLayout(password_row);
  return section;
}

QWidget* VeskAppSettingWidget::BuildContactSection(QWidget* parent) {
  auto* section = new QWidget(parent);
  QVBoxLayout* layout = SectionLayout(section, 50);
  layout->addWidget(Title(tr("Contact Customer Service"), section));
  layout->addSpacing(28);
  QHBoxLayout* row = Row();
  auto* icon = new ImageLabel(section);
  icon->SetImage("icon_xt_tel");
  icon->setFixedSize(22, 22);
  TextLabel* lead = Text(tr("Telephone consultation:"), section, 16, appearance::kText, false);
  TextLabel* number = Text(tr("customer service telephone number"), section, 16, appearance::kText, true);
  // The number comes from the translation. Plain text shows it exactly as written, where the
  // default format would let Qt interpret markup in it.
  number->setTextFormat(Qt::PlainText);
  row->addWidget(icon);
  row->addSpacing(18);
  row->addWidget(lead);
  row->addWidget(number);
  row->addStretch();
  layout->addLayout(row);
  return section;
}

QWidget* VeskAppSettingWidget::BuildFeedbackSection(QWidget* parent) {
  auto* section = new QWidget(parent);
  QVBoxLayout* layout = SectionLayout(section, 50);
  layout->addWidget(Title(tr("Feedback"), section));
  layout->addSpacing(28);
  layout->addWidget(Value(tr("feedback prompt"), section));
  auto* link = new QLabel(QString("<span style='font-size:14px;'>%1<a href='#fb'style='%3'>%2</a></span>")
                              .arg(tr("Looking forward to your voice:"), tr("Feedback"), LinkStyle()),
                          section);
  connect(link, &QLabel::linkActivated, this, &VeskAppSettingWidget::OnBtnFeedbacklicked);
  layout->addWidget(link);
  return section;
}

QWidget* VeskAppSettingWidget::BuildAboutSection(QWidget* parent) {
  auto* section = new QWidget(parent);
  QVBoxLayout* layout = SectionLayout(section, 40, 10);
  layout->addWidget(Title(tr("About us"), section));
  layout->addSpacing(28);
  version_label_ = new QLabel(section);
  version_label_->setObjectName("versionLable");
  // Version "1.2.0" reads as the display name, then " V1.2.0." and the build suffix. Without App
  // the label stays empty.
  if (App) version_label_->setText(App->display_name + " V" + App->version + "." + kBuildSuffix);
  const QString tabs = "\t\t";
  // The hrefs have to match kTextLinks, since OnBtnUA_PPClicked compares them as text. All markers
  // are filled by one arg() call, so a "%1" inside a translated text is not replaced a second
  // time.
  agreements_label_ = new QLabel(
      QString("<span style='font-size:14px;'>%1<a href='#ua' style='%7'>%8%2</a>%3<a href='#pp' style='%7'>%4</a>"
              "%8%5<a href='#awo' style='%7'>%6</a></span>")
          .arg(tr("click to check"), tr("<user_agreement>"), tr("and"), tr("<privacy_policies>"), tr(","),
               tr("<account_written_off>"), LinkStyle(), tabs),
      section);
  connect(agreements_label_, &QLabel::linkActivated, this, &VeskAppSettingWidget::OnBtnUA_PPClicked);
  update_label_ = new QLabel(section);
  update_label_->setObjectName("lblUpdateInfo");
  // Stays hidden until the upgrader reports progress or a downloaded version.
  update_label_->hide();
  layout->addWidget(version_label_);
  layout->addWidget(agreements_label_);
  layout->addWidget(update_label_);
  return section;
}

QWidget* VeskAppSettingWidget::BuildTextView() {
  text_view_ = new QWidget(this);
  auto* layout = new QVBoxLayout(text_view_);
  layout->setContentsMargins(40, 20, 40, 0);
  layout->setSpacing(0);
  const QString titles[] = {tr("user_agreement"), tr("privacy_policies"), tr("acount_written_off")};
  const char* const addresses[] = {"qrc:/html/user_agreement.html", "qrc:/html/privacy_policies.html",
                                   "qrc:/html/acount_written_off.html"};
  // The three pages share one layout and start hidden; OnBtnUA_PPClicked shows the one whose index
  // matches the link. They all return through the same slot, so a page needs no knowledge of the
  // view it came from.
  for (int i = 0; i < 3; ++i) {
    text_pages_[i] = new VeskTextWebWidget(titles[i], QUrl(addresses[i]), text_view_);
    text_pages_[i]->hide();
    connect(text_pages_[i], &VeskTextWebWidget::ReturnSignal, this, &VeskAppSettingWidget::OnBackHomeClicked);
    VeskTextWebWidget* page = text_pages_[i];
    FollowAppearance([page](bool dark) { page->SetDarkAppearance(dark); });
    layout->addWidget(text_pages_[i]);
  }
  return text_view_;
}

// Resets the home view to its start: first button checked, scrolled to the top. The scroll bar is
// set by hand because setChecked does not trigger the group's click handler. The constructor does
// not call this, and leaves both views unhidden, so the owner has to call it to begin with the
// home view alone.
void VeskAppSettingWidget::ShowHomeWidget() {
  section_group_.button(1)->setChecked(true);
  scroll_area_->verticalScrollBar()->setValue(0);
  home_view_->show();
  text_view_->hide();
}

// Copies App's values once; nothing here watches App. After a change of nickname or portrait the
// widgets show the new value only when this runs again. It also overwrites whatever is being typed
// in the nickname editor. An empty portrait address keeps the picture shown so far.
void VeskAppSettingWidget::ShowUserInfo() {
  if (!App) return;
  nickname_label_->setText(App->nickname);
  nickname_editor_->setText(App->nickname);
  phone_label_->setText(App->phone);
  ShowUserPortrait(portrait_);
}

void VeskAppSettingWidget::OnGroupSystemSettingClicked(int id) {
  // Ids outside the group's 1 to 4 leave the scroll position alone.
  if (id < 1 || id > 4) return;
  int position = 0;
  // The extra 1 is the dotted rule below the section. With sections of 400 and 200 pixels, button
  // 2 scrolls to 401 and button 3 to 401 + 201 = 602. Heights are read at each click, so later
  // layout changes are taken into account.
  if (id >= 2) position += sections_[0]->height() + 1;
  if (id >= 3) position += sections_[1]->height() + 1;
  scroll_area_->verticalScrollBar()->setValue(position);
}

// Opens the nickname editor (true, from the icon) or closes it (false, from the end of editing).
// Closing sends a request only for a trimmed text that is neither empty nor the current name: with
// "Ann" stored, " Bob " sends "Bob", while "  " or "Ann " just puts "Ann" back. After a request
// the label keeps the old name, because the service may still refuse the new one.
void VeskAppSettingWidget::OnModifyNicknameClicked(bool checked) {
  nickname_editor_->setVisible(checked);
  nickname_label_->setVisible(!checked);
  nickname_icon_->setVisible(!checked);
  // Needed when the editor and not the icon ends the editing; otherwise the icon would stay
  // checked and its next click would uncheck it instead of opening the editor.
  nickname_icon_->setChecked(checked);
  const QString text = nickname_editor_->text().trimmed();
  if (!checked && !text.isEmpty() && App && text != App->nickname) {
    HttpModifyNickname(text);
    return;
  }
  // Also runs on opening, so a text the service refused earlier does not reappear in the editor.
  if (App) nickname_editor_->setText(App->nickname);
  // The editor has to be visible by now to take the focus. Losing that focus later is what ends
  // the editing when the user clicks into another input.
  if (checked) nickname_editor_->setFocus(Qt::OtherFocusReason);
}

void VeskAppSettingWidget::HttpModifyNickname(const QString& nickname) {
  const login_service::Form form = login_service::MakeForm({{"nickname", nickname}}, true);
  login_service::PostForm(this, "app_user/update_user_nickname/", form, [this](bool ok, const QByteArray& body) {
    const auto reply = login_service::ReadReply(login_service::Envelope::kFlag, ok, body, "VeskAppSettingWidget");
    if (reply.outcome == login_service::Outcome::kSuccess) {
      // Takes the name from the reply, not the one typed, so App holds what the service stored.
      // App is updated before the signal, so listeners can read the new name from it.
      if (App) App->nickname = reply.data.value("nickname").toString();
      emit UpdateNicknameSignal();
      return;
    }
    // A refusal is an ordinary answer and only shown; a failure is logged as well. In both cases
    // App keeps the old name.
    if (reply.outcome == login_service::Outcome::kFailed) create_log(reply.text);
    emit ShowToastNicknameSignal(false, reply.text, 0);
  });
}

void VeskAppSettingWidget::HttpModifyPwd(const QString& username, const QString& old_password,
                                         const QString& new_password) {
  const login_service::Form form = login_service::MakeForm(
      {{"username", username}, {"old_password", old_password}, {"new_password", new_password}}, true);
  login_service::PostForm(this, "app_user/change_password/", form, [this](bool ok, const QByteArray& body) {
    const auto reply = login_service::ReadReply(login_service::Envelope::kFlag, ok, body, "VeskAppSettingWidget");
    if (reply.outcome == login_service::Outcome::kSuccess) {
      // The remembered password no longer works.
      remembered_user::ForgetPassword();
      // Emitted after ForgetPassword, so listeners already find "rememberpwd" cleared. A refusal
      // or failure takes the path below and leaves the remembered password alone.
      emit ShowToastPwdSignal(true, tr("Password changed success"), 0);
      return;
    }
    if (reply.outcome == login_service::Outcome::kFailed) create_log(reply.text);
    emit ShowToastPwdSignal(false, reply.text, 0);
  });
}

void VeskAppSettingWidget::HttpModifyPortrait(const QString& head_portrait) {
  const login_service::Form form = login_service::MakeForm({{"head_portrait", head_portrait}}, true);
  login_service::PostForm(this, "app_user/update_user_head_portrait/", form,
                          [this, head_portrait](bool ok, const QByteArray& body) {
                            const auto reply = login_service::ReadReply(login_service::Envelope::kFlag, ok, body,
                                                                        "VeskAppSettingWidget");
                            if (reply.outcome == login_service::Outcome::kSuccess) {
                              if (App) {
                                // Two different values: the parameter identifies the chosen
                                // portrait to the service and is kept as head_number, while the
                                // reply carries the address that ShowUserPortrait loads from and
                                // derives the cache file name from.
                                App->head_portrait = reply.data.value("head_portrait").toString();
                                App->head_number = head_portrait;
                              }
                              emit UpdatePortraitSignal();
                              return;
                            }
                            if (reply.outcome == login_service::Outcome::kFailed) create_log(reply.text);
                            emit ShowToastSignal(reply.text, 0);
                          });
}

void VeskAppSettingWidget::OnBtnFeedbacklicked(const QString& link) {
  // "#fb" is the only link here and has no action yet.
  Q_UNUSED(link);
}

void VeskAppSettingWidget::OnBtnUA_PPClicked(const QString& link) {
  home_view_->hide();
  text_view_->show();
  // "#pp" equals kTextLinks[1], so page 1 is shown and pages 0 and 2 are hidden. The link has to
  // be one of the three; with any other text all pages would be hidden and the view left empty.
  for (int i = 0; i < 3; ++i) text_pages_[i]->setVisible(link == QLatin1String(kTextLinks[i]));
}

// Unlike ShowHomeWidget, this keeps the checked button and the scroll position, so the user
// returns to the place where the link was clicked.
void VeskAppSettingWidget::OnBackHomeClicked() {
  home_view_->show();
  text_view_->hide();
}

void VeskAppSettingWidget::OnUpgratDownloadProgress(double progress) {
  // One decimal is shown: 41.27 becomes "41.3". The text replaces whatever the label held, a link
  // from an earlier download included.
  update_label_->setText(tr("upgrating %1").arg(progress, 0, 'f', 1));
  update_label_->show();
}

void VeskAppSettingWidget::OnNewVersionFileAvailable(const QString& version) {
  // The version is put into its sentence by an arg() call of its own, and escaped because the
  // label shows rich text; a "<" in it appears as a character instead of starting a tag.
  update_label_->setText(QString("<span>%1<a href='#update'style='%3'>%2</a></span>")
                             .arg(tr("New version %1 downloaded, ").arg(version.toHtmlEscaped()), tr("update now"),
                                  LinkStyle()));
  update_label_->show();
  // The signal can arrive more than once. Without UniqueConnection each arrival would add a
  // connection, and one click would run the slot several times. That check needs a member function
  // as the slot; it does not work with a lambda.
  connect(update_label_, &QLabel::linkActivated, this, &VeskAppSettingWidget::OnUpdateLinkActivated,
          Qt::UniqueConnection);
}

void VeskAppSettingWidget::OnUpdateLinkActivated(const QString&) {
  // The code has to equal kExitUpgrade in main.cc: when the event loop ends with 777, main() hands
  // the downloaded file to InstallUpgrade and restarts the client.
  if (App) App->QuitApp(777);
}

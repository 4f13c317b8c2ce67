/*
 * The side panel of a live room: a status line, the member list, the chat and an input row. The
 * panel keeps its own copies of members and messages and makes the list rows from them. Members
 * are redrawn as a whole after each change, while messages are appended, so that a message's index
 * is also its row. Typed text leaves through SendSignal; the panel adds no row for it until
 * AppendMessage is called, and SetSent later settles that row by the message's id.
 */
#include "quarn/live_room_chat_panel.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "quarn/live_colors.h"

namespace {

constexpr int kPanelWidth = 360;
constexpr int kMemberListHeight = 150;
constexpr int kMaxInputLength = 500;
// What a message row's text may take of the panel's width (the list's
// spacing, its scroll bar and a margin).
constexpr int kMessageTextWidth = kPanelWidth - 48;

// The panel's colours are named: the application's appearance gives them.
const char kPanelSheet[] =
    "QWidget#roomChatPanel { background: @page; border-left: 1px solid @chat-edge; }"
    "QLabel#roomChatStatus { color: @secondary-text; font-size: 13px; padding: 8px 12px; }"
    "QLabel#roomChatHeading { color: @title; font-size: 14px; font-weight: bold; padding: 6px 12px 2px 12px; }"
    "QListWidget { background: @page; color: @title; font-size: 14px; border: none; outline: none; }"
    // Names stand indented under their heading.
    "QListWidget#roomMemberList { padding-left: 26px; }"
    "QListWidget#roomMemberList::item { padding: 3px 0px; }"
    // Rows are read, not picked: the pointer over one changes nothing.
    "QListWidget::item:hover, QListWidget::item:selected { background: transparent; color: @title; }"
    "QListWidget#roomMemberList { border-bottom: 1px solid @chat-edge; }"
    "QLineEdit#roomChatInput { background: @field; color: @title; font-size: 14px;"
    "  border: 1px solid @chat-edge; border-radius: 4px; padding: 6px; }"
    "QPushButton#roomChatSend { background: @chat-accent; color: @on-accent-text; border: none; border-radius: 4px;"
    "  font-size: 14px; padding: 6px 18px; }"
    "QPushButton#roomChatSend:disabled { background: @chat-disabled-fill; color: @chat-disabled-text; }";

// The shown texts are written as UTF-8 bytes, so they do not depend on the encoding the compiler
// assumes for source files.
QString UserText(const char* text) { return QString::fromUtf8(text); }

QString RoleText(LiveRoomRole role) {
  switch (role) {
    case LiveRoomRole::kTeacher:
      return UserText("\xE8\x80\x81\xE5\xB8\x88");  // teacher
    case LiveRoomRole::kAssistant:
      return UserText("\xE5\x8A\xA9\xE6\x95\x99");  // assistant
    // Covers students and any role without a case of its own.
    default:
      return UserText("\xE5\xAD\xA6\xE5\x91\x98");  // student
  }
}

}  // namespace

LiveRoomChatPanel::LiveRoomChatPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("roomChatPanel");
  // Without this attribute a QWidget subclass does not paint the background and border its style
  // sheet gives it.
  setAttribute(Qt::WA_StyledBackground);
  live_colors::Follow(this, [this] { setStyleSheet(live_colors::Sheet(kPanelSheet)); });
  setFixedWidth(kPanelWidth);
  status_ = new QLabel(this);
  status_->setObjectName("roomChatStatus");
  status_->setWordWrap(true);
  auto* members_heading = new QLabel(UserText("\xE6\x88\x90\xE5\x91\x98"), this);  // members
  members_heading->setObjectName("roomChatHeading");
  member_list_ = new QListWidget(this);
  member_list_->setObjectName("roomMemberList");
  member_list_->setFixedHeight(kMemberListHeight);
  member_list_->setSelectionMode(QAbstractItemView::NoSelection);
  auto* chat_heading = new QLabel(UserText("\xE8\x81\x8A\xE5\xA4\xA9"), this);  // chat
  chat_heading->setObjectName("roomChatHeading");
  message_list_ = new QListWidget(this);
  message_list_->setObjectName("roomMessageList");
  // Long messages wrap within the fixed width and are never cut with an ellipsis or scrolled
  // sideways. FitRow relies on this when it works out a row's height.
  message_list_->setWordWrap(true);
  message_list_->setTextElideMode(Qt::ElideNone);
  message_list_->setSpacing(6);
  message_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  message_list_->setSelectionMode(QAbstractItemView::NoSelection);
  message_list_->setFocusPolicy(Qt::NoFocus);
  member_list_->setFocusPolicy(Qt::NoFocus);
  input_ = new QLineEdit(this);
  input_->setObjectName("roomChatInput");
  input_->setMaxLength(kMaxInputLength);
  input_->setPlaceholderText(UserText("\xE8\xAF\xB4\xE7\x82\xB9\xE4\xBB\x80\xE4\xB9\x88\xE2\x80\xA6"));  // say something
  live_colors::FollowHint(input_);
  send_ = new QPushButton(UserText("\xE5\x8F\x91\xE9\x80\x81"), this);  // send
  send_->setObjectName("roomChatSend");
  send_->setCursor(Qt::PointingHandCursor);
  connect(send_, &QPushButton::clicked, this, &LiveRoomChatPanel::Send);
  connect(input_, &QLineEdit::returnPressed, this, &LiveRoomChatPanel::Send);

  auto* write = new QHBoxLayout;
  write->setContentsMargins(12, 8, 12, 12);
  write->addWidget(input_, 1);
  write->addWidget(send_);
  auto* layout = new QVBoxLayout(this);
  // The left margin keeps the panel's border visible beside the lists.
  layout->setContentsMargins(1, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(status_);
  layout->addWidget(members_heading);
  layout->addWidget(member_list_);
  layout->addWidget(chat_heading);
  layout->addWidget(message_list_, 1);
  layout->addLayout(write);
  // The input starts disabled, and stays so until SetCanSend(true) is called.
  SetCanSend(false);
}

void LiveRoomChatPanel::SetStatus(const QString& text) { status_->setText(text); }

void LiveRoomChatPanel::SetCanSend(bool can_send) {
  input_->setEnabled(can_send);
  send_->setEnabled(can_send);
}

// Compares accounts exactly, letter case included.
bool LiveRoomChatPanel::Listed(const QString& account) const {
  for (const LiveRoomMember& listed : members_)
    if (listed.account == account) return true;
  return false;
}

void LiveRoomChatPanel::AddMember(const LiveRoomMember& member) {
  // The first entry for an account stays; a later one with another nick or role is dropped.
  if (Listed(member.account)) return;
  members_.append(member);
  FillMembers();
}

void LiveRoomChatPanel::SetMembers(const QList<LiveRoomMember>& members) {
  members_.clear();
  // Checking against the list being built also removes duplicates within the given one, keeping
  // the first of each.
  for (const LiveRoomMember& member : members)
    if (!Listed(member.account)) members_.append(member);
  FillMembers();
}

// Joins the name, the guest mark, the role and the mark for oneself, in that order. A guest
// without a nick whose account is "u1" reads "u1", guest mark, dot, role.
QString LiveRoomChatPanel::MemberText(const LiveRoomMember& member, const QString& own_account) {
  QString text = member.nick.isEmpty() ? member.account : member.nick;
  if (member.guest) text += UserText("\xEF\xBC\x88\xE6\xB8\xB8\xE5\xAE\xA2\xEF\xBC\x89");  // (guest)
  text += UserText("  \xC2\xB7  ") + RoleText(member.role);
  // Until the own account is known, no member is marked. The comparison ignores letter case.
  if (!own_account.isEmpty() && member.account.compare(own_account, Qt::CaseInsensitive) == 0)
    text += UserText("\xEF\xBC\x88\xE6\x88\x91\xEF\xBC\x89");  // (me)
  return text;
}

void LiveRoomChatPanel::SetOwnAccount(const QString& account) {
  own_account_ = account;
  // The mark is part of each row's text, so the rows have to be made again.
  FillMembers();
}

void LiveRoomChatPanel::FillMembers() {
  member_list_->clear();
  // Teachers first, then assistants, then students, each in the order they came.
  for (LiveRoomRole role : {LiveRoomRole::kTeacher, LiveRoomRole::kAssistant, LiveRoomRole::kStudent})
    for (const LiveRoomMember& member : members_)
      if (member.role == role) {
        // Giving the list as parent appends the item and hands its ownership to the list, so
        // clear() above deletes it.
        auto* item = new QListWidgetItem(MemberText(member, own_account_), member_list_);
        // Teachers and assistants stand out in bold.
        if (role != LiveRoomRole::kStudent) {
          QFont font = member_list_->font();
          font.setBold(true);
          item->setFont(font);
        }
      }
}

QString LiveRoomChatPanel::ShownText(const LiveRoomMessage& message) {
  const QString name = message.mine ? UserText("\xE6\x88\x91")  // me
                                    : (message.from_nick.isEmpty() ? message.from : message.from_nick);
  // The time is in milliseconds since the epoch and shown in local time; zero or less means no
  // time is shown.
  const QString time = message.time > 0 ? QDateTime::fromMSecsSinceEpoch(message.time).toString("HH:mm") : QString();
  // The three values go into one arg() call, which replaces all markers in a single pass. With
  // chained calls, a name containing "%3" would be taken for a marker and receive the body.
  QString text = QString("%1  %2\n%3").arg(name, time, message.body);
  if (message.sending) text += UserText("  \xEF\xBC\x88\xE5\x8F\x91\xE9\x80\x81\xE4\xB8\xAD\xEF\xBC\x89");  // (sending)
  if (message.failed) text += UserText("  \xEF\xBC\x88\xE5\x8F\x91\xE9\x80\x81\xE5\xA4\xB1\xE8\xB4\xA5\xEF\xBC\x89");  // (failed)
  return text;
}

void LiveRoomChatPanel::AppendMessage(const LiveRoomMessage& message) {
  // A message whose id is already shown is ignored, so one delivered twice gets one row.
  for (const LiveRoomMessage& shown : messages_)
    if (shown.id == message.id) return;
  // The message and its row are added together. SetSent finds the row by the message's index, so
  // neither may be inserted, removed or sorted without the other.
  messages_.append(message);
  auto* item = new QListWidgetItem(ShownText(message), message_list_);
  if (message.mine) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The height depends on the text, so this has to follow each change of it.
  FitRow(item);
  message_list_->scrollToBottom();
}

// Ends the sending state of the message with this id and marks it failed if it was not sent. An
// unknown id changes nothing.
void LiveRoomChatPanel::SetSent(const QString& id, bool sent) {
  for (int row = 0; row < messages_.size(); ++row) {
    if (messages_[row].id != id) continue;
    messages_[row].sending = false;
    messages_[row].failed = !sent;
    if (QListWidgetItem* item = message_list_->item(row)) {
      item->setText(ShownText(messages_[row]));
      // The sending mark has gone and a failure mark may have come, which can change the number of
      // lines.
      FitRow(item);
    }
    return;
  }
}

// The list's own size hint gives a row one line; a message has two or more.
void LiveRoomChatPanel::FitRow(QListWidgetItem* item) {
  const QFontMetrics metrics(message_list_->font());
  // Wraps at 360 - 48 = 312 pixels, with a height limit far above what a message needs. The
  // panel's width is fixed, so rows need no new measuring when the window is resized.
  const QRect text = metrics.boundingRect(QRect(0, 0, kMessageTextWidth, 1 << 20), Qt::TextWordWrap, item->text());
  item->setSizeHint(QSize(kMessageTextWidth, text.height() + 4));
}

// Runs for both the button and the Enter key. Text of nothing but spaces is not sent and stays in
// the field.
void LiveRoomChatPanel::Send() {
  const QString text = input_->text().trimmed();
  if (text.isEmpty() || !send_->isEnabled()) return;
  // The text was copied above, so the field can be emptied first and is ready for new input when
  // the receivers run.
  input_->clear();
  emit SendSignal(text);
}

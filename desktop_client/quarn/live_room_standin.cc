/*
 * Carries one room window from entry to close. The room id leads to a password prompt, a refusal,
 * a room without chat or a chatroom, and the outcome goes out through Answer on a later turn of
 * the event loop. EnterChat connects the chatroom's signals to the chat panel and the OnChat
 * handlers, and Entered fills the labels and answers 0. Closing starts in CloseRoom, waits for the
 * chatroom to be left if one is still in use, and ends in FinishClose. The flags chat_over_,
 * closing_ and closed_ decide whether that wait is needed and keep the closing to a single report.
 */
#include "quarn/live_room_standin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "quarn/common_application.h"
#include "quarn/live_colors.h"
#include "quarn/live_room_chat_panel.h"
#include "quarn/log_handler.h"
#include "quarn/yub_chatroom_room.h"

namespace {

// Selects the interactive title in Entered; other room types get the live class title.
constexpr int kInteractiveRoom = 2;
// Answer closes the room for codes other than 0 and 1, so this one ends the window as well as
// refusing the entry.
constexpr int kRefused = 2;
// Exit reasons of the chatroom library.
constexpr int kRoomInvalid = 1;
constexpr int kKickedByManager = 2;
constexpr int kEnteredElsewhere = 3;
constexpr int kBlacklisted = 5;
// Link conditions of the chatroom library.
constexpr int kLinkUp = 0;
constexpr int kLinkRetrying = 1;

QString UserText(const char* text) { return QString::fromUtf8(text); }

// Reasons without a case of their own, 4 for example, get the general text with the number in
// place of %1.
QString LeftText(int reason) {
  switch (reason) {
    case kRoomInvalid:
      return UserText("\xE7\x9B\xB4\xE6\x92\xAD\xE9\x97\xB4\xE5\xB7\xB2\xE5\x85\xB3\xE9\x97\xAD");  // the room was closed
    case kKickedByManager:
      return UserText("\xE4\xBD\xA0\xE5\xB7\xB2\xE8\xA2\xAB\xE7\xAE\xA1\xE7\x90\x86\xE5\x91\x98\xE7\xA7\xBB\xE5\x87\xBA"
                      "\xE6\x88\xBF\xE9\x97\xB4");  // removed by a manager
    case kEnteredElsewhere:
      return UserText("\xE4\xBD\xA0\xE5\xB7\xB2\xE5\x9C\xA8\xE5\x85\xB6\xE4\xBB\x96\xE8\xAE\xBE\xE5\xA4\x87\xE8\xBF\x9B"
                      "\xE5\x85\xA5\xE6\x88\xBF\xE9\x97\xB4");  // entered on another device
    case kBlacklisted:
      return UserText("\xE4\xBD\xA0\xE5\xB7\xB2\xE8\xA2\xAB\xE7\xA6\x81\xE6\xAD\xA2\xE8\xBF\x9B\xE5\x85\xA5\xE6\x88\xBF"
                      "\xE9\x97\xB4");  // not allowed in the room
    default:
      return UserText("\xE4\xBD\xA0\xE5\xB7\xB2\xE7\xA6\xBB\xE5\xBC\x80\xE6\x88\xBF\xE9\x97\xB4\xEF\xBC\x88%1\xEF\xBC\x89")
          .arg(reason);  // you left the room (reason)
  }
}

// The cast gives null when the application object is missing or of another class; the nickname is
// then empty.
QString Nickname() {
  auto* app = qobject_cast<CommonApplication*>(QCoreApplication::instance());
  return app ? app->nickname : QString();
}

}  // namespace

LiveRoomStandin::LiveRoomStandin(int room_type, const QString& client_type, QWidget* parent)
    : LiveBaseRoomWidget(parent), room_type_(room_type), client_type_(client_type) {
  setMinimumSize(960, 600);
  auto* stage = new QWidget(GetContentWidget());
  title_ = new QLabel(stage);
  title_->setObjectName("LableTitle");
  title_->setAlignment(Qt::AlignCenter);
  details_ = new QLabel(stage);
  details_->setAlignment(Qt::AlignCenter);
  // On the room's ground, which the appearance gives: a label left to Qt's
  // palette would stay black on the dark one.
  live_colors::Follow(details_, [this] { details_->setStyleSheet(live_colors::Sheet("color:@text;")); });
  auto* leave = new QPushButton(UserText("\xE7\xA6\xBB\xE5\xBC\x80\xE6\x88\xBF\xE9\x97\xB4"), stage);  // leave room
  leave->setObjectName("MessageYes");
  leave->setFixedSize(160, 40);
  leave->setCursor(Qt::PointingHandCursor);
  connect(leave, &QPushButton::clicked, this, &LiveRoomStandin::CloseRoom);
  auto* stage_layout = new QVBoxLayout(stage);
  stage_layout->addStretch();
  stage_layout->addWidget(title_);
  stage_layout->addSpacing(16);
  stage_layout->addWidget(details_);
  stage_layout->addSpacing(32);
  stage_layout->addWidget(leave, 0, Qt::AlignHCenter);
  stage_layout->addStretch();
  chat_panel_ = new LiveRoomChatPanel(GetContentWidget());
  auto* layout = new QHBoxLayout(GetContentWidget());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Only the stage has a stretch factor, so it takes the extra width when the window grows.
  layout->addWidget(stage, 1);
  layout->addWidget(chat_panel_);
}

void LiveRoomStandin::EnterRoom(const QString& room_id, const QString&, const QString& lesson_id) {
  // Stored before the branches: after a password prompt ContinueEnterRoom receives only the text,
  // and EnterChat and Entered read the ids from these members.
  room_id_ = room_id;
  lesson_id_ = lesson_id;
  create_log(QString("room: entering room %1 (kind %2)").arg(room_id).arg(room_type_));
  if (room_id.startsWith(kLockedPrefix)) {
    Answer(1, UserText("\xE8\xAF\xB7\xE8\xBE\x93\xE5\x85\xA5\xE6\x88\xBF\xE9\x97\xB4\xE5\xAF\x86\xE7\xA0\x81"),
           QString());  // enter the room password
  } else if (room_id.startsWith(kClosedPrefix)) {
    Answer(kRefused, QString(), UserText("\xE7\x9B\xB4\xE6\x92\xAD\xE5\xB7\xB2\xE7\xBB\x93\xE6\x9D\x9F"));  // the live has ended
  } else {
    EnterChat();
  }
}

// A wrong text answers 1 again, which keeps the room open for another try. With the right one, an
// id such as "locked-7" still does not parse as a number, so EnterChat makes it a room without
// chat.
void LiveRoomStandin::ContinueEnterRoom(const QString& text) {
  if (text == QLatin1String(kPassword)) {
    EnterChat();
    return;
  }
  Answer(1,
         UserText("\xE5\xAF\x86\xE7\xA0\x81\xE9\x94\x99\xE8\xAF\xAF\xEF\xBC\x8C\xE8\xAF\xB7\xE9\x87\x8D\xE6\x96\xB0"
                  "\xE8\xBE\x93\xE5\x85\xA5"),
         QString());  // wrong password, enter it again
}

void LiveRoomStandin::EnterChat() {
  bool number = false;
  // The flag is false for text that is not a number and for one too large for 64 bits. "0" and
  // "-5" do parse, so the range is checked separately.
  const qint64 chatroom_id = room_id_.toLongLong(&number);
  if (!number || chatroom_id <= 0) {
    chat_panel_->SetStatus(UserText("\xE6\x9C\xAC\xE8\xAF\xBE\xE5\xA0\x82\xE6\xB2\xA1\xE6\x9C\x89\xE8\x81\x8A\xE5\xA4\xA9"
                                    "\xE5\xAE\xA4"));  // this class has no chatroom
    chat_over_ = true;
    Entered();
    return;
  }
  chat_panel_->SetStatus(UserText("\xE6\xAD\xA3\xE5\x9C\xA8\xE8\xBF\x9B\xE5\x85\xA5\xE8\x81\x8A\xE5\xA4\xA9\xE5\xAE\xA4"
                                  "\xE2\x80\xA6"));  // entering the chatroom
  chatroom_ = new YubChatroomRoom(this);
  // The signals are connected before Enter is called, so that none sent during that call is
  // missed.
  connect(chatroom_, &YubChatroomRoom::EnteredSignal, this, &LiveRoomStandin::OnChatEntered);
  connect(chatroom_, &YubChatroomRoom::EnterFailedSignal, this, &LiveRoomStandin::OnChatEnterFailed);
  connect(chatroom_, &YubChatroomRoom::LeftSignal, this, &LiveRoomStandin::OnChatLeft);
  connect(chatroom_, &YubChatroomRoom::LinkSignal, this, &LiveRoomStandin::OnChatLink);
  connect(chatroom_, &YubChatroomRoom::MessagesSignal, chat_panel_, [this](const QList<LiveRoomMessage>& messages) {
    for (const LiveRoomMessage& message : messages) chat_panel_->AppendMessage(message);
  });
  connect(chatroom_, &YubChatroomRoom::SendResultSignal, chat_panel_, &LiveRoomChatPanel::SetSent);
  connect(chatroom_, &YubChatroomRoom::MembersSignal, chat_panel_, &LiveRoomChatPanel::SetMembers);
  // With the chatroom as context object, the connection ends when the chatroom is destroyed. The
  // message is shown at once, and its id lets SetSent find it later and lets AppendMessage skip a
  // second copy.
  connect(chat_panel_, &LiveRoomChatPanel::SendSignal, chatroom_, [this](const QString& text) {
    const LiveRoomMessage sent = chatroom_->SendText(text);
    if (!sent.id.isEmpty()) chat_panel_->AppendMessage(sent);
  });
  chatroom_->Enter(chatroom_id, Nickname());
}

// OnChatLink runs first because it replaces the whole status text; the online count is then
// appended to it. A later link change writes the status anew, without the count.
void LiveRoomStandin::OnChatEntered(int online_count, const LiveRoomMember& me) {
  OnChatLink(kLinkUp);
  // A negative count leaves the status without a number.
  if (online_count >= 0)
    chat_panel_->SetStatus(chat_panel_->StatusLabel()->text() +
                           UserText("  \xC2\xB7  \xE5\x9C\xA8\xE7\xBA\xBF %1 \xE4\xBA\xBA").arg(online_count));  // online
  // The account is set before the member is added, so the panel already knows it when the row for
  // this user comes in.
  chat_panel_->SetOwnAccount(me.account);
  chat_panel_->AddMember(me);
  Entered();
}

void LiveRoomStandin::OnChatEnterFailed(int code) {
  // Set before answering, because the refusal makes Answer call CloseRoom, which would otherwise
  // call Exit and wait for a chatroom that was not entered.
  chat_over_ = true;
  Answer(kRefused, QString(),
         UserText("\xE8\xBF\x9B\xE5\x85\xA5\xE8\x81\x8A\xE5\xA4\xA9\xE5\xAE\xA4\xE5\xA4\xB1\xE8\xB4\xA5\xEF\xBC\x88%1\xEF\xBC\x89")
             .arg(code));  // could not enter the chatroom (code)
}

void LiveRoomStandin::OnChatLeft(int, int reason) {
  chat_over_ = true;
  chat_panel_->SetCanSend(false);
  // This is the end of a leave that CloseRoom began. Calling CloseRoom again would stop at its
  // closing_ check, so the closing is finished directly.
  if (closing_) {
    FinishClose();
    return;
  }
  // Left without being asked: kicked out, or the room went away.
  emit KickedSignal(LeftText(reason));
  // Since chat_over_ is already true, this goes straight to FinishClose without another Exit.
  // KickedSignal has been emitted by then, so the reason precedes RoomClosedSignal.
  CloseRoom();
}

// Writing follows the link: it is allowed while the link is up and blocked during a retry.
// Conditions other than the two named ones show as disconnected.
void LiveRoomStandin::OnChatLink(int condition) {
  chat_panel_->SetCanSend(condition == kLinkUp);
  if (condition == kLinkUp)
    chat_panel_->SetStatus(UserText("\xE8\x81\x8A\xE5\xA4\xA9\xE5\xAE\xA4\xE5\xB7\xB2\xE8\xBF\x9E\xE6\x8E\xA5"));  // connected
  else if (condition == kLinkRetrying)
    chat_panel_->SetStatus(UserText("\xE8\x81\x8A\xE5\xA4\xA9\xE5\xAE\xA4\xE9\x87\x8D\xE8\xBF\x9E\xE4\xB8\xAD\xE2\x80\xA6"));  // reconnecting
  else
    chat_panel_->SetStatus(UserText("\xE8\x81\x8A\xE5\xA4\xA9\xE5\xAE\xA4\xE5\xB7\xB2\xE6\x96\xAD\xE5\xBC\x80"));  // disconnected
}

void LiveRoomStandin::Entered() {
  const bool interactive = room_type_ == kInteractiveRoom;
  title_->setText(UserText(interactive ? "\xE4\xBA\x92\xE5\x8A\xA8\xE8\xAF\xBE\xE5\xA0\x82"     // interactive class
                                       : "\xE7\x9B\xB4\xE6\x92\xAD\xE8\xAF\xBE\xE5\xA0\x82"));  // live class
  // The two-argument arg() fills both places in one pass, so a "%2" inside the room id would not
  // be taken for a placeholder.
  details_->setText(UserText("\xE6\x88\xBF\xE9\x97\xB4 %1  \xC2\xB7  \xE8\xAF\xBE\xE8\x8A\x82 %2")  // room, lesson
                        .arg(room_id_, lesson_id_));
  setWindowTitle(title_->text());
  Answer(0, QString(), QString());
}

void LiveRoomStandin::Answer(int code, const QString& prompt, const QString& text) {
  // The client expects the answer later, as from a real room server.
  QTimer::singleShot(0, this, [this, code, prompt, text] {
    emit RoomEnterResultSignal(code, prompt, text);
    // Code 1 waits for a password and 0 means entered, so both keep the room open. For other codes
    // the result is emitted before the closing starts.
    if (code != 0 && code != 1) CloseRoom();
  });
}

void LiveRoomStandin::CloseRoom() {
  if (closing_ || closed_) return;
  // Set before Exit, so that a LeftSignal arriving even during that call is taken as the requested
  // leave and not as a kick-out.
  closing_ = true;
  hide();
  // The chatroom is left first; the room is closed once it is.
  if (chatroom_ && !chat_over_) {
    chatroom_->Exit();
    // FinishClose is not called here; OnChatLeft does it when the chatroom reports that it was
    // left.
    return;
  }
  FinishClose();
}

void LiveRoomStandin::FinishClose() {
  if (closed_) return;
  closed_ = true;
  create_log("room: closed " + room_id_);
  emit RoomClosedSignal();
}

void LiveRoomStandin::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from closing the window itself; CloseRoom hides it and leaves the
  // chatroom first.
  event->ignore();
  CloseRoom();
}

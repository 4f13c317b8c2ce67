/*
 * Keeps the session rows and the open peer's messages as plain lists and rebuilds the list widgets
 * from them after changes. A row click or ToggleChatting leads to OpenConversation, which empties
 * the messages and asks the handler for the newest page; OnMessages merges the answer, and
 * scrolling to the top asks for the page before it. History, live arrivals and sent replies all
 * pass through Merge, which keeps them in time order and matches copies by id. InitIM has to run
 * once the handler exists, since answers arrive only through its connections.
 */
#include "quarn/live_p2p_chat_widget.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include "quarn/common_application.h"
#include "quarn/live_colors.h"
#include "quarn/live_http.h"
#include "quarn/live_p2p_delegates.h"

namespace {

constexpr int kPortraitTimeoutMs = 11000;
constexpr int kSessionColumnWidth = 260;

// The window's colours are named: the application's appearance gives them.
const char kChatSheet[] =
    "QListWidget { background: @page; border: none; outline: none; }"
    "QListWidget#p2pSessionList { border-right: 1px solid @chat-edge; }"
    "QWidget#p2pChatPanel { background: @page; }"
    "QLabel#p2pPeerName { color: @title; font-size: 16px; font-weight: bold; padding: 10px 16px;"
    "  border-bottom: 1px solid @chat-edge; background: @page; }"
    "QListWidget#p2pMessageList { border-bottom: 1px solid @chat-edge; padding-top: 12px; }"
    "QPlainTextEdit#p2pReplyEdit { background: @field; color: @title; font-size: 14px;"
    "  border: 1px solid @chat-field-edge; border-radius: 4px; padding: 6px; }"
    "QPlainTextEdit#p2pReplyEdit:focus { border-color: @chat-accent; }"
    "QPushButton#p2pSendButton { background: @chat-accent; color: @on-accent-text; border: none; border-radius: 4px;"
    "  font-size: 14px; padding: 6px 22px; }"
    "QPushButton#p2pSendButton:disabled { background: @chat-disabled-fill; color: @chat-disabled-text; }";

QString UserText(const char* text) { return QString::fromUtf8(text); }

// A time of 0 or less gives an empty text, as for a conversation that has no message yet. In local
// time, a message from today shows as 14:05 and one from an earlier day as 03-09.
QString SessionTime(qint64 ms) {
  if (ms <= 0) return QString();
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms);
  return time.date() == QDate::currentDate() ? time.toString("HH:mm") : time.toString("MM-dd");
}

QString MessageTime(qint64 ms) { return ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms).toString("MM-dd HH:mm") : QString(); }

// Received messages, and states not listed here, show no text.
QString StateText(int state) {
  switch (state) {
    case kLiveIMSending:
      return UserText("\xE5\x8F\x91\xE9\x80\x81\xE4\xB8\xAD");  // sending
    case kLiveIMSent:
      return UserText("\xE5\xB7\xB2\xE5\x8F\x91\xE9\x80\x81");  // sent
    case kLiveIMSendFailed:
      return UserText("\xE5\x8F\x91\xE9\x80\x81\xE5\xA4\xB1\xE8\xB4\xA5");  // failed
    default:
      return QString();
  }
}

// Compares times only; messages with equal times are left in their existing order by the stable
// sort in Merge.
bool Older(const LiveIMMessageData& a, const LiveIMMessageData& b) { return a.time < b.time; }

}  // namespace

LiveP2PChatWidget::LiveP2PChatWidget(QWidget* parent) : LiveBaseWidget(parent) {
  setWindowTitle(UserText("\xE7\xA7\x81\xE8\x81\x8A"));  // private chat
  resize(860, 600);
  BuildLayout();
}

void LiveP2PChatWidget::BuildLayout() {
  QWidget* content = GetContentWidget();
  session_list_ = new QListWidget(content);
  session_list_->setObjectName("p2pSessionList");
  session_list_->setFixedWidth(kSessionColumnWidth);
  // A view does not take ownership of its delegate, so the list is made the parent and deletes it.
  session_list_->setItemDelegate(new LiveP2PSessionDelegate(session_list_));
  session_list_->setMouseTracking(true);

  auto* panel = new QWidget(content);
  panel->setObjectName("p2pChatPanel");
  panel->setAttribute(Qt::WA_StyledBackground);
  peer_label_ = new QLabel(panel);
  peer_label_->setObjectName("p2pPeerName");
  // Without this QLabel would guess the format, and a name containing tags would be rendered as
  // rich text.
  peer_label_->setTextFormat(Qt::PlainText);
  message_list_ = new QListWidget(panel);
  message_list_->setObjectName("p2pMessageList");
  message_list_->setItemDelegate(new LiveP2PMessageDelegate(message_list_));
  message_list_->setResizeMode(QListView::Adjust);
  // Scroll values are pixels, not rows, so the position put back after a refill can lie inside a
  // tall message.
  message_list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  message_list_->setSelectionMode(QAbstractItemView::NoSelection);
  message_list_->setFocusPolicy(Qt::NoFocus);
  reply_ = new QPlainTextEdit(panel);
  reply_->setObjectName("p2pReplyEdit");
  reply_->setFixedHeight(90);
  reply_->setPlaceholderText(UserText("\xE8\xAF\xB4\xE7\x82\xB9\xE4\xBB\x80\xE4\xB9\x88\xE2\x80\xA6"));  // say something
  live_colors::FollowHint(reply_);
  send_button_ = new QPushButton(UserText("\xE5\x8F\x91\xE9\x80\x81"), panel);  // send
  send_button_->setObjectName("p2pSendButton");

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(10, 6, 14, 10);
  buttons->addStretch(1);
  buttons->addWidget(send_button_);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(peer_label_);
  column->addWidget(message_list_, 1);
  // The reply box sits inside the panel's margins, a box of its own.
  auto* reply_row = new QHBoxLayout;
  reply_row->setContentsMargins(14, 10, 14, 0);
  reply_row->addWidget(reply_);
  column->addLayout(reply_row);
  column->addLayout(buttons);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(session_list_);
  row->addWidget(panel, 1);
  live_colors::Follow(content, [content] { content->setStyleSheet(live_colors::Sheet(kChatSheet)); });
  // There is nobody to write to until OpenConversation has set a peer and enables both.
  reply_->setEnabled(false);
  send_button_->setEnabled(false);

  connect(session_list_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Rebuilding the list also changes the current row; filling_ keeps that from opening a
    // conversation again. Row -1 means no selection.
    if (!filling_ && row >= 0 && row < sessions_.size()) OpenConversation(sessions_[row].id);
  });
  connect(send_button_, &QPushButton::clicked, this, &LiveP2PChatWidget::SendReply);
  auto* send_keys = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_Return), reply_);
  // The shortcut works only while the reply box has the focus; Return alone still starts a new
  // line there.
  send_keys->setContext(Qt::WidgetShortcut);
  connect(send_keys, &QShortcut::activated, this, &LiveP2PChatWidget::SendReply);
  connect(message_list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // A list short enough to need no scrolling has a maximum of 0 and is kept from asking for
    // older messages here.
    if (value == message_list_->verticalScrollBar()->minimum() && message_list_->verticalScrollBar()->maximum() > 0)
      LoadOlder();
  });
}

// Looked up on every use and not stored. The result is null when the application is of another
// class or has no handler, so callers must check it.
LiveIM* LiveP2PChatWidget::Handler() const {
  auto* app = qobject_cast<CommonApplication*>(QCoreApplication::instance());
  return app ? app->im_handler : nullptr;
}

void LiveP2PChatWidget::ChangeToActive() {
  showNormal();
  raise();
  activateWindow();
  // What reached the open conversation while the window was away is now in
  // front of the user; a first page still on its way marks it when it lands.
  const bool first_page_pending = loading_ && messages_.isEmpty();
  // While the first page is pending there is no received message to send a receipt for, so
  // OnMessages does the marking. With an unread count of 0 the handler is not called.
  if (!first_page_pending && OpenUnread() > 0) MarkOpenRead();
}

// Gives 0 when no row matches the open peer. The count comes from the last SetSessions and does
// not drop by itself after MarkOpenRead; a new session list has to bring the lower value.
int LiveP2PChatWidget::OpenUnread() const {
  for (const LiveIMSessionData& session : sessions_)
    if (session.id == peer_) return session.unread;
  return 0;
}

void LiveP2PChatWidget::InitIM() {
  LiveIM* im = Handler();
  if (!im) return;
  // Queued delivery moves the calls to this widget's thread, as the signals may come from
  // messaging threads. The unique flag makes a repeated InitIM on the same handler add no second
  // connection, which would run each slot twice.
  const auto queued = static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection);
  connect(im, &LiveIM::IMSessionsResultSignal, this, &LiveP2PChatWidget::SetSessions, queued);
  connect(im, &LiveIM::IMMessagesResultSignal, this, &LiveP2PChatWidget::OnMessages, queued);
  connect(im, &LiveIM::IMMessageSignal, this, &LiveP2PChatWidget::OnMessage, queued);
  connect(im, &LiveIM::IMSendStateSignal, this, &LiveP2PChatWidget::OnSendState, queued);
  connect(im, &LiveIM::IMUserCardsSignal, this, &LiveP2PChatWidget::OnUserCards, queued);
}

QString LiveP2PChatWidget::DisplayName(const QString& accid) const {
  const QString name = users_.value(accid).name;
  return name.isEmpty() ? accid : name;
}

// Text and tips show their body; the other kinds show a bracketed label, with the file's name
// added when the attachment has one and the robot's body used in place of its label when it is not
// empty.
QString LiveP2PChatWidget::ShownText(int kind, const QString& body, const QString& attach) {
  switch (kind) {
    case kLiveIMText:
    case kLiveIMTips:
      return body;
    case kLiveIMImage:
      return UserText("[\xE5\x9B\xBE\xE7\x89\x87]");  // picture
    case kLiveIMAudio:
      return UserText("[\xE8\xAF\xAD\xE9\x9F\xB3]");  // voice
    case kLiveIMVideo:
      return UserText("[\xE8\xA7\x86\xE9\xA2\x91]");  // video
    case kLiveIMLocation:
      return UserText("[\xE4\xBD\x8D\xE7\xBD\xAE]");  // location
    case kLiveIMFile: {
      // An empty or malformed attachment yields an empty object and so an empty name, leaving just
      // the label. Session rows rely on this, as they pass no attachment.
      const QString name = QJsonDocument::fromJson(attach.toUtf8()).object().value("name").toString();
      return UserText("[\xE6\x96\x87\xE4\xBB\xB6] ") + name;  // file
    }
    case kLiveIMNotification:
      return UserText("[\xE9\x80\x9A\xE7\x9F\xA5]");  // notice
    case kLiveIMRobot:
      return body.isEmpty() ? UserText("[\xE6\x9C\xBA\xE5\x99\xA8\xE4\xBA\xBA\xE6\xB6\x88\xE6\x81\xAF]") : body;
    case kLiveIMCustom:
      return UserText("[\xE8\x87\xAA\xE5\xAE\x9A\xE4\xB9\x89\xE6\xB6\x88\xE6\x81\xAF]");  // custom message
    default:
      return UserText("[\xE6\x9A\x82\xE4\xB8\x8D\xE6\x94\xAF\xE6\x8C\x81\xE7\x9A\x84\xE6\xB6\x88\xE6\x81\xAF]");
  }
}

void LiveP2PChatWidget::SetSessions(int, QList<LiveIMSessionData> sessions) {
  // With no conversation open there is no row to preserve, so the search starts out satisfied.
  bool has_open = peer_.isEmpty();
  for (const LiveIMSessionData& session : sessions) has_open = has_open || session.id == peer_;
  // A conversation opened before its first message keeps its row.
  if (!has_open) {
    // Only the id is filled in, so the row's name comes from users_ or falls back to the account.
    // Rows that ToggleChatting added for other peers are not put back.
    LiveIMSessionData open;
    open.id = peer_;
    sessions.prepend(open);
  }
  sessions_ = sessions;
  FillSessionList();
  AskForCards(sessions_);
  // Covers messages that arrived in the open conversation: OnMessage shows them but does not mark
  // them, and the unread count reported here triggers it.
  if (isVisible() && OpenUnread() > 0) MarkOpenRead();
}

void LiveP2PChatWidget::ToggleChatting(const QString& account, const QString& name) {
  if (account.isEmpty()) return;
  bool known = false;
  for (const LiveIMSessionData& session : sessions_) known = known || session.id == account;
  if (!known) {
    LiveIMSessionData session;
    session.id = account;
    session.name = name;
    sessions_.prepend(session);
  }
  // The given name is also stored as a provisional card, because SetSessions replaces the rows and
  // with them the name set above. A name already known from a card wins, and a card arriving later
  // overwrites this one.
  if (!name.isEmpty() && users_.value(account).name.isEmpty()) users_[account] = LiveIMUserData{account, name, QString()};
  OpenConversation(account);
}

void LiveP2PChatWidget::OpenConversation(const QString& peer) {
  if (peer.isEmpty()) return;
  peer_ = peer;
  messages_.clear();
  all_loaded_ = false;
  // Set before the query so that scrolling cannot start a second request, and so that OnMessages
  // accepts the answer.
  loading_ = true;
  peer_label_->setText(DisplayName(peer));
  reply_->setEnabled(true);
  send_button_->setEnabled(true);
  FillSessionList();
  // Empties the view at once, so the previous peer's messages are not shown under the new name
  // while the page is on its way.
  FillMessageList(true);
  if (LiveIM* im = Handler()) im->QueryMessages(peer, kPageSize, 0);
}

void LiveP2PChatWidget::LoadOlder() {
  LiveIM* im = Handler();
  // One request runs at a time, and none once the history has ended. The list must not be empty,
  // because its first message supplies the time limit below.
  if (!im || peer_.isEmpty() || loading_ || all_loaded_ || messages_.isEmpty()) return;
  loading_ = true;
  // Merge keeps the oldest message first, so its time is the boundary for the next page.
  im->QueryMessages(peer_, kPageSize, messages_.first().time);
}

void LiveP2PChatWidget::OnMessages(QString peer, QList<LiveIMMessageData> messages) {
  // Drops an answer for a conversation the user has since left, and one that no pending request is
  // waiting for.
  if (peer != peer_ || !loading_) return;
  // Must be read before Merge fills the list.
  const bool first_page = messages_.isEmpty();
  loading_ = false;
  QScrollBar* bar = message_list_->verticalScrollBar();
  // Older messages go in above, so the distance to the end is what to keep. With a maximum of 500
  // and a value of 0 it is 500; if the maximum then becomes 1300, the bar is set to 800.
  const int from_bottom = bar->maximum() - bar->value();
  const int added = Merge(messages);
  // A page of 12 out of 20 is the last one. A full page that brought nothing new also ends the
  // history, as the next request would have the same time limit and could repeat forever.
  if (messages.size() < kPageSize || added == 0) all_loaded_ = true;
  FillMessageList(first_page);
  if (!first_page) bar->setValue(bar->maximum() - from_bottom);
  // The newest messages are now in front of the user.
  if (first_page) MarkOpenRead();
}

void LiveP2PChatWidget::OnMessage(LiveIMMessageData message) {
  // Messages of other conversations are not kept here; their rows change when the next session
  // list arrives.
  if (message.peer != peer_) return;
  Merge({message});
  FillMessageList(true);
}

void LiveP2PChatWidget::OnSendState(QString id, int state) {
  // Delivery is queued, so SendReply has merged its message before the outcome can arrive. An id
  // that is not in the open conversation is ignored.
  for (LiveIMMessageData& message : messages_)
    if (message.id == id && message.Outgoing()) {
      message.state = state;
      FillMessageList(false);
      return;
    }
}

void LiveP2PChatWidget::OnUserCards(QList<LiveIMUserData> users) {
  for (const LiveIMUserData& user : users) {
    // Stored before the refills below, which read the names from users_; the portrait comes later
    // and refreshes the session list by itself.
    users_[user.accid] = user;
    FetchPortrait(user);
  }
  if (!peer_.isEmpty()) peer_label_->setText(DisplayName(peer_));
  FillSessionList();
  FillMessageList(false);
}

int LiveP2PChatWidget::Merge(const QList<LiveIMMessageData>& messages) {
  int added = 0;
  for (const LiveIMMessageData& message : messages) {
    // SendText and the history are expected to match the open peer; anything else must not mix
    // into this list.
    if (message.peer != peer_) continue;
    bool replaced = false;
    for (LiveIMMessageData& shown : messages_)
      if (shown.id == message.id) {
        // A copy from the history or the library is newer news than a
        // sending state shown here, unless it says less.
        const int state = shown.state == kLiveIMSent && message.state == kLiveIMSending ? shown.state : message.state;
        shown = message;
        shown.state = state;
        replaced = true;
      }
    if (!replaced) {
      messages_.append(message);
      ++added;
    }
  }
  // Messages were appended regardless of age, and LoadOlder and MarkOpenRead both depend on
  // oldest-first order.
  std::stable_sort(messages_.begin(), messages_.end(), Older);
  return added;
}

void LiveP2PChatWidget::MarkOpenRead() {
  LiveIM* im = Handler();
  if (!im || peer_.isEmpty()) return;
  LiveIMMessageData last_received;
  // The last match wins: with messages received at 100 and 300 and sent at 200 and 400, the one
  // from 300 is passed. If none was received, the id stays empty and no receipt is due.
  for (const LiveIMMessageData& message : messages_)
    if (!message.Outgoing()) last_received = message;
  im->MarkRead(peer_, last_received);
}

void LiveP2PChatWidget::AskForCards(const QList<LiveIMSessionData>& sessions) {
  LiveIM* im = Handler();
  QStringList wanted;
  for (const LiveIMSessionData& session : sessions)
    if (!cards_asked_.contains(session.id)) {
      cards_asked_.insert(session.id);
      wanted.append(session.id);
    }
  if (im && !wanted.isEmpty()) im->QueryUserCards(wanted);
}

void LiveP2PChatWidget::FetchPortrait(const LiveIMUserData& user) {
  const QUrl url(user.icon);
  if (portraits_.contains(user.accid) || (url.scheme() != "https" && url.scheme() != "http")) return;
  // The empty picture marks the account as requested, so another card does not start a second
  // download. It stays after a failure, which therefore is not retried.
  portraits_.insert(user.accid, QPixmap());
  auto* request = new LiveHttp_v2(this);
  const QString accid = user.accid;
  connect(request, &LiveHttp_v2::HttpResultSignal, this, [this, request, accid](bool ok, const QByteArray& body) {
    // The request is still emitting its signal here, so it is deleted later from the event loop.
    request->deleteLater();
    QPixmap picture;
    if (ok && picture.loadFromData(body)) {
      portraits_[accid] = picture;
      FillSessionList();
    }
  });
  request->Get(user.icon, kPortraitTimeoutMs);
}

void LiveP2PChatWidget::FillSessionList() {
  // clear() and setCurrentRow() both emit row changes, which must not be taken for clicks.
  filling_ = true;
  session_list_->clear();
  int current = -1;
  for (int i = 0; i < sessions_.size(); ++i) {
    const LiveIMSessionData& session = sessions_[i];
    QString name = users_.value(session.id).name;
    // The card's name comes first, then the session's own name, then the account.
    if (name.isEmpty()) name = session.name.isEmpty() ? session.id : session.name;
    auto* item = new QListWidgetItem(name, session_list_);
    item->setData(p2p_paint::kIdRole, session.id);
    item->setData(p2p_paint::kNameRole, name);
    item->setData(p2p_paint::kTextRole, ShownText(session.last_type, session.last_message, QString()));
    item->setData(p2p_paint::kTimeRole, SessionTime(session.time));
    item->setData(p2p_paint::kUnreadRole, session.unread);
    item->setData(p2p_paint::kPortraitRole, portraits_.value(session.id));
    if (session.id == peer_) current = i;
  }
  // When no row belongs to the open peer this is -1, which leaves nothing selected.
  session_list_->setCurrentRow(current);
  filling_ = false;
}

void LiveP2PChatWidget::FillMessageList(bool keep_bottom) {
  QScrollBar* bar = message_list_->verticalScrollBar();
  // Read before clear(), which resets the scroll position.
  const int value = bar->value();
  auto* app = qobject_cast<CommonApplication*>(QCoreApplication::instance());
  const QString own_name = app && !app->nickname.isEmpty() ? app->nickname : UserText("\xE6\x88\x91");  // me
  message_list_->clear();
  for (const LiveIMMessageData& message : messages_) {
    auto* item = new QListWidgetItem(message_list_);
    item->setData(p2p_paint::kIdRole, message.id);
    item->setData(p2p_paint::kNameRole, message.Outgoing() ? own_name : DisplayName(message.from));
    item->setData(p2p_paint::kTextRole, ShownText(message.kind, message.body, message.attach));
    item->setData(p2p_paint::kTimeRole, MessageTime(message.time));
    item->setData(p2p_paint::kOutgoingRole, message.Outgoing());
    item->setData(p2p_paint::kStateRole, StateText(message.state));
    item->setData(p2p_paint::kFailedRole, message.state == kLiveIMSendFailed);
  }
  if (keep_bottom)
    message_list_->scrollToBottom();
  else
    bar->setValue(value);
}

void LiveP2PChatWidget::SendReply() {
  LiveIM* im = Handler();
  const QString text = reply_->toPlainText().trimmed();
  if (!im || peer_.isEmpty() || text.isEmpty()) return;
  LiveIMMessageData message = im->SendText(peer_, text);
  // The new id must be unique, as Merge would otherwise overwrite an earlier failed message; the
  // current time also sorts the entry after older ones.
  if (message.id.isEmpty()) {
    // Not handed to the library at all: shown as failed, the text kept.
    message.id = "unsent-" + QString::number(QDateTime::currentMSecsSinceEpoch());
    message.peer = peer_;
    message.body = text;
    message.time = QDateTime::currentMSecsSinceEpoch();
    message.state = kLiveIMSendFailed;
  } else {
    reply_->clear();
  }
  Merge({message});
  FillMessageList(true);
}

// The private-chat window of the client over the IM library against the
// development messaging server: the student is this process's library,
// signed in through the main window; the teacher is a second library in its
// own process (vorlin_teacher_peer).
#include <memory>

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStringList>
#include <QTemporaryDir>

#include "account_test_support.h"
#include "devserver/dev_receipt_service.h"
#include "devserver/dev_server.h"
#include "devserver/dev_talk_service.h"
#include "quarn/live_im.h"
#include "quarn/live_p2p_chat_widget.h"
#include "shell/application.h"
#include "shell/vesk_login_widget.h"
#include "shell/vesk_main_widget.h"
#include "peer_process.h"
#include "shell_test_support.h"

namespace {

using testing_support::DevReceiptService;
using testing_support::DevServer;
using testing_support::DevTalkService;

constexpr char kStudent[] = "vorlin_10086";
constexpr char kLi[] = "vorlin_teacher_li";
constexpr int kLiHeld = 25;

// The stand-in's student, two teachers and an assistant with their names, and
// the messages the server holds for the student: 25 from Li (more than a
// page), 4 from Wang, 3 from Zhao.
QByteArray Fixture() {
  QJsonArray held;
  auto hold = [&held](const char* from, const QString& body, const QString& id) {
    held.append(QJsonObject{{"from_id", from}, {"msg_body", body}, {"client_msg_id", id}, {"msg_type", 0}});
  };
  for (int i = 0; i < 4; ++i) hold("vorlin_teacher_wang", QString("wang %1").arg(i), QString("wang-%1").arg(i));
  for (int i = 0; i < 3; ++i) hold("vorlin_assistant_zhao", QString("zhao %1").arg(i), QString("zhao-%1").arg(i));
  for (int i = 0; i < kLiHeld; ++i) hold(kLi, QString("li %1").arg(i, 2, 10, QChar('0')), QString("li-%1").arg(i));
  const QJsonObject fixture{
      {"app_key", "standin-app-key"},
      {"accounts", QJsonArray{QJsonObject{{"account", kStudent}, {"token", "standin-im-token"}},
                              QJsonObject{{"account", kLi}, {"token", "teacher-li-token"}}}},
      {"users", QJsonArray{QJsonObject{{"accid", kLi}, {"name", QString::fromUtf8("李老师")}},
                           QJsonObject{{"accid", "vorlin_teacher_wang"}, {"name", QString::fromUtf8("王老师")}},
                           QJsonObject{{"accid", "vorlin_assistant_zhao"}, {"name", QString::fromUtf8("赵助教")}}}},
      {"offline_messages", QJsonObject{{kStudent, held}}}};
  return QJsonDocument(fixture).toJson(QJsonDocument::Compact);
}

// The teacher's library in its own process; what it prints is kept as lines.
class TeacherPeer : public account_test::PeerProcess {
 public:
  bool Start(const QString& data_dir, const QString& settings) {
    return PeerProcess::Start(VORLIN_TEACHER_PEER_PATH, {data_dir, settings, kLi, "teacher-li-token"}, "ready");
  }
  void Send(const QString& to, const QString& id, const QString& text) {
    Write(QString("send %1 %2 %3").arg(to, id, text));
  }
};

class P2PChatWindow : public testing::Test {
 protected:
  void SetUp() override {
    account_test::ForgetEverything();
    ASSERT_TRUE(folder_.isValid());
    saved_data_folder_ = App->data_folder;
    App->data_folder = folder_.filePath("student");
    ASSERT_TRUE(QDir().mkpath(App->data_folder));
    ASSERT_TRUE(QDir().mkpath(folder_.filePath("teacher")));
    std::string error;
    ASSERT_TRUE(server_.LoadAccounts(Fixture().toStdString(), &error)) << error;
    ASSERT_TRUE(server_.Start());
    qputenv("VORLIN_IM_SETTINGS", QByteArray::fromStdString(server_.HostSettingsJson()));
    window_ = std::make_unique<VeskMainWidget>(nullptr);
    window_->resize(1326, 728);
    window_->show();
    chat_ = new LiveP2PChatWidget(nullptr);
    chat_->resize(860, 600);
    App->p2p_chat_window = chat_;
    App->im_handler = LiveIM::CreateIMHandler(kLiveIMSDKDefault, nullptr);
  }

  void TearDown() override {
    if (App->im_handler) App->im_handler->Release();
    delete App->im_handler;
    App->im_handler = nullptr;
    delete chat_.data();
    window_.reset();
    shell_test::FlushDeletes();
    qunsetenv("VORLIN_IM_SETTINGS");
    App->data_folder = saved_data_folder_;
  }

  void LogIn() {
    ASSERT_TRUE(account_test::SignIn(window_.get()));
  }

  const LiveIMSessionData* Session(const QString& id) const {
    for (const LiveIMSessionData& session : chat_->Sessions())
      if (session.id == id) return &session;
    return nullptr;
  }
  QStringList Bodies() const {
    QStringList bodies;
    for (const LiveIMMessageData& message : chat_->Messages()) bodies.append(message.body);
    return bodies;
  }
  const LiveIMMessageData* Message(const QString& id) const {
    for (const LiveIMMessageData& message : chat_->Messages())
      if (message.id == id) return &message;
    return nullptr;
  }
  QString Badge() const {
    return window_->ChatLabel()->isVisible() ? window_->ChatLabel()->text() : QStringLiteral("(hidden)");
  }

  QTemporaryDir folder_;
  QString saved_data_folder_;
  DevServer server_;
  std::unique_ptr<VeskMainWidget> window_;
  QPointer<LiveP2PChatWidget> chat_;
};

TEST_F(P2PChatWindow, ConversationsMessagesReplyLiveAndReadMarks) {
  TeacherPeer teacher;
  ASSERT_TRUE(teacher.Start(folder_.filePath("teacher"), QString::fromStdString(server_.HostSettingsJson())));
  LogIn();

  // Conversations: named from the user cards, with their unread counts and
  // last messages; the badge is the total.
  const struct {
    const char* id;
    const char* name;
    int unread;
    const char* last;
  } conversations[] = {{kLi, "李老师", kLiHeld, "li 24"},
                       {"vorlin_teacher_wang", "王老师", 4, "wang 3"},
                       {"vorlin_assistant_zhao", "赵助教", 3, "zhao 2"}};
  ASSERT_TRUE(shell_test::SpinUntil([&] {
    for (const auto& c : conversations)
      if (!Session(c.id) || Session(c.id)->unread != c.unread || chat_->DisplayName(c.id) != QString::fromUtf8(c.name))
        return false;
    return chat_->SessionCount() == 3;
  })) << chat_->SessionCount();
  for (const auto& c : conversations) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Session(c.id)->last_message, QString(c.last));
    bool listed = false;
    for (int row = 0; row < chat_->SessionList()->count(); ++row)
      listed = listed || chat_->SessionList()->item(row)->text() == QString::fromUtf8(c.name);
    EXPECT_TRUE(listed);
  }
  EXPECT_TRUE(shell_test::SpinUntil([this] { return Badge() == "32"; })) << Badge().toStdString();
  EXPECT_TRUE(server_.requests(DevReceiptService::kSid, DevReceiptService::kSessionAck).empty());

  // The chat button opens the window; choosing Li's row shows the newest page
  // in order, and scrolling up loads the older ones.
  window_->OnBtnP2PClicked();
  ASSERT_TRUE(chat_->isVisible());
  int li_row = -1;
  for (int row = 0; row < chat_->Sessions().size(); ++row)
    if (chat_->Sessions()[row].id == kLi) li_row = row;
  ASSERT_GE(li_row, 0);
  chat_->SessionList()->setCurrentRow(li_row);
  QStringList expected;
  for (int i = kLiHeld - LiveP2PChatWidget::kPageSize; i < kLiHeld; ++i) expected.append(QString("li %1").arg(i, 2, 10, QChar('0')));
  ASSERT_TRUE(shell_test::SpinUntil([&] { return Bodies() == expected; })) << Bodies().join(",").toStdString();
  EXPECT_EQ(chat_->MessageList()->count(), LiveP2PChatWidget::kPageSize);
  QScrollBar* bar = chat_->MessageList()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());  // newest at the bottom
  bar->setValue(bar->minimum());
  expected.clear();
  for (int i = 0; i < kLiHeld; ++i) expected.append(QString("li %1").arg(i, 2, 10, QChar('0')));
  ASSERT_TRUE(shell_test::SpinUntil([&] { return Bodies() == expected; })) << Bodies().join(",").toStdString();

  // Opening it marked it read: the badge drops by its 25, the server got the
  // session's read mark and a read receipt, which reached the teacher.
  EXPECT_TRUE(shell_test::SpinUntil([this] { return Badge() == "7"; })) << Badge().toStdString();
  EXPECT_TRUE(shell_test::SpinUntil([this] { return Session(kLi) && Session(kLi)->unread == 0; }));
  EXPECT_TRUE(shell_test::SpinUntil([this] {
    return !server_.requests(DevReceiptService::kSid, DevReceiptService::kSessionAck).empty() &&
           !server_.requests(DevReceiptService::kSid, DevReceiptService::kSendReceipt).empty();
  }));
  EXPECT_TRUE(teacher.WaitFor("read ")) << "the teacher heard of no read receipt";

  // A reply goes out through the talk functions and reaches the teacher's
  // library; the window shows it sending, then sent.
  const QString reply = QString::fromUtf8("收到，谢谢老师");
  chat_->ReplyEdit()->setPlainText(reply);
  chat_->SendButton()->click();
  EXPECT_TRUE(chat_->ReplyEdit()->toPlainText().isEmpty());
  ASSERT_EQ(chat_->Messages().size(), kLiHeld + 1);
  const LiveIMMessageData sent = chat_->Messages().last();
  EXPECT_EQ(sent.body, reply);
  EXPECT_EQ(sent.state, kLiveIMSending);
  EXPECT_TRUE(shell_test::SpinUntil([&] { return Message(sent.id) && Message(sent.id)->state == kLiveIMSent; }));
  ASSERT_TRUE(teacher.WaitFor("receive " + sent.id));
  EXPECT_EQ(teacher.Line("receive " + sent.id), "receive " + sent.id + " " + reply);

  // One the server refuses shows failed.
  server_.Refuse(DevTalkService::kSid, DevTalkService::kSendMsg, 414, 1);
  chat_->ReplyEdit()->setPlainText("refused");
  chat_->SendButton()->click();
  const QString refused = chat_->Messages().last().id;
  EXPECT_TRUE(shell_test::SpinUntil([&] { return Message(refused) && Message(refused)->state == kLiveIMSendFailed; }));

  // The teacher writes: it appears live at the bottom of the open
  // conversation, which the open window marks read at once.
  teacher.Send(kStudent, "live-1", QString::fromUtf8("今晚七点见"));
  ASSERT_TRUE(shell_test::SpinUntil([&] { return Message("live-1") != nullptr; }));
  EXPECT_EQ(chat_->Messages().last().id, QString("live-1"));
  EXPECT_EQ(chat_->Messages().last().body, QString::fromUtf8("今晚七点见"));
  EXPECT_EQ(chat_->Messages().last().from, QString(kLi));
  EXPECT_TRUE(shell_test::SpinUntil([this] { return Session(kLi) && Session(kLi)->last_message == QString::fromUtf8("今晚七点见") && Session(kLi)->unread == 0; }));
  EXPECT_TRUE(shell_test::SpinUntil([this] { return Badge() == "7"; })) << Badge().toStdString();

  // ToggleChatting opens another peer's conversation.
  chat_->ToggleChatting("vorlin_teacher_wang", QString());
  EXPECT_EQ(chat_->CurrentPeer(), QString("vorlin_teacher_wang"));
  EXPECT_TRUE(shell_test::SpinUntil([&] { return Bodies() == QStringList({"wang 0", "wang 1", "wang 2", "wang 3"}); }));
  EXPECT_TRUE(shell_test::SpinUntil([this] { return Badge() == "3"; })) << Badge().toStdString();
}

// A conversation left open in a hidden window gathers what arrives meanwhile
// as unread; bringing the window back through the chat button puts those
// messages in front of the user, so it marks them read as opening did.
TEST_F(P2PChatWindow, ShowingTheWindowAgainMarksItsOpenConversationRead) {
  TeacherPeer teacher;
  ASSERT_TRUE(teacher.Start(folder_.filePath("teacher"), QString::fromStdString(server_.HostSettingsJson())));
  LogIn();
  ASSERT_TRUE(shell_test::SpinUntil([this] { return Badge() == "32"; })) << Badge().toStdString();
  window_->OnBtnP2PClicked();
  chat_->ToggleChatting(kLi, QString());
  ASSERT_TRUE(shell_test::SpinUntil([this] { return Badge() == "7"; })) << Badge().toStdString();
  const auto marks = [this] {
    return server_.requests(DevReceiptService::kSid, DevReceiptService::kSessionAck).size();
  };
  const auto receipts = [this] {
    return server_.requests(DevReceiptService::kSid, DevReceiptService::kSendReceipt).size();
  };
  ASSERT_TRUE(shell_test::SpinUntil([&] { return marks() > 0 && receipts() > 0; }));

  chat_->hide();
  teacher.Send(kStudent, "while-hidden", QString::fromUtf8("作业已批改"));
  ASSERT_TRUE(shell_test::SpinUntil([this] { return Session(kLi) && Session(kLi)->unread == 1; }))
      << "badge " << Badge().toStdString() << ", shown: " << (Message("while-hidden") != nullptr);
  ASSERT_TRUE(shell_test::SpinUntil([this] { return Badge() == "8"; })) << Badge().toStdString();
  const size_t marks_before = marks();
  const size_t receipts_before = receipts();

  // The chat button, as the user presses it.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window_->ChatButton(), &release);
  ASSERT_TRUE(chat_->isVisible());
  EXPECT_EQ(chat_->CurrentPeer(), QString(kLi));
  EXPECT_TRUE(shell_test::SpinUntil([this] { return Badge() == "7"; })) << Badge().toStdString();
  EXPECT_TRUE(shell_test::SpinUntil([this] { return Session(kLi) && Session(kLi)->unread == 0; }));
  EXPECT_TRUE(shell_test::SpinUntil([&] { return marks() > marks_before && receipts() > receipts_before; }))
      << "the server saw no read mark for the message that came while the window was hidden";
}

// What each kind of message shows in the window.
TEST(P2PChatText, EachKindShowsItsText) {
  const struct {
    int kind;
    const char* body;
    const char* attach;
    const char* shown;
  } cases[] = {
      {kLiveIMText, "hello", "", "hello"},
      {kLiveIMTips, "joined", "", "joined"},
      {kLiveIMImage, "", "{}", "[图片]"},
      {kLiveIMAudio, "", "", "[语音]"},
      {kLiveIMVideo, "", "", "[视频]"},
      {kLiveIMLocation, "", "", "[位置]"},
      {kLiveIMFile, "", R"({"name":"notes.pdf"})", "[文件] notes.pdf"},
      {kLiveIMFile, "", "not json", "[文件] "},
      {kLiveIMNotification, "", "", "[通知]"},
      {kLiveIMCustom, "x", "", "[自定义消息]"},
      {kLiveIMRobot, "", "", "[机器人消息]"},
      {77, "?", "", "[暂不支持的消息]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LiveP2PChatWidget::ShownText(c.kind, c.body, c.attach), QString::fromUtf8(c.shown)) << c.kind;
}

}  // namespace

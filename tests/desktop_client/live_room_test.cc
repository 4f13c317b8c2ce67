// The live room of the client against the development servers: the student
// signs in through the main window and enters the demo lesson's room, whose
// chatroom it enters through the chatroom library with the IM library's
// enter data; another member (a teacher) is a second pair of libraries in
// its own process (vorlin_room_peer). Closing the room leaves the chatroom.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QTimer>

#include "account_test_support.h"
#include "devserver/dev_log.h"
#include "devserver/dev_server.h"
#include "peer_process.h"
#include "quarn/live_im.h"
#include "quarn/live_message_widget.h"
#include "quarn/live_room_chat_panel.h"
#include "quarn/live_room_standin.h"
#include "shell/application.h"
#include "shell/vesk_login_widget.h"
#include "shell/vesk_main_widget.h"
#include "shell_test_support.h"

namespace {

using testing_support::DevRoomMember;
using testing_support::DevServer;

constexpr char kStudent[] = "vorlin_10086";
constexpr char kTeacher[] = "vorlin_teacher_li";
// The demo lesson's room, as the stand-in course service names it.
constexpr char kDemoRoom[] = "1001";
constexpr uint64_t kDemoRoomId = 1001;

QByteArray Fixture() {
  const QJsonObject fixture{
      {"app_key", "standin-app-key"},
      {"accounts", QJsonArray{QJsonObject{{"account", kStudent}, {"token", "standin-im-token"}},
                              QJsonObject{{"account", kTeacher}, {"token", "teacher-li-token"}}}}};
  return QJsonDocument(fixture).toJson(QJsonDocument::Compact);
}

// The teacher's libraries in their own process.
class RoomPeer : public account_test::PeerProcess {
 public:
  bool Start(const QString& data_dir, const QString& settings) {
    // The token travels in the environment, as the demo run passes it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("YUB_PEER_TOKEN", "teacher-li-token");
    return PeerProcess::Start(VORLIN_ROOM_PEER_PATH, {data_dir, settings, kTeacher}, "ready", environment);
  }
  bool Enter(const QString& nick) {
    Write(QString("enter %1 %2").arg(kDemoRoom, nick));
    return WaitFor("entered ") || !Line("enter-failed").isEmpty();
  }
};

// The development server's log lines, kept while a test runs.
class ServerLog {
 public:
  ServerLog() {
    previous_ = testing_support::SetDevLogSink([this](const std::string& line) {
      std::lock_guard<std::mutex> hold(lock_);
      lines_.push_back(line);
    });
  }
  ~ServerLog() { testing_support::SetDevLogSink(previous_); }
  bool Has(const std::string& part) const {
    std::lock_guard<std::mutex> hold(lock_);
    for (const std::string& line : lines_)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
  testing_support::DevLogSink previous_;
};

class LiveRoomE2E : public testing::Test {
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
    App->im_handler = LiveIM::CreateIMHandler(kLiveIMSDKDefault, nullptr);
    // The message box waits in its own event loop; this answers it there.
    QObject::connect(&answerer_, &QTimer::timeout, [this] {
      LiveMessageWidget_v2* box = window_->MessageBox();
      if (!box->IsWaiting()) return;
      messages_.append(box->findChild<QLabel*>("MessageText")->text());
      box->Answer(true);
    });
    answerer_.start(10);
  }

  void TearDown() override {
    answerer_.stop();
    window_.reset();
    shell_test::FlushDeletes();
    if (App->im_handler) App->im_handler->Release();
    delete App->im_handler;
    App->im_handler = nullptr;
    qunsetenv("VORLIN_IM_SETTINGS");
    App->data_folder = saved_data_folder_;
  }

  // Logs the student in through the login page and waits for its messaging
  // sign-in.
  void SignIn() {
    bool signed_in = false;
    QObject::connect(App->im_handler, &LiveIM::IMLoginResultSignal, [&signed_in](bool ok, const QString&) {
      signed_in = ok;
    });
    ASSERT_TRUE(account_test::SignIn(window_.get()));
    ASSERT_TRUE(shell_test::SpinUntil([&signed_in] { return signed_in; }));
  }

  LiveRoomStandin* Room() const { return qobject_cast<LiveRoomStandin*>(window_->Room()); }
  bool WaitInRoom() {
    return shell_test::SpinUntil([this] { return Room() && Room()->isVisible() && window_->isHidden(); });
  }
  bool WaitBack() {
    return shell_test::SpinUntil([this] { return !window_->IsEnteringOrInRoom() && window_->isVisible(); });
  }
  std::vector<DevRoomMember> InRoom(const char* account) {
    return server_.chatroom_link().rooms().Find(kDemoRoomId, account);
  }
  // The message with client id `id` in the room's chat, or null.
  const LiveRoomMessage* Message(const QString& id) const {
    for (const LiveRoomMessage& message : Room()->ChatPanel()->Messages())
      if (message.id == id) return &message;
    return nullptr;
  }
  int IndexOf(const QString& id) const {
    const QList<LiveRoomMessage>& shown = Room()->ChatPanel()->Messages();
    for (int i = 0; i < shown.size(); ++i)
      if (shown[i].id == id) return i;
    return -1;
  }
  QStringList MemberAccounts() const {
    QStringList accounts;
    for (const LiveRoomMember& member : Room()->ChatPanel()->Members()) accounts.append(member.account);
    return accounts;
  }

  QTimer answerer_;
  QStringList messages_;
  ServerLog server_log_;
  QTemporaryDir folder_;
  QString saved_data_folder_;
  DevServer server_;
  std::unique_ptr<VeskMainWidget> window_;
};

TEST_F(LiveRoomE2E, EntersTheLessonsChatroomChatsAndLeavesItOnClose) {
  RoomPeer teacher;
  ASSERT_TRUE(teacher.Start(folder_.filePath("teacher"), QString::fromStdString(server_.HostSettingsJson())));
  ASSERT_TRUE(teacher.Enter(QString::fromUtf8("李老师")));
  ASSERT_FALSE(teacher.Line("entered ").isEmpty()) << teacher.Lines().join('\n').toStdString();
  // Written before the student comes: the room's history shows it.
  teacher.Write(QString::fromUtf8("send t-0 欢迎来到直播课"));
  ASSERT_TRUE(teacher.WaitFor("ack t-0 200"));
  SignIn();

  window_->OnRoomSelected(kDemoRoom, {{"map", "standin-room-map"}}, "701", true);
  ASSERT_TRUE(WaitInRoom()) << messages_.join('\n').toStdString();
  LiveRoomChatPanel* chat = Room()->ChatPanel();
  ASSERT_NE(Room()->Chatroom(), nullptr);
  EXPECT_TRUE(Room()->Chatroom()->IsEntered());
  EXPECT_EQ(Room()->Chatroom()->Me(), kStudent);
  EXPECT_TRUE(chat->SendButton()->isEnabled());
  // The members online, from the server: the teacher and the student.
  EXPECT_TRUE(shell_test::SpinUntil([this] { return MemberAccounts().size() == 2; })) << MemberAccounts().join(',').toStdString();
  EXPECT_TRUE(MemberAccounts().contains(kStudent));
  EXPECT_TRUE(MemberAccounts().contains(kTeacher));
  EXPECT_EQ(chat->MemberList()->count(), 2);
  EXPECT_TRUE(chat->StatusLabel()->text().contains(QString::fromUtf8("在线 2 人"))) << chat->StatusLabel()->text().toStdString();
  // The server has both members in the lesson's room, the student with the
  // account the IM library signed in.
  ASSERT_EQ(InRoom(kStudent).size(), 1u);
  EXPECT_FALSE(InRoom(kStudent)[0].guest);
  EXPECT_EQ(InRoom(kTeacher).size(), 1u);
  ASSERT_TRUE(shell_test::SpinUntil([&] { return Message("t-0"); }));
  EXPECT_EQ(Message("t-0")->from, kTeacher);
  EXPECT_EQ(Message("t-0")->from_nick, QString::fromUtf8("李老师"));

  // Another member writes: the message appears, after the history.
  teacher.Write(QString::fromUtf8("send t-1 大家好，马上开始上课"));
  ASSERT_TRUE(shell_test::SpinUntil([&] { return Message("t-1"); }));
  EXPECT_EQ(Message("t-1")->body, QString::fromUtf8("大家好，马上开始上课"));
  EXPECT_FALSE(Message("t-1")->mine);
  EXPECT_LT(IndexOf("t-0"), IndexOf("t-1"));
  EXPECT_TRUE(chat->MessageList()->item(chat->MessageList()->count() - 1)->text().contains(
      QString::fromUtf8("李老师")));

  // The student writes: the text reaches the teacher and shows as sent.
  chat->Input()->setText(QString::fromUtf8("老师好"));
  chat->SendButton()->click();
  EXPECT_TRUE(chat->Input()->text().isEmpty());
  ASSERT_FALSE(chat->Messages().isEmpty());
  const LiveRoomMessage sent = chat->Messages().last();
  EXPECT_TRUE(sent.mine);
  EXPECT_EQ(sent.body, QString::fromUtf8("老师好"));
  ASSERT_TRUE(teacher.WaitFor("receive " + sent.id));
  EXPECT_EQ(teacher.Line("receive " + sent.id), "receive " + sent.id + " " + kStudent + QString::fromUtf8(" 老师好"));
  ASSERT_TRUE(shell_test::SpinUntil([&] { return !Message(sent.id)->sending; }));
  EXPECT_FALSE(Message(sent.id)->failed);

  // Closing the room leaves the chatroom (the server hears the exit, not a
  // dropped link) before the main window comes back.
  Room()->CloseRoom();
  ASSERT_TRUE(WaitBack());
  EXPECT_TRUE(shell_test::SpinUntil([this] { return server_log_.Has(std::string(kStudent) + " (connection "); }));
  EXPECT_TRUE(shell_test::SpinUntil([this] { return server_log_.Has(") left room 1001"); }));
  EXPECT_TRUE(InRoom(kStudent).empty());
  EXPECT_EQ(InRoom(kTeacher).size(), 1u);
  EXPECT_TRUE(teacher.Line("exited").isEmpty());
}

TEST_F(LiveRoomE2E, WithoutMessagingSignInTheRoomIsRefusedAndClosed) {
  window_->OnRoomSelected(kDemoRoom, {{"map", "standin-room-map"}}, "701", false);
  ASSERT_TRUE(shell_test::SpinUntil([&] { return !messages_.isEmpty() && !window_->IsEnteringOrInRoom(); }));
  EXPECT_TRUE(messages_.first().startsWith(QString::fromUtf8("进入聊天室失败"))) << messages_.first().toStdString();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(server_.chatroom_link().rooms().MembersOf(kDemoRoomId).empty());
}

}  // namespace

// The messaging sign-in of the main window: the credentials from the
// stand-in login service, then the messaging handler's Init and Login through
// the IM library's C interface against the development messaging server (its
// own process), and what the chat label shows.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QStringList>
#include <QTemporaryDir>
#include <QWindow>

#include "account_test_support.h"
#include "queued_work.h"
#include "quarn/live_im.h"
#include "quarn/yub_im_handler.h"
#include "shell/application.h"
#include "shell/vesk_login_widget.h"
#include "shell/vesk_main_widget.h"
#include "shell_test_support.h"
#include "yub_sdk/yub_client.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("VeskMainWidget", text); }

// yub_devserver in its own process, with the accounts of `accounts_file`.
class DevServerProcess {
 public:
  ~DevServerProcess() {
    process_.kill();
    process_.waitForFinished(shell_test::kHelperProcessMs);
  }

  bool Start(const QString& accounts_file) {
    process_.start(YUB_DEVSERVER_PATH, {"--port", "0", "--accounts", accounts_file});
    if (!process_.waitForStarted(shell_test::kHelperProcessMs)) return false;
    while (init_json_.isEmpty() && process_.waitForReadyRead(shell_test::kHelperProcessMs)) {
      while (process_.canReadLine()) {
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        if (line.startsWith("init json: ")) init_json_ = line.mid(11);
      }
    }
    return !init_json_.isEmpty();
  }

  const QString& InitJson() const { return init_json_; }

 private:
  QProcess process_;
  QString init_json_;
};

// The demo account's fixture with `held` messages kept for it by the
// development server (none: the member is left out), written into `folder`.
QString AccountsHolding(const QTemporaryDir& folder, int held) {
  QFile demo(QString(DEVSERVER_DATA_DIR) + "/standin_accounts.json");
  if (!demo.open(QIODevice::ReadOnly)) return QString();
  QJsonObject fixture = QJsonDocument::fromJson(demo.readAll()).object();
  QJsonArray messages;
  for (int i = 0; i < held; ++i)
    messages.append(QJsonObject{{"from_id", QString("sender_%1").arg(i % 7)},
                                {"msg_body", QString("held %1").arg(i)},
                                {"client_msg_id", QString("held-%1").arg(i)}});
  fixture.remove("offline_messages");
  if (held > 0) fixture.insert("offline_messages", QJsonObject{{"vorlin_10086", messages}});
  const QString path = folder.filePath("accounts.json");
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(fixture).toJson()) < 0) return QString();
  return path;
}

// The handler's session reports as the GUI thread receives them (queued, as
// the window takes them): the handler emits on the library's threads. Each
// report also notes what `label` showed just before it: connected before the
// window, this recorder sees a report before the window does.
class SessionReports {
 public:
  void Follow(LiveIM* im, QLabel* label) {
    QObject::connect(
        im, &LiveIM::IMSessionsResultSignal, &context_,
        [this, label](int count, const QList<LiveIMSessionData>& sessions) {
          counts.push_back(count);
          last_sessions = sessions;
          labels_before.append(label->text());
        },
        Qt::QueuedConnection);
  }
  int Last() const { return counts.empty() ? -1 : counts.back(); }

  std::vector<int> counts;
  QList<LiveIMSessionData> last_sessions;
  QStringList labels_before;

 private:
  QObject context_;
};

class IMSignIn : public testing::Test {
 protected:
  void SetUp() override {
    account_test::ForgetEverything();
    // The library keeps the account's messages under the data folder: each
    // case starts from none.
    ASSERT_TRUE(folder_.isValid());
    saved_data_folder_ = App->data_folder;
    App->data_folder = folder_.filePath("data");
    ASSERT_TRUE(QDir().mkpath(App->data_folder));
    window_ = std::make_unique<VeskMainWidget>(nullptr);
    window_->resize(1326, 728);
    window_->show();
    // A user logs in on a window that is on the screen. Its first layout and
    // painting (its shadow's blur among them) take seconds in a sanitizer
    // build on a loaded machine, and the stand-in services that answer the
    // login run on this same thread: they are done before the login starts.
    ASSERT_TRUE(shell_test::SpinUntil([this] { return window_->windowHandle() && window_->windowHandle()->isExposed(); }));
    client_test::RunQueuedWork();
    label_ = window_->ChatLabel();
  }

  void TearDown() override {
    if (App->im_handler) App->im_handler->Release();
    delete App->im_handler;
    App->im_handler = nullptr;
    window_.reset();
    shell_test::FlushDeletes();
    qunsetenv("VORLIN_IM_SETTINGS");
    App->data_folder = saved_data_folder_;
  }

  bool StartServer(const char* accounts_file) { return StartServerWith(QString(DEVSERVER_DATA_DIR) + "/" + accounts_file); }

  bool StartServerWith(const QString& accounts_path) {
    if (accounts_path.isEmpty() || !server_.Start(accounts_path)) return false;
    qputenv("VORLIN_IM_SETTINGS", server_.InitJson().toUtf8());
    return true;
  }

  // Signs in to messaging with the server holding `held` messages for the
  // account; true once the library has reported the sessions.
  bool SignInHolding(int held) {
    if (!StartServerWith(AccountsHolding(folder_, held))) return false;
    App->im_handler = LiveIM::CreateIMHandler(kLiveIMSDKDefault, nullptr);
    reports_.Follow(App->im_handler, label_);
    LogIn();
    return shell_test::SpinUntil([this] { return !reports_.counts.empty(); });
  }

  void LogIn() {
    ASSERT_TRUE(account_test::SignIn(window_.get()));
  }

  QString LabelText() const { return label_->text(); }

  DevServerProcess server_;
  QTemporaryDir folder_;
  QString saved_data_folder_;
  SessionReports reports_;
  std::unique_ptr<VeskMainWidget> window_;
  QLabel* label_ = nullptr;
};

TEST_F(IMSignIn, CredentialsSignTheHandlerInThroughTheLibrary) {
  ASSERT_TRUE(StartServer("standin_accounts.json"));
  App->im_handler = LiveIM::CreateIMHandler(kLiveIMSDKDefault, nullptr);
  QSignalSpy results(App->im_handler, &LiveIM::IMLoginResultSignal);
  reports_.Follow(App->im_handler, label_);
  EXPECT_EQ(LabelText(), Tr("logining"));
  LogIn();
  // The twelve messages the server holds for the account arrive with the
  // login's sync; the badge follows the library's session reports.
  ASSERT_TRUE(shell_test::SpinUntil([this] { return !reports_.counts.empty(); })) << "no session report from the library";
  EXPECT_EQ(reports_.labels_before.front(), Tr("getting"));
  EXPECT_TRUE(shell_test::SpinUntil([this] { return reports_.Last() == 12; })) << "last reported " << reports_.Last();
  // The window takes the same report right after this suite's recorder.
  EXPECT_TRUE(shell_test::SpinUntil([this] { return label_->isVisible() && LabelText() == "12"; }))
      << LabelText().toStdString();
  EXPECT_EQ(reports_.last_sessions.size(), 3);  // three senders
  EXPECT_EQ(App->accid, QString("vorlin_10086"));
  EXPECT_EQ(App->token, QString("standin-im-token"));
  ASSERT_EQ(results.count(), 1);
  EXPECT_TRUE(results[0][0].toBool());
  EXPECT_EQ(yub_client_get_login_state(nullptr), 1);
  const auto query = account_test::LastReceived("app_user/get_im_info/");
  EXPECT_EQ(query.value("php_new_vs"), QString("2"));
  EXPECT_EQ(query.value("type"), QString("10"));
  EXPECT_FALSE(query.value("sign").isEmpty());

  // The label's bounds: the count of the latest session report. A report of
  // the library may still arrive and replace a scripted one, so a scripted
  // report is repeated until the label shows it.
  const struct {
    int count;
    bool shown;
    const char* text;
  } badges[] = {{0, false, ""}, {99, true, "99"}, {100, true, "99+"}};
  for (const auto& badge : badges) {
    EXPECT_TRUE(shell_test::SpinUntil([&] {
      if (label_->isVisible() == badge.shown && (!badge.shown || LabelText() == badge.text)) return true;
      emit App->im_handler->IMSessionsResultSignal(badge.count, {});
      return false;
    })) << badge.count << " shows " << LabelText().toStdString();
    EXPECT_TRUE(window_->ChatButton()->isEnabled());
  }

  App->im_handler->Release();
  EXPECT_EQ(yub_client_get_login_state(nullptr), 2);
}

TEST_F(IMSignIn, NoHeldMessageHidesTheBadge) {
  ASSERT_TRUE(SignInHolding(0));
  EXPECT_EQ(reports_.Last(), 0);
  EXPECT_TRUE(shell_test::SpinUntil([this] { return !label_->isVisible(); })) << LabelText().toStdString();
  EXPECT_TRUE(window_->ChatButton()->isEnabled());
}

TEST_F(IMSignIn, HundredTwentyHeldMessagesShowNinetyNinePlus) {
  ASSERT_TRUE(SignInHolding(120));
  EXPECT_TRUE(shell_test::SpinUntil([this] { return reports_.Last() == 120; })) << "last reported " << reports_.Last();
  EXPECT_TRUE(shell_test::SpinUntil([this] { return label_->isVisible() && LabelText() == "99+"; }))
      << LabelText().toStdString();
  EXPECT_EQ(reports_.last_sessions.size(), 7);  // seven senders
}

// The held texts come over several session reports; the window knows when
// the label counts all of them (what the demo's screenshot tour waits for).
TEST_F(IMSignIn, OnceTheSyncEndedTheBadgeCountsEveryHeldText) {
  ASSERT_TRUE(SignInHolding(30));
  ASSERT_TRUE(shell_test::SpinUntil([this] { return window_->UnreadCountedAfterSync(); }));
  EXPECT_TRUE(label_->isVisible());
  EXPECT_EQ(LabelText(), "30");
}

TEST_F(IMSignIn, RefusedLoginIsShownOnTheLabel) {
  // The development server knows the account with another token.
  ASSERT_TRUE(StartServer("standin_accounts_other_token.json"));
  App->im_handler = LiveIM::CreateIMHandler(kLiveIMSDKDefault, nullptr);
  QSignalSpy results(App->im_handler, &LiveIM::IMLoginResultSignal);
  LogIn();
  ASSERT_TRUE(shell_test::SpinUntil([this] { return LabelText() == Tr("im login failed"); }));
  ASSERT_EQ(results.count(), 1);
  EXPECT_FALSE(results[0][0].toBool());
  EXPECT_NE(results[0][1].toString(), QString("200"));
  EXPECT_FALSE(window_->ChatButton()->isEnabled());
  EXPECT_EQ(yub_client_get_login_state(nullptr), 2);
}

TEST_F(IMSignIn, RefusedCredentialsLeaveTheHandlerAlone) {
  auto* scripted = new shell_test::ScriptedIM(nullptr);
  App->im_handler = scripted;
  App->accid = "before";
  App->token = "before-token";
  // No login session: the service refuses the credentials.
  window_->GetIMInfo();
  ASSERT_TRUE(shell_test::SpinUntil([this] { return LabelText() == Tr("im login failed"); }));
  EXPECT_EQ(scripted->inits, 0);
  EXPECT_EQ(scripted->logins, 0);
  EXPECT_EQ(App->accid, QString("before"));
  EXPECT_EQ(App->token, QString("before-token"));
}

TEST(IMHandler, InitJsonCarriesTheAppKeyOverTheSettings) {
  EXPECT_EQ(YubIMHandler::InitJson("key", ""), R"({"app_key":"key"})");
  EXPECT_EQ(YubIMHandler::InitJson("key", R"({"app_key":"other","global_config":{"comm_enca":1}})"),
            R"({"app_key":"key","global_config":{"comm_enca":1}})");
  EXPECT_TRUE(YubIMHandler::InitJson("key", "[1]").isEmpty());
  EXPECT_TRUE(YubIMHandler::InitJson("key", "{not json").isEmpty());
}

}  // namespace

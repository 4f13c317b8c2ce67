#include "shell/screenshot_tour.h"

#include <cstdio>
#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QWebEngineView>

#include "quarn/live_base_room_widget.h"
#include "quarn/live_message_widget.h"
#include "quarn/live_p2p_chat_widget.h"
#include "quarn/live_room_chat_panel.h"
#include "quarn/live_room_standin.h"
#include "quarn/live_toast.h"
#include "quarn/log_handler.h"
#include "quarn/style_controls.h"
#include "quarn/vesk_upgrater.h"
#include "shell/application.h"
#include "shell/login_service_request.h"
#include "shell/vesk_app_setting_widget.h"
#include "shell/vesk_login_widget.h"
#include "shell/vesk_main_widget.h"
#include "shell/vesk_text_web_widget.h"
#include "study/study_screenshot_tour.h"

namespace {

constexpr int kSettleMs = 1500;
constexpr int kPollMs = 100;
// Every wait ends as soon as what it waits for is shown; its bound only
// stops a tour whose step never comes. On a loaded machine a login (whose
// request's own time-out leaves out the time this thread was held), the
// messaging sync or a room's entry takes many seconds.
constexpr int kLoginWaitMs = 60000;
constexpr int kSyncWaitMs = 60000;
constexpr int kPageWaitMs = 60000;
// The demo room's teacher greets it with three lines before anyone comes.
constexpr int kRoomMessages = 3;

class ScreenshotTour : public QObject {
 public:
  ScreenshotTour(VeskMainWidget* window, const QString& folder) : QObject(window), window_(window), folder_(folder) {
    QDir().mkpath(folder_);
  }

  void Start() {
    App->SetAppStyle(0);
    After(kSettleMs, [this] {
      Shoot("login.png");
      AccountPages();
    });
  }

 private:
  // Registration, the second reset step and the new-user binding, each
  // reached from the login sub-page the way a user reaches it (its link,
  // the forget-password button, a partner's return), then back to log in.
  void AccountPages() {
    VeskLoginWidget* page = window_->LoginPage();
    page->OnLoginToRegist();
    After(kSettleMs / 3, [this, page] {
      Shoot("register.png");
      page->OnRegistToLogin();
      page->OnLoginToForgetPwd();
      page->OnBtnGetPwdByPhone();
      After(kSettleMs / 3, [this, page] {
        Shoot("reset_step2.png");
        page->OnRegistToLogin();
        page->OnThirdPartyRedirect(2, "qq", QString());
        After(kSettleMs, [this, page] {
          Shoot("bind_new.png");
          page->OnLoginToForgetPwd();
          page->OnRegistToLogin();
          LogIn();
        });
      });
    });
  }

  void LogIn() {
    window_->LoginPage()->Login(qEnvironmentVariable("VORLIN_DEMO_USER", "13800000000"),
                                qEnvironmentVariable("VORLIN_DEMO_PASSWORD", "demo1234"));
    WaitFor([this] { return window_->OuterStack()->currentIndex() == 1; }, kLoginWaitMs, [this](bool logged_in) {
      if (!logged_in) create_log("screenshot tour: login did not finish; main page shots show the login page");
      Messaging();
    });
  }

  // The messaging sign-in runs beside the course list: waits until the chat
  // label counts everything the login's sync brought (the messages the
  // server holds arrive with it, over several session reports) or shows a
  // failure, then shoots the badge and says what it shows (for the
  // end-to-end check of the whole set-up).
  void Messaging() {
    const QString failed = QCoreApplication::translate("VeskMainWidget", "im login failed");
    QLabel* label = window_->ChatLabel();
    auto shown = [label] { return label->isVisible() ? label->text() : QStringLiteral("(hidden)"); };
    WaitFor([=] { return window_->UnreadCountedAfterSync() || shown() == failed; }, kSyncWaitMs,
            [this, shown](bool) {
          std::printf("screenshot tour: messaging label: %s\n", shown().toUtf8().constData());
          std::fflush(stdout);
          Shoot("chat_badge.png");
          ChatWindow();
        });
  }

  // The chat window opened from the badge with its first conversation open
  // (named from the user cards, its messages loaded), then closed again.
  void ChatWindow() {
    QPointer<LiveP2PChatWidget> chat = App->p2p_chat_window;
    window_->OnBtnP2PClicked();
    if (!chat || chat->SessionCount() == 0) {
      Room();
      return;
    }
    chat->SessionList()->setCurrentRow(0);
    const QString peer = chat->Sessions().first().id;
    WaitFor([chat, peer] { return chat && !chat->Messages().isEmpty() && chat->DisplayName(peer) != peer; },
            kPageWaitMs, [this, chat](bool) {
              After(kSettleMs, [this, chat] {
                if (chat) {
                  Shoot("chat_window.png", chat);
                  chat->hide();
                }
                Room();
              });
            });
  }

  // The demo lesson's live room (VORLIN_DEMO_ROOM, the stand-in course
  // service's room by default), entered as the lesson would enter it: its
  // chatroom on the development server, with the signed-in account. Shot
  // once the room's messages are there; says how many it shows (for the
  // end-to-end check of the whole set-up).
  void Room() {
    window_->OnRoomSelected(qEnvironmentVariable("VORLIN_DEMO_ROOM", "1001"), {{"map", "standin-room-map"}}, "701",
                            true);
    auto room = [this] { return qobject_cast<LiveRoomStandin*>(window_->Room()); };
    auto shown = [room] { return room() ? room()->ChatPanel()->Messages().size() : 0; };
    WaitFor([room] { return room() && room()->isVisible(); }, kPageWaitMs, [=](bool entered) {
      WaitFor([shown] { return shown() >= kRoomMessages; }, kPageWaitMs, [=](bool) {
        After(kSettleMs, [=] {
          std::printf("screenshot tour: live room messages: %d\n", static_cast<int>(shown()));
          std::fflush(stdout);
          if (entered) Shoot("live_room.png", window_->Room());
          if (window_->Room()) window_->Room()->CloseRoom();
          WaitFor([this] { return !window_->IsEnteringOrInRoom() && window_->isVisible(); }, kPageWaitMs,
                  [this](bool) { After(kSettleMs, [this] { MainPages(); }); });
        });
      });
    });
  }

  void SettingsPages() {
    window_->NavigationGroup()->button(2)->click();
    // The toast of the step before would still cover the page.
    window_->Toast()->hide();
    After(kSettleMs, [this] {
      Shoot("settings_light.png");
      App->SetAppStyle(1);
      After(kSettleMs / 2, [this] {
        Shoot("settings_dark.png");
        window_->SettingPage()->OnBtnUA_PPClicked("#awo");
      });
      After(kSettleMs * 2, [this] {
        Shoot("settings_text_dark.png");
        App->SetAppStyle(0);
        window_->SettingPage()->ShowHomeWidget();
        Upgrade();
      });
    });
  }

  // The upgrader on the settings page's "about" section: a check asked for
  // there, the download's progress while the archive comes, then the offer
  // once its signature checked out. Says what it showed (for the end-to-end
  // check of the whole set-up).
  void Upgrade() {
    VeskUpgrater* upgrader = App ? App->upgrader : nullptr;
    if (!upgrader) return Done();
    window_->SettingPage()->SectionGroup()->button(4)->click();
    auto progress_shot = std::make_shared<bool>(false);
    connect(upgrader, &VeskUpgrater::UpgratDownloadProgressSignal, this, [this, progress_shot](double percent) {
      if (*progress_shot || percent <= 0 || percent >= 100) return;
      *progress_shot = true;
      // Drawn now: the next part of the archive is a moment away.
      QCoreApplication::processEvents();
      Shoot("settings_upgrade_progress.png");
      std::printf("screenshot tour: upgrade progress: %.1f\n", percent);
      std::fflush(stdout);
    });
    // A check that ends without an offer ends the wait; an offer asks the
    // user at once (the main window's question, answered here with "not
    // now", which leaves the offer on the page).
    auto ended = std::make_shared<bool>(false);
    connect(upgrader, &VeskUpgrater::CheckFinishedSignal, this, [ended](bool) { *ended = true; });
    After(kSettleMs / 3, [upgrader] { upgrader->CheckUpgrate(); });
    QPointer<LiveMessageWidget_v2> question = window_->MessageBox();
    WaitFor([ended, question] { return *ended || (question && question->isVisible()); }, kPageWaitMs, [=](bool) {
      After(kSettleMs / 2, [=] {
        const bool offered = question && question->isVisible();
        std::printf("screenshot tour: upgrade offered: %s\n", offered ? "yes" : "no");
        if (offered) {
          std::printf("screenshot tour: upgrade offer: %s\n",
                      qPrintable(window_->SettingPage()->UpdateLabel()->text()));
          for (QLabel* label : question->findChildren<QLabel*>())
            if (!label->text().isEmpty()) std::printf("screenshot tour: upgrade question: %s\n", qPrintable(label->text()));
        }
        std::fflush(stdout);
        Shoot("settings_upgrade_offer.png");
        if (offered) question->Answer(false);
        After(kSettleMs / 3, [this] { Done(); });
      });
    });
  }

  void Done() {
    create_log("screenshot tour: done");
    App->QuitApp(0);
  }

  void MainPages() {
    Shoot("main_nav_light.png");
    App->SetAppStyle(1);
    After(kSettleMs / 2, [this] {
      Shoot("main_nav_dark.png");
      App->SetAppStyle(0);
      StudyScreenshotTour::Run(
          window_->StudyPage(), [this](const QString& name) { Shoot(name); },
          [](int style) { App->SetAppStyle(style); }, [this] { HelpPage(); });
    });
  }

  void HelpPage() {
    window_->NavigationGroup()->button(3)->click();
    auto* web = window_->HelpPage()->findChild<QWebEngineView*>();
    auto loaded = std::make_shared<bool>(false);
    if (web) connect(web, &QWebEngineView::loadFinished, this, [loaded] { *loaded = true; });
    WaitFor([loaded] { return *loaded; }, kPageWaitMs, [this](bool) {
      After(kSettleMs, [this] {
        Shoot("faq.png");
        window_->ShowToast(login_service::FailureText("VeskMainWidget", "request timed out"), 2);
        window_->NavigationGroup()->button(0)->click();
        After(kSettleMs / 3, [this] {
          Shoot("toast.png");
          SettingsPages();
        });
      });
    });
  }

  void After(int ms, std::function<void()> step) { QTimer::singleShot(ms, this, std::move(step)); }

  void WaitFor(std::function<bool()> done, int limit_ms, std::function<void(bool)> next) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [=] {
      const bool ok = done();
      if (!ok && clock->elapsed() < limit_ms) return;
      timer->stop();
      timer->deleteLater();
      next(ok);
    });
    timer->start(kPollMs);
  }

  void Shoot(const QString& name, QWidget* which = nullptr) {
    QWidget* window = which ? which : window_.data();
    QPixmap shot;
    QScreen* screen = window->screen();
    if (QGuiApplication::platformName() == QLatin1String("xcb") && screen)
      shot = screen->grabWindow(window->winId());
    if (shot.isNull()) shot = window->grab();
    const QString path = QDir(folder_).filePath(name);
    if (!shot.save(path)) create_log("screenshot tour: could not save " + name);
  }

  QPointer<VeskMainWidget> window_;
  QString folder_;
};

}  // namespace

bool StartScreenshotTourIfAsked(VeskMainWidget* window) {
  const QString folder = qEnvironmentVariable("VORLIN_SCREENSHOT_DIR");
  if (folder.isEmpty() || !window || !App) return false;
  auto* tour = new ScreenshotTour(window, folder);
  tour->Start();
  return true;
}

#include "shell/application.h"

#include <QFile>
#include <QIcon>
#include <QStringList>
#include <QTranslator>

#include "quarn/live_colors.h"
#include "quarn/live_http.h"
#include "quarn/live_im.h"
#include "quarn/live_p2p_chat_widget.h"
#include "quarn/log_handler.h"
#include "shell/appearance.h"
#include "shell/client_constants.h"
#include "shell/vesk_main_widget.h"

Application* App = nullptr;

// The resources live in a static library; they must be registered by hand.
static void InitClientResources() {
  Q_INIT_RESOURCE(vorlin);
  Q_INIT_RESOURCE(vorlin_translation);
}

Application::Application(int& argc, char** argv) : CommonApplication(argc, argv, kAppShortName) {
  InitClientResources();
  auto* translator = new QTranslator(this);
  if (!translator->load(QStringLiteral(":/Translation Files/vorlin_zh.qm"), QString(), QString(), QString()))
    create_log("translation not loaded; texts stay in English");
  installTranslator(translator);
  setWindowIcon(QIcon(QStringLiteral(":/icon.ico")));
  display_name = tr("VorlinDesk");
  appearance::TellLibrary();
  SetAppStyle(settings->value("style", 0).toInt());
}

Application::~Application() = default;

void Application::SetAppStyle(int new_style) {
  if (!base_style_sheet_taken_) {
    base_style_sheet_ = styleSheet();
    base_style_sheet_taken_ = true;
  }
  // The light sheet's rules hold in either appearance, their colours named
  // and given by the appearance's table; the dark sheet adds what differs
  // beyond colours, whether the client starts dark or switches to it.
  QStringList folders{QStringLiteral("default")};
  if (new_style == 1) folders << QStringLiteral("dark");
  QString sheet = base_style_sheet_;
  bool read = true;
  for (const QString& folder : folders) {
    QFile file(":/" + folder + "/style.css");
    read = read && file.open(QIODevice::ReadOnly);
    if (read) sheet += QString::fromUtf8(file.readAll());
  }
  // A sheet that cannot be read adds nothing: keep what is applied now. The
  // sheets name their colours; the appearance's table gives them.
  setStyleSheet(read ? appearance::Sheet(sheet, new_style == 1) : styleSheet());
  style = new_style;
  settings->setValue("style", new_style);
  emit StyleChangedSignal(new_style);
  live_colors::Changed();
}

void Application::QuitApp(int code) {
  create_log("====== app quit ======");
  if (im_handler) im_handler->Release();
  if (p2p_chat_window) p2p_chat_window->deleteLater();
  if (main_window) main_window->deleteLater();
  QCoreApplication::exit(code);
}

void Application::LookupHost() {
  LiveHttpData::LookupHost(QUrl(kProductSiteBaseUrl).host());
  LiveHttpData::LookupHost(QUrl(kLiveServiceBaseUrl).host());
}

#ifndef SHELL_APPLICATION_H_
#define SHELL_APPLICATION_H_

#include <QPointer>
#include <QString>
#include <QUrl>

#include "quarn/common_application.h"

class LiveP2PChatWidget;
class VeskMainWidget;
class VeskUpgrater;

// The program's one application object: translation, icon, display name,
// appearance and the orderly quit. GUI thread only.
class Application : public CommonApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);
  ~Application() override;

  // Applies style 1 (dark) or any other (light) and stores it. The sheet is
  // always the starting sheet plus one appearance, however often it switches.
  void SetAppStyle(int style);
  // Leaves the event loop with `code` (0 quit, 666 restart, 777 upgrade and
  // restart), releasing the messaging handler and the windows first.
  void QuitApp(int code);
  // Starts resolving the product site and the live service in advance.
  void LookupHost();

  QPointer<VeskMainWidget> main_window;
  QPointer<LiveP2PChatWidget> p2p_chat_window;
  VeskUpgrater* upgrader = nullptr;

 signals:
  void ExternalUrlSignal(const QUrl& url);
  // After SetAppStyle applied a sheet: pages that set colours in code
  // (which no sheet can override) follow the appearance through it.
  void StyleChangedSignal(int style);

 private:
  QString base_style_sheet_;
  bool base_style_sheet_taken_ = false;
};

extern Application* App;

#endif  // SHELL_APPLICATION_H_

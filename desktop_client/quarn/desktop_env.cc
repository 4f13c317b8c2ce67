#include "quarn/desktop_env.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

bool check_hardware_render_enable() {
  // Linux desktops drive windows through desktop OpenGL (Mesa provides it
  // even without a GPU); OpenGL ES is the exception there.
  return true;
}

QSize get_suitable_size(const QSize& wanted) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return wanted;
  return wanted.boundedTo(screen->availableSize());
}

int ExternalUrlEventType() {
  static const int type = QEvent::registerEventType();
  return type;
}

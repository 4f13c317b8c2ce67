#ifndef QUARN_DESKTOP_ENV_H_
#define QUARN_DESKTOP_ENV_H_

#include <QSize>

// True when windows should render through desktop OpenGL, false for OpenGL ES.
bool check_hardware_render_enable();

// `wanted`, shrunk to fit the available area of the primary screen.
QSize get_suitable_size(const QSize& wanted);

// The event type that carries a URL forwarded by a second start; registered
// once per process.
int ExternalUrlEventType();

#endif  // QUARN_DESKTOP_ENV_H_

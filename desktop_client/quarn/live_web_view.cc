/*
 * Turns off the view's own context menu; Qt defers the request to the parent.
 */
#include "quarn/live_web_view.h"

LiveWebView::LiveWebView(QWidget* parent) : QWebEngineView(parent) { setContextMenuPolicy(Qt::NoContextMenu); }

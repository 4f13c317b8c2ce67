#ifndef QUARN_LIVE_COLORS_H_
#define QUARN_LIVE_COLORS_H_

#include <functional>

#include <QColor>
#include <QString>

class QObject;
class QWidget;

// The colours of the library's windows (a frame's title, the private chat,
// a live room's chat column, the in-list loading line, toasts and popups).
// The library keeps none of its own: the application that links it names
// the source of its colours, for the appearance it shows, and says when
// that appearance changes, so that the library's windows follow the
// application's one table. A colour is asked for by the name the
// application's sheets give it ("page", "on-accent-text"). GUI thread only.
namespace live_colors {

// Answers a name with its colour now; an invalid colour for a name it lacks.
using Source = std::function<QColor(const QString& name)>;

// Set by the application before it shows a window of the library.
void SetSource(Source source);

// The colour named `name` now. Without a source the library's windows show
// what Qt's own palette gives them (an invalid colour here); a source that
// lacks the name stops a debug build.
QColor Color(const QString& name);

// `sheet` with each "@name" replaced by its colour now; without a source
// each such declaration is left invalid, which Qt ignores.
QString Sheet(const QString& sheet);

// `sheet` with each "@name" replaced by `source`'s colour: "#rrggbb", or
// rgba() with an alpha of 0 to 255. A name `source` lacks stops a debug
// build and leaves its declaration invalid.
QString Resolve(const QString& sheet, const Source& source);

// Calls `apply` now and after each Changed(), for as long as `context` lives.
void Follow(QObject* context, std::function<void()> apply);

// Paints the hint of `field` (a line edit's or a text box's placeholder) in
// the colour named "field-hint", now, after each Changed() and after each
// style sheet that touches the field, for as long as it lives. A sheet's text
// colour is Qt 5's hint colour as well (the palette's PlaceholderText), so a
// field whose sheet gives its text a colour would show its hint as if it were
// written. Without a source the field keeps the hint Qt gives it.
void FollowHint(QWidget* field);

// Called by the application once its appearance changed.
void Changed();

}  // namespace live_colors

#endif  // QUARN_LIVE_COLORS_H_

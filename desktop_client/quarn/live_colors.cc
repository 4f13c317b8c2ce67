#include "quarn/live_colors.h"

#include <QObject>
#include <QRegularExpression>

namespace live_colors {
namespace {

// Emits a change of the appearance to every window that follows it.
class Notifier : public QObject {
  Q_OBJECT

 signals:
  void ChangedSignal();
};

Source& CurrentSource() {
  static Source source;
  return source;
}

// Never destroyed: it would otherwise go among the exit handlers, after the
// application object its connections belong to.
Notifier& TheNotifier() {
  static Notifier* notifier = new Notifier;
  return *notifier;
}

QString SheetText(const QColor& color) {
  if (color.alpha() == 255) return color.name();
  return QString("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

}  // namespace

void SetSource(Source source) { CurrentSource() = std::move(source); }

QColor Color(const QString& name) {
  if (!CurrentSource()) return QColor();
  const QColor color = CurrentSource()(name);
  Q_ASSERT_X(color.isValid(), "live_colors::Color", qPrintable("no colour named " + name));
  return color;
}

QString Sheet(const QString& sheet) { return Resolve(sheet, CurrentSource()); }

QString Resolve(const QString& sheet, const Source& source) {
  static const QRegularExpression kName(QStringLiteral("@([a-z][a-z0-9-]*)"));
  QString resolved;
  int done = 0;
  QRegularExpressionMatchIterator it = kName.globalMatch(sheet);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    const QColor color = source ? source(match.captured(1)) : QColor();
    Q_ASSERT_X(!source || color.isValid(), "live_colors::Resolve", qPrintable("no colour named " + match.captured(0)));
    resolved += sheet.midRef(done, match.capturedStart() - done);
    resolved += color.isValid() ? SheetText(color) : QStringLiteral("none");
    done = match.capturedEnd();
  }
  return resolved + sheet.midRef(done);
}

void Follow(QObject* context, std::function<void()> apply) {
  apply();
  QObject::connect(&TheNotifier(), &Notifier::ChangedSignal, context, [apply] { apply(); });
}

void Changed() { emit TheNotifier().ChangedSignal(); }

}  // namespace live_colors

#include "live_colors.moc"

#include "quarn/live_colors.h"

#include <QEvent>
#include <QObject>
#include <QPalette>
#include <QRegularExpression>
#include <QWidget>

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

// Gives a field's palette the hint colour of the appearance shown now, when
// it has another one: at each palette change too, since a style sheet
// applied to the field (the application's at a change of appearance, a
// window's own) sets its hint colour to its text colour.
class HintKeeper : public QObject {
 public:
  explicit HintKeeper(QWidget* field) : QObject(field), field_(field) { field->installEventFilter(this); }

  void Apply() {
    if (!CurrentSource()) return;
    const QColor hint = Color(QStringLiteral("field-hint"));
    if (!hint.isValid()) return;
    QPalette palette = field_->palette();
    bool kept = true;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      kept = kept && palette.color(group, QPalette::PlaceholderText) == hint;
    if (kept) return;
    palette.setColor(QPalette::PlaceholderText, hint);
    // Sends a palette change once more, which finds the colour kept.
    field_->setPalette(palette);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == field_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish)) Apply();
    return false;
  }

 private:
  QWidget* field_;
};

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

void FollowHint(QWidget* field) {
  auto* keeper = new HintKeeper(field);
  Follow(keeper, [keeper] { keeper->Apply(); });
}

void Changed() { emit TheNotifier().ChangedSignal(); }

}  // namespace live_colors

#include "live_colors.moc"

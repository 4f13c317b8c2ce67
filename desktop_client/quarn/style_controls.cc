/*
 * Gives plain Qt widgets their look, mostly through style sheets built from the arguments. Image
 * setters turn resource names into paths with QuarnImagePath and write rules for the widget's
 * states. Colour setters take the digits without '#', as in "333333", and add it themselves.
 * Changing an image or colour replaces the widget's whole style sheet.
 */
#include "quarn/style_controls.h"

#include <QStyle>

StyleButton::StyleButton(QWidget* parent) : StyleButton(QString(), parent) {}

StyleButton::StyleButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setCursor(Qt::PointingHandCursor);
  // A click or the Tab key does not move the keyboard focus here, so an input field being typed in
  // keeps it.
  setFocusPolicy(Qt::NoFocus);
}

CheckBox::CheckBox(QWidget* parent) : CheckBox(QString(), parent) {}

CheckBox::CheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

ImageButton::ImageButton(QWidget* parent) : QPushButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

void ImageButton::SetImage(const QString& normal, const QString& hover, const QString& pressed,
                           const QString& placement) {
  const QString position = placement.isEmpty() ? QStringLiteral("center") : placement;
  auto rule = [&](const QString& state, const QString& name) {
    // A state without a picture gets no rule, so the button keeps showing the normal one there.
    if (name.isEmpty()) return QString();
    return QString("QPushButton%1{image:url(%2);image-position:%3;}").arg(state, QuarnImagePath(name), position);
  };
  // The order matters: a pressed button is usually hovered too, and of two matching rules of equal
  // weight the later one wins.
  setStyleSheet("QPushButton{border:none;background:transparent;}" + rule(QString(), normal) +
                rule(":hover", hover) + rule(":pressed", pressed));
}

ImageCheckButton::ImageCheckButton(QWidget* parent) : QPushButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

void ImageCheckButton::SetImage(const QString& normal, const QString& hover, const QString& checked,
                                const QString& checked_hover) {
  auto rule = [](const QString& state, const QString& name) {
    return QString("QPushButton%1{image:url(%2);}").arg(state, QuarnImagePath(name));
  };
  // The checked rule follows the hover rule so that it wins while both match; the combined state
  // comes last with its own picture.
  setStyleSheet("QPushButton{border:none;background:transparent;}" + rule(QString(), normal) +
                rule(":hover", hover) + rule(":checked", checked) + rule(":checked:hover", checked_hover));
}

void ImageCheckButton::SetImage(const QString& unchecked, const QString& checked) {
  SetImage(unchecked, unchecked, checked, checked);
}

ImageLabel::ImageLabel(QWidget* parent) : QLabel(parent) {}

void ImageLabel::SetImage(const QString& name) {
  setPixmap(QPixmap(QuarnImagePath(name)));
  // The picture is stretched to fill the label, without keeping its proportions.
  setScaledContents(true);
}

TextLabel::TextLabel(QWidget* parent) : QLabel(parent) {}

TextLabel::TextLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TextLabel::SetTextStyle(int pixel_size, const QString& color, const QString& family, bool bold) {
  QFont text_font = font();
  text_font.setFamily(family);
  text_font.setPixelSize(pixel_size);
  text_font.setBold(bold);
  setFont(text_font);
  SetTextColor(color);
}

void TextLabel::SetTextColor(const QString& color) { setStyleSheet(QString("color:#%1;").arg(color)); }

void TextLabel::SetFullText(const QString& text) {
  // The whole text is kept apart from the shown one, so UpdateData can bring back cut words when
  // the label grows wider.
  full_text_ = text;
  setText(text);
}

void TextLabel::UpdateData(int width) {
  // A negative width counts as 0. Text that fits is returned unchanged; otherwise its end is
  // replaced by an ellipsis.
  const QString shown = fontMetrics().elidedText(full_text_, Qt::ElideRight, qMax(0, width));
  if (shown != text()) setText(shown);
}

ColorHLine::ColorHLine(const QString& color, QWidget* parent) : QFrame(parent) {
  setFixedHeight(1);
  SetColor(color);
}

void ColorHLine::SetColor(const QString& color) { setStyleSheet(QString("background:#%1;border:none;").arg(color)); }

ColorHDottedLine::ColorHDottedLine(const QString& color, QWidget* parent) : QFrame(parent) {
  setFixedHeight(1);
  SetColor(color);
}

void ColorHDottedLine::SetColor(const QString& color) {
  // The top border is the line itself and fills the fixed height of one pixel.
  setStyleSheet(QString("border:none;border-top:1px dotted #%1;").arg(color));
}

ColorVLine::ColorVLine(const QString& color, QWidget* parent) : QFrame(parent) {
  setFixedWidth(1);
  SetColor(color);
}

void ColorVLine::SetColor(const QString& color) { setStyleSheet(QString("background:#%1;border:none;").arg(color)); }

// The name "toast_ok" gives ":/toast_ok.png", a path in the Qt resources.
QString QuarnImagePath(const QString& name) { return QStringLiteral(":/") + name + QStringLiteral(".png"); }

void UpdateWidgetStyle(QWidget* widget) {
  if (!widget) return;
  // Qt does not re-evaluate style sheet selectors when a dynamic property changes; removing and
  // applying the style again makes them match the new value.
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

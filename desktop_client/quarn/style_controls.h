#ifndef QUARN_STYLE_CONTROLS_H_
#define QUARN_STYLE_CONTROLS_H_

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>

// Small styled controls of the library. All are looked up in the style sheet
// by object name; GUI thread only.

// A push button with a pointing-hand cursor and no focus frame.
class StyleButton : public QPushButton {
  Q_OBJECT

 public:
  explicit StyleButton(QWidget* parent = nullptr);
  StyleButton(const QString& text, QWidget* parent = nullptr);
};

// A check box with a pointing-hand cursor.
class CheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit CheckBox(QWidget* parent = nullptr);
  CheckBox(const QString& text, QWidget* parent = nullptr);
};

// A button drawn from images named without path or extension (":/name.png").
class ImageButton : public QPushButton {
  Q_OBJECT

 public:
  explicit ImageButton(QWidget* parent = nullptr);
  // `placement` is "center" or a style-sheet image position such as "left".
  void SetImage(const QString& normal, const QString& hover, const QString& pressed, const QString& placement);
};

// A checkable image button: one image when unchecked, `hover` under the
// mouse, `checked` and `checked_hover` while checked.
class ImageCheckButton : public QPushButton {
  Q_OBJECT

 public:
  explicit ImageCheckButton(QWidget* parent = nullptr);
  void SetImage(const QString& normal, const QString& hover, const QString& checked, const QString& checked_hover);
  // Unchecked and checked images only; hovering changes nothing.
  void SetImage(const QString& unchecked, const QString& checked);
};

// A label showing the image ":/name.png".
class ImageLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ImageLabel(QWidget* parent = nullptr);
  void SetImage(const QString& name);
};

// A label whose font and colour are set in code.
class TextLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TextLabel(QWidget* parent = nullptr);
  TextLabel(const QString& text, QWidget* parent = nullptr);
  // `color` is hex digits without "#".
  void SetTextStyle(int pixel_size, const QString& color, const QString& family, bool bold);
  // The colour alone (hex digits without "#"), e.g. when the appearance changes.
  void SetTextColor(const QString& color);
  // The whole text, shown elided by UpdateData.
  void SetFullText(const QString& text);
  // Shows the whole text, elided at the end when it is wider than `width`
  // (the room of all the label's lines together).
  void UpdateData(int width);

 private:
  QString full_text_;
};

// One-pixel rules in a fixed colour.
class ColorHLine : public QFrame {
  Q_OBJECT

 public:
  explicit ColorHLine(const QString& color = "e5e5e5", QWidget* parent = nullptr);
  void SetColor(const QString& color);
};

// A one-pixel dotted rule.
class ColorHDottedLine : public QFrame {
  Q_OBJECT

 public:
  explicit ColorHDottedLine(const QString& color = "e0e0e0", QWidget* parent = nullptr);
  void SetColor(const QString& color);
};

class ColorVLine : public QFrame {
  Q_OBJECT

 public:
  explicit ColorVLine(const QString& color = "e5e5e5", QWidget* parent = nullptr);
  void SetColor(const QString& color);
};

// Applies the style sheet again after `widget`'s object name changed, so that
// rules keyed by name take effect.
void UpdateWidgetStyle(QWidget* widget);

// The resource path of an image named without path or extension.
QString QuarnImagePath(const QString& name);

#endif  // QUARN_STYLE_CONTROLS_H_

#ifndef QUARN_STYLE_WIDGET_H_
#define QUARN_STYLE_WIDGET_H_

#include <QWidget>

// A panel whose background the application style sheet draws, selected by its
// object name. GUI thread only.
class StyleWidget : public QWidget {
  Q_OBJECT

 public:
  explicit StyleWidget(QWidget* parent = nullptr);
  StyleWidget(const QString& object_name, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

#endif  // QUARN_STYLE_WIDGET_H_

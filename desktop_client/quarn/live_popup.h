#ifndef QUARN_LIVE_POPUP_H_
#define QUARN_LIVE_POPUP_H_

#include <QWidget>

class LiveToast;
class QLabel;
class QVBoxLayout;

// Covers its window with a dimming mask while one of its popups is shown and
// keeps the popups centred. Popups are built with the manager as parent.
// GUI thread only.
class LivePopupManager : public QWidget {
  Q_OBJECT

 public:
  explicit LivePopupManager(QWidget* window);

  // Called by popups as they show and hide: the manager is shown with the
  // first and hidden with the last, so a popup shown while the manager is
  // hidden still appears.
  void PopupShown(QWidget* popup);
  void PopupHidden(QWidget* popup);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Fit();
};

// A centred panel over the window with a title row and a content area.
class LivePopupWidget_v2 : public QWidget {
  Q_OBJECT

 public:
  LivePopupWidget_v2(const QString& title, QWidget* parent);

  QVBoxLayout* ContentLayout() const { return content_layout_; }
  void setVisible(bool visible) override;

 public slots:
  void ShowToast(const QString& text, int alert_type = 0);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* content_layout_;
  LiveToast* toast_;
};

#endif  // QUARN_LIVE_POPUP_H_

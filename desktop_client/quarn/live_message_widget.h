#ifndef QUARN_LIVE_MESSAGE_WIDGET_H_
#define QUARN_LIVE_MESSAGE_WIDGET_H_

#include "quarn/live_popup.h"

class QLabel;
class QPushButton;

// The message box: a question (kind 0, yes and no) or an information (kind 1,
// one button). ShowMessage waits in a local event loop for the answer.
// GUI thread only.
class LiveMessageWidget_v2 : public LivePopupWidget_v2 {
  Q_OBJECT

 public:
  explicit LiveMessageWidget_v2(QWidget* parent);
  ~LiveMessageWidget_v2() override;

  // Empty button texts take the defaults. True when the user said yes.
  bool ShowMessage(int kind, const QString& text, const QString& yes_text, const QString& no_text);
  bool IsWaiting() const { return waiting_; }

 public slots:
  void Answer(bool yes);

 signals:
  void AnsweredSignal(bool yes);

 private:
  QLabel* text_;
  QPushButton* yes_;
  QPushButton* no_;
  bool waiting_ = false;
};

#endif  // QUARN_LIVE_MESSAGE_WIDGET_H_

#ifndef QUARN_LIVE_POPUPS_H_
#define QUARN_LIVE_POPUPS_H_

#include <QButtonGroup>
#include <QStringList>

#include "quarn/live_popup.h"

class QLabel;
class QLineEdit;
class QListWidget;

// The popups the main window owns, each a LivePopupWidget_v2 under the popup
// manager. GUI thread only.

// Shown while a live room is being entered.
class VeskEnterRoomPopup : public LivePopupWidget_v2 {
  Q_OBJECT

 public:
  explicit VeskEnterRoomPopup(QWidget* parent);
  ~VeskEnterRoomPopup() override;
  void SetText(const QString& text);

  // Shows `prompt` with an input field holding `answer` and waits in a local
  // event loop. True when confirmed; `answer` then holds what was typed.
  bool ShowModal(QString& answer, const QString& prompt);
  bool IsWaiting() const { return waiting_; }
  QLineEdit* AnswerEdit() const { return answer_; }

 public slots:
  void Answer(bool confirmed);

 signals:
  void AnsweredSignal(bool confirmed);

 private:
  QLabel* text_;
  QLineEdit* answer_;
  bool waiting_ = false;
};

// The course's service groups.
class LiveServiceGroupPopup : public LivePopupWidget_v2 {
  Q_OBJECT

 public:
  explicit LiveServiceGroupPopup(QWidget* parent);
  void InitQunListWidget(const QStringList& groups);
  QStringList Groups() const;

 private:
  QListWidget* list_;
};

// Asks for the old and the new password.
class LiveModifyPasswordPopup : public LivePopupWidget_v2 {
  Q_OBJECT

 public:
  explicit LiveModifyPasswordPopup(QWidget* parent);
  void SetUserName(const QString& username) { username_ = username; }

 signals:
  void SubmitPwdSignal(const QString& username, const QString& old_password, const QString& new_password);

 private:
  QString username_;
  QLineEdit* old_password_;
  QLineEdit* new_password_;
  QLineEdit* new_password_again_;
};

// A grid of the 53 preset portraits, one selectable.
class LiveImageSelectionWidget : public QWidget {
  Q_OBJECT

 public:
  explicit LiveImageSelectionWidget(QWidget* parent);
  void InitSelectbyByNumber(const QString& number);
  QString SelectedNumber() const;

 private:
  QButtonGroup group_;
};

class LiveModifyPortraitPopup : public LivePopupWidget_v2 {
  Q_OBJECT

 public:
  explicit LiveModifyPortraitPopup(QWidget* parent);
  LiveImageSelectionWidget* ImageSelection() const { return selection_; }

 signals:
  void SubmitPortraitSignal(const QString& head_portrait);

 private:
  LiveImageSelectionWidget* selection_;
};

#endif  // QUARN_LIVE_POPUPS_H_

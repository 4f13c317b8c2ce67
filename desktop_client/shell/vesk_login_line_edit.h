#ifndef SHELL_VESK_LOGIN_LINE_EDIT_H_
#define SHELL_VESK_LOGIN_LINE_EDIT_H_

#include <functional>
#include <optional>

#include <QMap>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QRegularExpressionValidator;
class StyleButton;
class VeskVerificationCodeLabel;

// One input of the account pages: a line edit with its icon, the message line
// under it and the rules of its kind. The SMS-code kind asks the login service
// for a code and then counts down before it may ask again; the picture-code
// kind shows the picture to copy. GUI thread only.
class VeskLoginLineEdit : public QWidget {
  Q_OBJECT

 public:
  enum InputType { Nick = 0, Account = 1, Password = 2, PasswordAgain = 3, VCode = 4, MCode = 5 };

  // Milliseconds of a monotonic clock; the countdown reads it.
  using Clock = std::function<qint64()>;

  VeskLoginLineEdit(InputType type, QWidget* parent);
  ~VeskLoginLineEdit() override;

  // Shows the first problem under the edit and answers false, or clears the
  // message and answers true. A hidden field is always valid.
  bool Validate();
  void SetValidateText(const QString& text);
  void ClearValidate();
  void SetValidateRetainSizeWhenHidden(bool retain);
  // Ties this field to another one it checks against or reads from: the
  // password of a repeated password; the phone number and picture code of an
  // SMS code. The pages set every relation a field needs before using it.
  void SetRelation(InputType type, VeskLoginLineEdit* field);
  void GenerateVCode();
  // Replaces the countdown's clock (tests move time by hand).
  void SetCountdownClock(Clock clock);
  bool CountdownRunning() const { return mcode_started_ms_.has_value(); }

  const InputType input_type;
  QLineEdit* edit;
  QLabel* validate_label;
  QString field_name;
  QString format_tip;
  VeskVerificationCodeLabel* code_label = nullptr;
  StyleButton* btn_get_mcode = nullptr;
  // Purpose sent with an SMS-code request: "1" register, "2" reset, "3" the
  // partner binding (which sends the picture code with it).
  QString sms_use = QStringLiteral("1");

 signals:
  void EditingFinishedSignal();

 public slots:
  void OnInputEdited();
  void OnInputEditFinished();
  void OnBtnGetMCodeClicked();
  void OnMCodeTimer();
  void GetMCodeByWebType();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyKind();
  VeskLoginLineEdit* Relation(InputType type) const;
  void StartCountdown();
  void OnSmsReply(bool ok, const QByteArray& body, bool recode_envelope);

  QRegularExpressionValidator* validator_ = nullptr;
  QMap<int, VeskLoginLineEdit*> relations_;
  QTimer mcode_timer_;
  std::optional<qint64> mcode_started_ms_;
  Clock clock_;
};

#endif  // SHELL_VESK_LOGIN_LINE_EDIT_H_

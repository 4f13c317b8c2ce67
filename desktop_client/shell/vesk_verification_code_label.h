#ifndef SHELL_VESK_VERIFICATION_CODE_LABEL_H_
#define SHELL_VESK_VERIFICATION_CODE_LABEL_H_

#include <QLabel>
#include <QString>

// The picture of a code fetched from the login service; a click fetches a
// new one. A failed fetch leaves the previous picture. GUI thread only.
class VeskVerificationCodeLabel : public QLabel {
  Q_OBJECT

 public:
  explicit VeskVerificationCodeLabel(QWidget* parent);

  // First path part of the picture address ("send_message" or "foreusertest").
  QString url_prefix;

  // The address a fetch at `seconds` since 1970 uses.
  QString CodeUrl(qint64 seconds) const;

 public slots:
  void GenerateCode();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

#endif  // SHELL_VESK_VERIFICATION_CODE_LABEL_H_

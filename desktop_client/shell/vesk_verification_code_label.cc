/*
 * Fetches a code picture for the current second and shows it scaled to a fixed 72 by 30 label. The
 * constructor fetches nothing, which leaves time to set url_prefix before the first GenerateCode.
 */
#include "shell/vesk_verification_code_label.h"

#include <QDateTime>
#include <QPixmap>

#include "shell/client_constants.h"
#include "shell/login_service_call.h"

VeskVerificationCodeLabel::VeskVerificationCodeLabel(QWidget* parent) : QLabel(parent) {
  setFixedSize(72, 30);
  setScaledContents(true);
  setCursor(Qt::PointingHandCursor);
}

QString VeskVerificationCodeLabel::CodeUrl(qint64 seconds) const {
  return kLoginServiceBaseUrl + url_prefix + "/seccode/?" + QString::number(seconds);
}

void VeskVerificationCodeLabel::GenerateCode() {
  login_service::GetUrl(this, CodeUrl(QDateTime::currentSecsSinceEpoch()), [this](bool ok, const QByteArray& body) {
    QPixmap picture;
    // A body that is no picture makes loadFromData return false.
    if (ok && picture.loadFromData(body)) setPixmap(picture);
  });
}

void VeskVerificationCodeLabel::mouseReleaseEvent(QMouseEvent* event) {
  GenerateCode();
  QLabel::mouseReleaseEvent(event);
}

/*
 * Seals, reads back and removes one password file in App's data folder; a failed write or removal
 * is logged, and forgetting also clears the setting.
 */
#include "shell/remembered_user.h"

#include <QFile>
#include <QSettings>

#include "quarn/file_cipher.h"
#include "quarn/log_handler.h"
#include "shell/application.h"

namespace remembered_user {

QString PasswordFilePath() { return App ? App->data_folder + "/userdata.dat" : QString(); }

bool StorePassword(const QString& password) {
  QFile file(PasswordFilePath());
  if (file_cipher(password.toUtf8(), &file)) return true;
  create_log("remembered password could not be stored");
  return false;
}

QString LoadPassword() {
  QFile file(PasswordFilePath());
  const QByteArray bytes = data_inv_cipher_file(&file);
  // Bytes from the first NUL on are dropped, so "ab\0\0" loads as "ab".
  const int nul = bytes.indexOf('\0');
  return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

void ForgetPassword() {
  if (!App) return;
  QFile file(PasswordFilePath());
  if (!remove_cipher_file(&file)) create_log("remembered password could not be removed");
  // Cleared even when the file could not be removed.
  if (App->settings) App->settings->setValue("rememberpwd", false);
}

}  // namespace remembered_user

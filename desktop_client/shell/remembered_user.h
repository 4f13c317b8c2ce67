#ifndef SHELL_REMEMBERED_USER_H_
#define SHELL_REMEMBERED_USER_H_

#include <QString>

// The last user of the login page: the account in the settings ("lastuser",
// "rememberpwd") and, when the user asked for it, the password sealed in
// "userdata.dat" of the data folder. GUI thread only.
namespace remembered_user {

QString PasswordFilePath();

// Seals `password` into the file; false when it could not be written.
bool StorePassword(const QString& password);

// The remembered password, or empty.
QString LoadPassword();

// Removes the remembered password and clears "rememberpwd": the password no
// longer works (changed or reset), the user asked to forget it, or the
// client logs in again.
void ForgetPassword();

}  // namespace remembered_user

#endif  // SHELL_REMEMBERED_USER_H_

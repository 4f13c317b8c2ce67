#ifndef TESTS_DESKTOP_CLIENT_ACCOUNT_TEST_SUPPORT_H_
#define TESTS_DESKTOP_CLIENT_ACCOUNT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <QByteArray>
#include <QMap>
#include <QString>

class VeskMainWidget;

namespace standin {
class AccountService;
class StandinServices;
}  // namespace standin

// The account suites run the stand-in services inside the test process, on
// the port the client's service addresses name (reserved before the client's
// constants are built), so the pages talk to them through their own
// constants.
namespace account_test {

standin::StandinServices& Services();
standin::AccountService& Accounts();

// The fixture account.
inline const char* FixturePhone() { return "13800000000"; }
inline const char* FixturePassword() { return "demo1234"; }
inline const char* FixtureSmsCode() { return "123456"; }

// How many requests the stand-in received on `route`, and the form of the
// last one (empty when none came).
int ReceivedCount(const QByteArray& route);
QMap<QString, QString> LastReceived(const QByteArray& route);

// Removes the remembered user, its password file and any session cookie, so
// each test starts logged out with nobody remembered.
void ForgetEverything();

// Signs the fixture account in on `window`'s login page and waits for the
// main page. On failure it says where the window stood, the toasts the
// login page showed meanwhile and what the client logged (a time-out, a
// refusal), so that a sign-in lost on a loaded machine tells why.
::testing::AssertionResult SignIn(VeskMainWidget* window);

}  // namespace account_test

#endif  // TESTS_DESKTOP_CLIENT_ACCOUNT_TEST_SUPPORT_H_

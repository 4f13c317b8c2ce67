#ifndef TESTS_SUPPORT_YUB_PEER_PROGRAM_H_
#define TESTS_SUPPORT_YUB_PEER_PROGRAM_H_

#include <functional>
#include <string>

namespace testing_support {

// The common part of a peer program: another client of the IM library in its
// own process, started by a suite (login_test::LoginPeer) as
//   PROGRAM DATA_DIR SETTINGS_JSON ACCOUNT [TOKEN]
// (without TOKEN, the token is read from the environment's YUB_PEER_TOKEN) that says what it hears as lines on standard output and takes commands as
// lines on standard input.

// Starts the library in DATA_DIR with SETTINGS_JSON. Returns 0, or the exit
// code to leave with: 2 for wrong arguments (said on standard error), 1 when
// the library did not start (said as "init failed").
int PeerStart(int argc, char** argv);

// Writes "<kind> <text>" as one line (line feeds and tabs in `text` become
// spaces; a null text is empty) and flushes it: the suite waits for it.
// Callable from any thread.
void PeerPrint(const std::string& kind, const char* text);

// Logs ACCOUNT in with the token PeerStart took (argv as PeerStart took it). Every login notice
// is printed as "login <json>", and `ready` (when not null) as a line of its
// own once the login succeeded, after `logged_in` (when set) has run there.
void PeerLogin(char** argv, const char* ready, std::function<void()> logged_in = nullptr);

// Hands each line of standard input to `command` until "quit" or the input's
// end, then cleans the library up. Returns the exit code, 0.
int PeerServe(const std::function<void(const std::string&)>& command);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_YUB_PEER_PROGRAM_H_

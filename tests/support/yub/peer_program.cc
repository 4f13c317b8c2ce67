/*
 * Runs a client of the library as a separate process driven over standard input and output.
 * PeerStart takes the token and starts the library, PeerLogin uses that token, and PeerServe then
 * reads commands until the end and cleans up, so they are called in that order. The token and the
 * login hook are kept for the whole process, and a print lock keeps output lines whole.
 */
#include "support/yub/peer_program.h"

#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "yub_sdk/yub_client.h"

namespace testing_support {
namespace {

std::mutex print_lock;
// The login token: the fifth argument, or YUB_PEER_TOKEN when the caller
// keeps it off the command line (where every user of the machine sees it).
std::string& Token() {
  static std::string token;
  return token;
}
std::function<void()>& LoggedInHook() {
  static std::function<void()> hook;
  return hook;
}

// A null or empty text fails to parse and so counts as no success.
bool LoginSucceeded(const char* text) {
  const std::string json = text ? text : "";
  Json::Value login;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(json.data(), json.data() + json.size(), &login, &errors) && login.isObject() &&
         login["login_step"].asInt() == 3 && login["err_code"].asInt() == 200;
}

// `ready` travels as the login's user data, so its text must stay valid until the notices have
// come.
void OnLogin(const char* text, const void* ready) {
  PeerPrint("login", text);
  if (ready && LoginSucceeded(text)) {
    if (LoggedInHook())
      LoggedInHook()();
    PeerPrint(static_cast<const char*>(ready), "");
  }
}

}  // namespace

int PeerStart(int argc, char** argv) {
  const char* from_environment = std::getenv("YUB_PEER_TOKEN");
  if (argc == 5) {
    Token() = argv[4];
  } else if (argc == 4 && from_environment && *from_environment) {
    Token() = from_environment;
  } else {
    std::fprintf(stderr, "usage: %s DATA_DIR SETTINGS_JSON ACCOUNT [TOKEN] (or the token in YUB_PEER_TOKEN)\n",
                 argc > 0 ? argv[0] : "peer");
    return 2;
  }
  if (!yub_client_init(argv[1], nullptr, argv[2])) {
    PeerPrint("init", "failed");
    return 1;
  }
  return 0;
}

void PeerPrint(const std::string& kind, const char* text) {
  std::string line = text ? text : "";
  for (char& c : line)
    if (c == '\n' || c == '\t')
      c = ' ';
  std::lock_guard<std::mutex> hold(print_lock);
  // The space is written even when the text is empty: a kind of "ready" gives "ready ".
  std::printf("%s %s\n", kind.c_str(), line.c_str());
  std::fflush(stdout);
}

void PeerLogin(char** argv, const char* ready, std::function<void()> logged_in) {
  // Stored before the login is asked for, so that its notice finds the hook in place.
  LoggedInHook() = std::move(logged_in);
  yub_client_login("", argv[3], Token().c_str(), "", OnLogin, ready);
}

int PeerServe(const std::function<void(const std::string&)>& command) {
  std::string line;
  while (std::getline(std::cin, line) && line != "quit")
    command(line);
  yub_client_cleanup2(nullptr);
  return 0;
}

}  // namespace testing_support

// yub_devserver --accounts FILE [--port N] [--link-port M] [--proxy-port P]
//
// Runs the development messaging server until interrupted: address discovery
// over HTTP on 127.0.0.1:N, the link on 127.0.0.1:M (N + 1 when N is given
// and M is not; otherwise ports the system picks), and the services of the
// test server for the accounts of FILE; the pass-through proxy forwards to the
// HTTP endpoint at 127.0.0.1:P (none without it); rooms are entered on a
// chatroom link at a port the system picks. Prints the discovery URL and the
// initialisation JSON a host passes to yub_client_init to use it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "devserver/dev_server.h"
#include "devserver/dev_srvproxy_service.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// The first line is the synopsis README.md gives as it is.
int Usage() {
  std::fprintf(stderr,
               "usage: yub_devserver --accounts FILE [--port N] [--link-port M] [--proxy-port P]\n"
               "  --accounts FILE  the app key and the accounts (JSON)\n"
               "  --port N         address discovery over HTTP on 127.0.0.1:N (none or 0: a port the system picks)\n"
               "  --link-port M    the link on 127.0.0.1:M (none: N + 1 when N is given, else a port the system "
               "picks)\n"
               "  --proxy-port P   the pass-through proxy forwards to the HTTP endpoint on 127.0.0.1:P (none: it "
               "forwards nowhere)\n");
  return 2;
}

bool ReadPort(const char* text, uint16_t* port) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (!text[0] || *end || value > 65535)
    return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint16_t port = 0;
  uint16_t link_port = 0;
  uint16_t proxy_port = 0;
  bool link_port_given = false;
  std::string accounts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc)
      return Usage();
    if (arg == "--port" && ReadPort(argv[++i], &port))
      continue;
    if (arg == "--link-port" && ReadPort(argv[++i], &link_port)) {
      link_port_given = true;
      continue;
    }
    if (arg == "--proxy-port" && ReadPort(argv[++i], &proxy_port))
      continue;
    if (arg == "--accounts") {
      accounts = argv[++i];
      continue;
    }
    return Usage();
  }
  if (accounts.empty())
    return Usage();
  if (!link_port_given && port != 0 && port < 65535)
    link_port = static_cast<uint16_t>(port + 1);

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  testing_support::DevServer server;
  // Left running for any number of clients, it keeps no record of what it
  // answered.
  server.SetRecordRequests(false);
  std::string error;
  if (!server.LoadAccountsFile(accounts, &error)) {
    std::fprintf(stderr, "yub_devserver: %s\n", error.c_str());
    return 1;
  }
  server.service<testing_support::DevSrvProxyService>()->SetEndpoint(proxy_port);
  if (!server.Start(port, link_port)) {
    std::fprintf(stderr, "yub_devserver: cannot listen on 127.0.0.1:%u or :%u\n", port, link_port);
    return 1;
  }
  std::printf("discovery: %s\n", server.discovery_url().c_str());
  std::printf("link: %s\n", server.link_address().c_str());
  std::printf("chatroom link: %s\n", server.chatroom_link().address().c_str());
  std::printf("object store: %s\n", server.object_store().lbs_url().c_str());
  std::printf("init json: %s\n", server.HostSettingsJson().c_str());
  std::fflush(stdout);
  while (!g_stop)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return 0;
}

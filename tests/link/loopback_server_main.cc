// Runs the loopback messaging server until interrupted, echoing every
// request, and prints the port and the public keys a client needs.
#include <csignal>
#include <cstdio>
#include <thread>

#include "devserver/link/loopback_server.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main() {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  testing_support::LoopbackServer server;
  const uint16_t port = server.Start();
  std::printf("loopback server on 127.0.0.1:%u\n", port);
  std::printf("RSA modulus (exponent 10001, version 0): %s\n", server.rsa_module().c_str());
  std::printf("SM2 X: %s\nSM2 Y: %s\n", server.sm2_x().c_str(), server.sm2_y().c_str());
  std::fflush(stdout);
  while (!g_stop)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return 0;
}

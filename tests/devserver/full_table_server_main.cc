// devserver_full_table_server COUNT TIMEOUT_MS store BUCKET OBJECT CONTENT
// devserver_full_table_server COUNT TIMEOUT_MS link
//
// One of the development server's listeners in a process that may open only
// COUNT descriptors beside its standard streams: the object store, holding
// CONTENT as BUCKET/OBJECT, or the link server its IM and chatroom links are
// made of (echoing every request). TIMEOUT_MS: its request time-out (0: its
// default). Writes its port on standard output as a line (the link: the port
// and its RSA modulus), then serves until standard input closes. A program of
// its own, so a test can fill its whole descriptor table while the test
// itself keeps its own.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "devserver/dev_object_store.h"
#include "devserver/link/loopback_server.h"

namespace {

void ServeUntilInputCloses() {
  char byte;
  for (;;) {
    const ssize_t n = read(0, &byte, 1);
    if (n == 0 || (n < 0 && errno != EINTR))
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool store = argc == 7 && std::strcmp(argv[3], "store") == 0;
  const bool link = argc == 4 && std::strcmp(argv[3], "link") == 0;
  if (!store && !link)
    return 2;
  const std::chrono::milliseconds timeout(std::atol(argv[2]));
  // The link's key pairs are made before the table shrinks.
  std::unique_ptr<testing_support::LoopbackServer> link_server;
  if (link)
    link_server = std::make_unique<testing_support::LoopbackServer>();
  // Only the standard streams stay: the table's size is what the server uses.
  std::vector<int> inherited;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.')
        inherited.push_back(std::atoi(entry->d_name));
    closedir(dir);
  }
  for (int fd : inherited)
    if (fd > 2)
      close(fd);
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = static_cast<rlim_t>(3 + std::atoi(argv[1]));
  if (setrlimit(RLIMIT_NOFILE, &files) != 0)
    return 3;
  if (link) {
    if (timeout.count() > 0)
      link_server->SetRequestTimeout(timeout);
    if (link_server->Start() == 0)
      return 4;
    std::printf("%u %s\n", static_cast<unsigned>(link_server->port()), link_server->rsa_module().c_str());
    std::fflush(stdout);
    ServeUntilInputCloses();
    link_server.reset();
    return 0;
  }
  testing_support::DevObjectStore object_store;
  if (timeout.count() > 0)
    object_store.http().SetRequestTimeout(timeout);
  if (!object_store.Start() || !object_store.Put(argv[4], argv[5], argv[6]))
    return 4;
  std::printf("%u\n", static_cast<unsigned>(object_store.http().port()));
  std::fflush(stdout);
  ServeUntilInputCloses();
  object_store.Stop();
  return 0;
}

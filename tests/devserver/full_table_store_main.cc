// devserver_full_table_store COUNT BUCKET OBJECT CONTENT
//
// The development server's object store, holding CONTENT as BUCKET/OBJECT, in
// a process that may open only COUNT descriptors beside its standard
// streams. Writes its port on standard output as a line, then serves until
// standard input closes. A program of its own, so a test can fill its whole
// descriptor table while the test itself keeps its own.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "devserver/dev_object_store.h"

int main(int argc, char** argv) {
  if (argc != 5)
    return 2;
  // Only the standard streams stay: the table's size is what the store uses.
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
  testing_support::DevObjectStore store;
  if (!store.Start() || !store.Put(argv[2], argv[3], argv[4]))
    return 4;
  std::printf("%u\n", static_cast<unsigned>(store.http().port()));
  std::fflush(stdout);
  char byte;
  for (;;) {
    const ssize_t n = read(0, &byte, 1);
    if (n == 0 || (n < 0 && errno != EINTR))
      break;
  }
  store.Stop();
  return 0;
}

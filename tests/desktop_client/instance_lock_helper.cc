// instance_lock_helper NAME: takes the instance lock NAME and reports it.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "quarn/instance_lock.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string name = argv[1];
  const bool locked = check_mutex(std::wstring(name.begin(), name.end()));
  std::printf("%s\n", locked ? "locked" : "refused");
  std::fflush(stdout);
  if (!locked) return 1;
  for (;;) pause();  // hold the lock until killed
}

// This benchmark program run again as a helper process (a second library
// where a peer matters: one library per process), spoken to by lines: the
// helper reads commands on its standard input and answers on its standard
// output. Let go, it is told "quit" and waited for.
#ifndef BENCH_SUPPORT_HELPER_PROCESS_H_
#define BENCH_SUPPORT_HELPER_PROCESS_H_

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bench_support {

class HelperProcess {
 public:
  HelperProcess() = default;
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Runs this program with `args` (args[0] its name); false when it could
  // not be started.
  bool Start(const std::vector<std::string>& args);
  // The next line the helper writes, empty at its end.
  std::string Line();
  // Writes `line` and a newline to the helper.
  void Say(const std::string& line);

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

}  // namespace bench_support

#endif  // BENCH_SUPPORT_HELPER_PROCESS_H_

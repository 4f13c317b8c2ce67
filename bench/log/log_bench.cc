// Cost of a log statement that the level filter drops against one that is
// formatted and staged in the log file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "extension/file_util/file_util.h"
#include "extension/log/log.h"

namespace {

using MainLog = nbase::TQLogImpl<nbase::LogFlag<nbase::Log>>;

// Opens the main log once, in a fresh temp folder, at the SDK's level (5).
void StartMainLog() {
  static const bool started = [] {
    char folder[] = "/tmp/bench_log-XXXXXX";
    if (!mkdtemp(folder)) return false;
    MainLog* log = MainLog::GetInstance();
    log->log_path_ = std::string(folder) + "/yub.log";
    if (!log->log_file_.Init(log->log_path_, 0, 0)) return false;
    log->log_level_ = nbase::LV_APP;
    return true;
  }();
  if (!started) abort();
}

void BM_LogFiltered(benchmark::State& state) {
  StartMainLog();
  int i = 0;
  for (auto _ : state) {
    YLOG_PRO("Receive Packet : SID {0} CID {1} SER {2} RES {3}") << 7 << 2 << ++i << 200;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogFiltered)->Threads(1)->Threads(4)->UseRealTime();

void BM_LogWritten(benchmark::State& state) {
  StartMainLog();
  int i = 0;
  for (auto _ : state) {
    YLOG_APP("Receive Packet : SID {0} CID {1} SER {2} RES {3}") << 7 << 2 << ++i << 200;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogWritten)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  MainLog* log = MainLog::GetInstance();
  if (!log->log_path_.empty()) {
    const std::string path = log->log_path_;
    log->log_file_.Close();
    const std::string::size_type slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) nbase::DeleteFile(path.substr(0, slash));
  }
  return 0;
}

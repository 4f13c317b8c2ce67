// Downloads of a 200 MB body from the loopback test server through the HTTP
// engine (memory, file and range modes), with the curl command-line tool on
// the same body as the baseline.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "bench/support/program_temp_folder.h"
#include "bench/support/smoke.h"
#include "net/http/curl_http_request.h"
#include "net/http/url_session_manager.h"
#include "support/http_server/http_server.h"

// posix_spawnp takes the environment as an argument; passing this one runs the curl tool with the
// benchmark's own variables, proxy settings included.
extern char** environ;

namespace {

// 200 MB; less in the suite's run.
size_t BodySize() {
  static const size_t size = static_cast<size_t>(bench_support::SmokeSized(200 * 1024 * 1024));
  return size;
}

// The values are both the benchmark's arguments and the indexes into kLabels, so a new mode needs
// its label at the same position.
enum Mode { kMemory = 0, kFile = 1, kRange = 2, kCurlTool = 3 };

struct Fixture {
  testing_support::HttpServer server;
  std::shared_ptr<net::IURLSessionManager> engine;
  std::string dir;

  Fixture() {
    auto body = std::make_shared<std::string>(BodySize(), '\0');
    // Keeps the low byte of the product shifted down by 24 bits, so the content varies: index 0
    // gives 0, 1 gives 158 (0x9E), 2 gives 60 (0x3C).
    for (size_t i = 0; i < body->size(); ++i) (*body)[i] = static_cast<char>(i * 2654435761u >> 24);
    server.SetRoute("/big", testing_support::HttpReply::Bytes(body));
    if (!server.Start()) std::abort();
    engine = net::CreateURLSessionManager();
    // The fixture is never destroyed: its folder goes when the program ends.
    dir = bench_support::ProgramTempFolder("bench_net-");
    if (dir.empty()) std::abort();
  }
  ~Fixture() {
    engine.reset();
    server.Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Built on the first call and shared by the four modes. BM_HttpDownload calls it before its loop,
// so filling the body and starting the server are not timed.
Fixture& Shared() {
  static Fixture* fixture = new Fixture;
  return *fixture;
}

struct Done {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool success = false;
  void Set(bool ok) {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    success = ok;
    cv.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers a Set that came before this wait, as well as spurious wakeups.
    cv.wait(lock, [&] { return done; });
    return success;
  }
};

bool RunEngine(Fixture& f, Mode mode) {
  // The callbacks hold it by value, so one that runs after this function has returned still finds
  // a live object.
  auto done = std::make_shared<Done>();
  const std::string url = f.server.Url("/big");
  const std::string path = f.dir + "/engine.bin";
  std::shared_ptr<net::CurlHttpRequest> request;
  switch (mode) {
    case kMemory:
      request = std::make_shared<net::CurlHttpRequest>(
          url, [done](const std::shared_ptr<std::string>& body, bool ok, int) {
            done->Set(ok && body->size() == BodySize());
          });
      break;
    case kFile:
      request = std::make_shared<net::CurlHttpRequest>(
          url, path, [done](bool ok, int) { done->Set(ok); }, nullptr, nullptr, nullptr,
          net::kMethodGet);
      break;
    default: {
      // Both side files are rewritten before each run, .tmp empty and .cfg with eight zero bytes,
      // so they carry nothing over from the last iteration. The temporary streams close at the end
      // of their statements, before the request is posted.
      std::ofstream(path + ".tmp", std::ios::trunc);
      std::ofstream(path + ".cfg", std::ios::trunc) << std::string(8, '\0');
      request = std::make_shared<net::CurlHttpRequest>(
          url, path, 0LL, [done](bool ok, int) { done->Set(ok); }, nullptr, nullptr, nullptr,
          net::kMethodGet);
      break;
    }
  }
  if (f.engine->PostRequest(request) == net::CurlNetworkSession::kINVALID_SESSIONID) return false;
  request.reset();
  return done->Wait();
}

bool RunCurlTool(Fixture& f) {
  const std::string url = f.server.Url("/big");
  const std::string out = f.dir + "/tool.bin";
  // -f turns an HTTP error status into a non-zero exit, which the check below needs; without it an
  // error page would count as a download.
  const char* argv[] = {"curl", "-s", "-f", "-o", out.c_str(), url.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    return false;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_HttpDownload(benchmark::State& state) {
  Fixture& f = Shared();
  const Mode mode = static_cast<Mode>(state.range(0));
  for (auto _ : state) {
    const bool ok = mode == kCurlTool ? RunCurlTool(f) : RunEngine(f, mode);
    if (!ok) {
      state.SkipWithError("download failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(BodySize()));
  static const char* const kLabels[] = {"memory", "file", "range", "curl_tool"};
  state.SetLabel(kLabels[mode]);
}

// Real time, because the transfer runs largely outside the benchmark's thread, for the curl tool
// in another process, and that thread's CPU time would miss it.
BENCHMARK(BM_HttpDownload)
    ->ArgName("mode")
    ->Arg(kMemory)
    ->Arg(kFile)
    ->Arg(kRange)
    ->Arg(kCurlTool)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

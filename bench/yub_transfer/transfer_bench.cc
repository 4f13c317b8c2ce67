// bench_transfer: a 64 MB file up and down through yub::HttpManager (blocks
// of the gear table; ranged download into side files) and, as the baseline,
// through plain libcurl (one POST of the whole file with offset 0 and
// complete=true; one GET into a file), both against one fast server on
// loopback that only takes and serves bytes (BytesHttpServer), so the figures
// are the clients'. client_cpu_ms: the CPU time per transfer of this
// process's threads but the server's.
//
// BM_UploadPeakMemory: what the process holds at most during a 64 MB upload
// (heap and resident bytes above what it held before), the library logged in
// to yub_devserver running in a child process, so the store's buffers are not
// counted; against a plain libcurl POST streaming the same file to the same
// store. The goal: under two blocks of the top gear (2 x 4 MiB). The heap
// figure needs a build without sanitizers; the resident one counts only pages
// the process had not used before, so it means something when the case runs
// alone (--benchmark_filter=PeakMemory).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "bench/support/program_temp_folder.h"
#include "bench/support/smoke.h"
#include "bench/support/yub_login_wait.h"
#include "bench/support/thread_cpu.h"
#include "bench/yub_transfer/bytes_http_server.h"
#include "bench/yub_transfer/process_memory.h"
#include "devserver/dev_object_store.h"
#include "login_peer.h"
#include "net/http/url_session_manager.h"
#include "tests/yub_transfer/token_upload.h"
#include "yub_lib/http/http_manager.h"
#include "yub_sdk/yub_client.h"

namespace {

constexpr char kToken[] = "tok";

// The file both cases send, made once: pseudo-random bytes in a folder
// removed when the program exits.
struct Source {
  std::string dir;
  std::string file;
  int64_t size = 0;
};

const Source& TheSource() {
  static const Source* source = [] {
    auto* s = new Source;
    s->dir = bench_support::ProgramTempFolder("bench_transfer");
    s->file = s->dir + "/source.bin";
    s->size = bench_support::SmokeSized(64ll * 1024 * 1024);
    std::mt19937_64 random(42);
    std::string chunk(1 << 16, '\0');
    FILE* out = base::OpenFile(base::FilePath(s->file), "wb");
    for (int64_t left = s->size; out && left > 0;) {
      for (size_t i = 0; i + 8 <= chunk.size(); i += 8) {
        const uint64_t value = random();
        std::memcpy(&chunk[i], &value, 8);
      }
      const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
      fwrite(chunk.data(), 1, n, out);
      left -= static_cast<int64_t>(n);
    }
    if (out)
      base::CloseFile(out);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return s;
  }();
  return *source;
}

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  return base::ReadFileToString(base::FilePath(path), &bytes) ? bytes : std::string();
}

struct Fixture {
  explicit Fixture(const Source& source)
      : dir(source.dir), file(source.file), size(source.size), server(ReadWhole(source.file)) {}
  std::shared_ptr<net::IURLSessionManager> transfers = net::GlobalURLSessionManager();
  std::string dir;
  std::string file;
  int64_t size = 0;
  // Serves the source file's bytes at every path.
  bench_transfer::BytesHttpServer server;
  bool started = false;
};

// The throughput cases' server runs in this process. Made once and kept for
// the whole program.
Fixture& Shared() {
  static Fixture* fixture = [] {
    auto* f = new Fixture(TheSource());
    f->started = f->server.Start();
    return f;
  }();
  return *fixture;
}

// One completion of a transfer job.
struct Done {
  std::mutex lock;
  std::condition_variable changed;
  bool finished = false;
  bool ok = false;
  void Set(bool success) {
    std::lock_guard<std::mutex> hold(lock);
    finished = true;
    ok = success;
    changed.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return finished; });
    return ok;
  }
};

// Sends `job` through the engine and waits for its completion.
bool RunEngineUpload(yub::UploadData job) {
  auto done = std::make_shared<Done>();
  job.timeout = -1;
  job.complete_cb = [done](base::core::IAsynCallbackParam* param) {
    done->Set(static_cast<yub::UploadCompletedCallbackParam*>(param)->success);
  };
  yub::HttpManager::GetInstance()->UploadResourceRange(job);
  return done->Wait();
}

bool EngineUpload(Fixture& f, const std::string& object) {
  yub::UploadData job;
  job.task_id = object;
  job.file_path = f.file;
  job.file_size = f.size;
  job.upload_url = f.server.base_url() + "/bench/" + object + "?version=1.0";
  job.headers[testing_support::DevObjectStore::kTokenHeader] = kToken;
  job.ResetBlockSize(false);
  return RunEngineUpload(std::move(job));
}

size_t ReadFromFile(char* buffer, size_t size, size_t count, void* file) {
  return fread(buffer, size, count, static_cast<FILE*>(file));
}

size_t WriteToFile(char* buffer, size_t size, size_t count, void* file) {
  return fwrite(buffer, size, count, static_cast<FILE*>(file));
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// One POST of the whole file to `url`, streamed from the file by libcurl.
bool PlainPost(const std::string& file, int64_t size, const std::string& url, const std::string& token) {
  FILE* in = base::OpenFile(base::FilePath(file), "rb");
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, (std::string("x-ulk-token: ") + token).c_str());
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadFromFile);
  curl_easy_setopt(curl, CURLOPT_READDATA, in);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  long status = 0;
  const bool ok = curl_easy_perform(curl) == CURLE_OK &&
                  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  base::CloseFile(in);
  return ok;
}

bool PlainUpload(Fixture& f, const std::string& object) {
  return PlainPost(f.file, f.size, f.server.base_url() + "/bench/" + object + "?version=1.0&offset=0&complete=true",
                   kToken);
}

bool EngineDownload(Fixture& f, const std::string& object, int iteration) {
  auto done = std::make_shared<Done>();
  yub::DownloadData job;
  job.url = f.server.base_url() + "/bench/" + object;
  job.save_path = f.dir + "/engine_" + std::to_string(iteration) + ".bin";
  job.res_id = job.save_path;
  job.expected_size = f.size;
  job.complete_cb = [done](base::core::IAsynCallbackParam* param) {
    done->Set(static_cast<yub::DownloadCompletedCallbackParam*>(param)->success);
  };
  yub::HttpManager::GetInstance()->DownloadResourceRange(job, -1);
  const bool ok = done->Wait();
  (void)base::DeleteFile(base::FilePath(job.save_path), false);
  return ok;
}

bool PlainDownload(Fixture& f, const std::string& object) {
  const std::string path = f.dir + "/plain.bin";
  FILE* out = base::OpenFile(base::FilePath(path), "wb");
  CURL* curl = curl_easy_init();
  const std::string url = f.server.base_url() + "/bench/" + object;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  const bool ok = curl_easy_perform(curl) == CURLE_OK;
  curl_easy_cleanup(curl);
  base::CloseFile(out);
  (void)base::DeleteFile(base::FilePath(path), false);
  return ok;
}

enum Mode { kEngine = 0, kPlainCurl = 1 };

void ReportClientCpu(benchmark::State& state, const bench_support::ThreadCpu& cpu) {
  if (state.iterations() > 0)
    state.counters["client_cpu_ms"] =
        static_cast<double>(cpu.LibraryNs(true)) / 1e6 / static_cast<double>(state.iterations());
}

void BM_Upload(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.started) {
    state.SkipWithError("server did not start");
    return;
  }
  const Mode mode = static_cast<Mode>(state.range(0));
  int n = 0;
  const bench_support::ThreadCpu cpu;
  for (auto _ : state) {
    const std::string object = (mode == kEngine ? "up_engine_" : "up_plain_") + std::to_string(n++);
    if (!(mode == kEngine ? EngineUpload(f, object) : PlainUpload(f, object))) {
      state.SkipWithError("upload failed");
      break;
    }
  }
  ReportClientCpu(state, cpu);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.size);
  state.SetLabel(mode == kEngine ? "engine blocks" : "plain libcurl POST");
}

void BM_Download(benchmark::State& state) {
  Fixture& f = Shared();
  const Mode mode = static_cast<Mode>(state.range(0));
  int n = 0;
  const bench_support::ThreadCpu cpu;
  for (auto _ : state) {
    if (!f.started || !(mode == kEngine ? EngineDownload(f, "down", n++) : PlainDownload(f, "down"))) {
      state.SkipWithError("download failed");
      break;
    }
  }
  ReportClientCpu(state, cpu);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.size);
  state.SetLabel(mode == kEngine ? "engine ranged" : "plain libcurl GET");
}

// yub_devserver in a child process, and the library of this process logged
// in to it. Made once; at exit the library is cleaned up, then the server
// stopped.
struct OutsideStore {
  std::unique_ptr<login_test::LoginPeer> server;
  std::string store_url;  // scheme, host and port of its object store
  bool ready = false;
};

OutsideStore* outside_store = nullptr;

void StopOutsideStore() {
  yub_client_cleanup2(nullptr);
  outside_store->server.reset();  // asked to stop, and waited for
}

OutsideStore& TheOutsideStore() {
  if (outside_store)
    return *outside_store;
  outside_store = new OutsideStore;
  OutsideStore& outside = *outside_store;
  const Source& source = TheSource();
  const std::string accounts = source.dir + "/accounts.json";
  const std::string text = R"({"app_key": "devappkey", "accounts": [{"account": "alice", "token": "t"}]})";
  if (base::WriteFile(base::FilePath(accounts), text.data(), static_cast<int>(text.size())) !=
      static_cast<int>(text.size()))
    return outside;
  outside.server = std::make_unique<login_test::LoginPeer>(
      std::vector<std::string>{YUB_DEVSERVER, "--port", "0", "--accounts", accounts});
  std::string lbs;
  std::string settings;
  if (!outside.server->WaitForLine("object store: ", &lbs) || !outside.server->WaitForLine("init json: ", &settings))
    return outside;
  outside.store_url = lbs.substr(0, lbs.find("/lbs"));
  std::atexit(StopOutsideStore);
  outside.ready = yub_client_init((source.dir + "/data").c_str(), nullptr, settings.c_str()) &&
                  bench_support::LoginAndWait("alice", "t");
  return outside;
}

constexpr double kMiB = 1024.0 * 1024.0;

void BM_UploadPeakMemory(benchmark::State& state) {
  const Source& source = TheSource();
  OutsideStore& outside = TheOutsideStore();
  if (!outside.ready) {
    state.SkipWithError("no development server in a child process");
    return;
  }
  const Mode mode = static_cast<Mode>(state.range(0));
  int64_t heap_peak = -1;
  int64_t resident_peak = -1;
  int n = 0;
  for (auto _ : state) {
    base::core::Property token;
    if (!transfer_test::TakeUploadToken("bench_memory", &token)) {
      state.SkipWithError("no upload token");
      return;
    }
    const yub::UploadData job =
        transfer_test::TokenUploadJob(token, outside.store_url, source.file, "memory_" + std::to_string(n++));
    bench_transfer::StartMemoryWindow();
    const bool ok = mode == kEngine ? RunEngineUpload(job)
                                    : PlainPost(source.file, source.size, job.upload_url + "&offset=0&complete=true",
                                                job.upload_token);
    heap_peak = std::max(heap_peak, bench_transfer::HeapPeakInWindow());
    resident_peak = std::max(resident_peak, bench_transfer::ResidentPeakInWindow());
    if (!ok) {
      state.SkipWithError("upload failed");
      return;
    }
  }
  // -1: not measured (heap counting is off under a sanitizer).
  state.counters["heap_peak_MiB"] = heap_peak < 0 ? -1 : static_cast<double>(heap_peak) / kMiB;
  state.counters["resident_peak_MiB"] = resident_peak < 0 ? -1 : static_cast<double>(resident_peak) / kMiB;
  state.counters["goal_MiB"] = 2.0 * static_cast<double>(yub::BlockSizeOfGear(9)) / kMiB;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.size);
  state.SetLabel(mode == kEngine ? "engine blocks, store in a child process"
                                 : "plain libcurl POST, store in a child process");
}

BENCHMARK(BM_Upload)->ArgName("mode")->Arg(kPlainCurl)->Arg(kEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Download)->ArgName("mode")->Arg(kPlainCurl)->Arg(kEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UploadPeakMemory)->ArgName("mode")->Arg(kPlainCurl)->Arg(kEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();

// bench_transfer: a 64 MB file up and down through yub::HttpManager (blocks
// of the gear table; ranged download into side files) and, as the baseline,
// through plain libcurl (one POST of the whole file with offset 0 and
// complete=true; one GET into a file), both against the development object
// store on loopback.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "bench/support/program_temp_folder.h"
#include "bench/support/smoke.h"
#include "devserver/dev_object_store.h"
#include "net/http/url_session_manager.h"
#include "yub_lib/http/http_manager.h"

namespace {

constexpr char kToken[] = "tok";

struct Fixture {
  std::shared_ptr<net::IURLSessionManager> transfers = net::GlobalURLSessionManager();
  testing_support::DevObjectStore store;
  std::string dir;
  std::string file;
  int64_t size = 0;
};

// Made once and kept for the whole program.
Fixture& Shared() {
  static Fixture* fixture = [] {
    auto* f = new Fixture;
    f->dir = bench_support::ProgramTempFolder("bench_transfer");
    (void)f->store.Start(0, f->dir);
    f->store.SetTokenCheck([](const std::string& token, const std::string&, const std::string&) {
      return token == kToken;
    });
    f->file = f->dir + "/source.bin";
    f->size = bench_support::SmokeSized(64ll * 1024 * 1024);
    std::mt19937_64 random(42);
    std::string chunk(1 << 16, '\0');
    FILE* out = base::OpenFile(base::FilePath(f->file), "wb");
    for (int64_t left = f->size; out && left > 0;) {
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

bool EngineUpload(Fixture& f, const std::string& object) {
  auto done = std::make_shared<Done>();
  yub::UploadData job;
  job.task_id = object;
  job.file_path = f.file;
  job.file_size = f.size;
  job.upload_url = f.store.base_url() + "/bench/" + object + "?version=1.0";
  job.headers[testing_support::DevObjectStore::kTokenHeader] = kToken;
  job.timeout = -1;
  job.ResetBlockSize(false);
  job.complete_cb = [done](base::core::IAsynCallbackParam* param) {
    done->Set(static_cast<yub::UploadCompletedCallbackParam*>(param)->success);
  };
  yub::HttpManager::GetInstance()->UploadResourceRange(job);
  return done->Wait();
}

size_t ReadFromFile(char* buffer, size_t size, size_t count, void* file) {
  return fread(buffer, size, count, static_cast<FILE*>(file));
}

size_t WriteToFile(char* buffer, size_t size, size_t count, void* file) {
  return fwrite(buffer, size, count, static_cast<FILE*>(file));
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

bool PlainUpload(Fixture& f, const std::string& object) {
  FILE* in = base::OpenFile(base::FilePath(f.file), "rb");
  CURL* curl = curl_easy_init();
  const std::string url = f.store.base_url() + "/bench/" + object + "?version=1.0&offset=0&complete=true";
  curl_slist* headers = curl_slist_append(nullptr, (std::string("x-ulk-token: ") + kToken).c_str());
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadFromFile);
  curl_easy_setopt(curl, CURLOPT_READDATA, in);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(f.size));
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

bool EngineDownload(Fixture& f, const std::string& object, int iteration) {
  auto done = std::make_shared<Done>();
  yub::DownloadData job;
  job.url = f.store.base_url() + "/bench/" + object;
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
  const std::string url = f.store.base_url() + "/bench/" + object;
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

void BM_Upload(benchmark::State& state) {
  Fixture& f = Shared();
  const Mode mode = static_cast<Mode>(state.range(0));
  int n = 0;
  for (auto _ : state) {
    const std::string object = (mode == kEngine ? "up_engine_" : "up_plain_") + std::to_string(n++);
    if (!(mode == kEngine ? EngineUpload(f, object) : PlainUpload(f, object))) {
      state.SkipWithError("upload failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.size);
  state.SetLabel(mode == kEngine ? "engine blocks" : "plain libcurl POST");
}

void BM_Download(benchmark::State& state) {
  Fixture& f = Shared();
  const Mode mode = static_cast<Mode>(state.range(0));
  static const bool stored = [&f] { return PlainUpload(f, "down"); }();
  int n = 0;
  for (auto _ : state) {
    if (!stored || !(mode == kEngine ? EngineDownload(f, "down", n++) : PlainDownload(f, "down"))) {
      state.SkipWithError("download failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.size);
  state.SetLabel(mode == kEngine ? "engine ranged" : "plain libcurl GET");
}

BENCHMARK(BM_Upload)->ArgName("mode")->Arg(kPlainCurl)->Arg(kEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Download)->ArgName("mode")->Arg(kPlainCurl)->Arg(kEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

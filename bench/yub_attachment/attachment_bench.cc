// A file message on loopback, from the send call to the downloaded file: the
// attachment's upload, the message's send and ack, and the download of the
// object its URL names, as a receiver does with the message. The baseline is
// the same file's upload and download through the object-storage functions
// alone, to the same store in the same program.
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/goal.h"
#include "bench/support/logged_in_library.h"
#include "bench/support/run_benchmarks.h"
#include "bench/support/smoke.h"
#include "bench/support/thread_cpu.h"
#include "devserver/dev_server.h"
#include "support/scoped_temp_dir.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_ulk.h"

namespace {

const int64_t kFileBytes = bench_support::SmokeSized(20 * 1024 * 1024);
using Clock = std::chrono::steady_clock;

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

// The one end each step waits for: an ack, an upload's URL, a download.
struct Ends {
  std::mutex lock;
  std::condition_variable changed;
  int code = 0;
  std::string text;
  bool done = false;

  void Reset() {
    std::lock_guard<std::mutex> hold(lock);
    done = false;
    code = 0;
    text.clear();
  }
  void Set(int result, const char* value) {
    std::lock_guard<std::mutex> hold(lock);
    code = result;
    text = value ? value : "";
    done = true;
    changed.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(120), [&] { return done; });
  }
};

Ends ack_end;
Ends upload_end;
Ends download_end;

void OnAck(const char* text, const void*) {
  Json::Value ack;
  Json::Reader().parse(text ? text : "", ack);
  ack_end.Set(ack["rescode"].asInt(), nullptr);
}
void OnUpload(int code, const char* url, const char*, const void*) { upload_end.Set(code, url); }
void OnDownload(int code, const char* path, const char*, const char*, const char*, const void*) {
  download_end.Set(code, path);
}

// The library logged in to a development server, and the file to send.
struct LoggedInLibrary : bench_support::LoggedInLibrary {
  LoggedInLibrary() : bench_support::LoggedInLibrary(Registering()) {
    file = temp.Append("file.bin");
    std::string bytes(static_cast<size_t>(kFileBytes), '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>(i * 2654435761u >> 24);
    FILE* out = std::fopen(file.c_str(), "wb");
    written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out)
      std::fclose(out);
  }
  static Setup Registering() {
    Setup setup;
    setup.before_login = [] {
      yub_talk_reg_ack_cb(nullptr, OnAck, nullptr);
      // Attachments report their object's URL here as they are sent.
      yub_ulk_reg_upload_cb(OnUpload, nullptr);
    };
    return setup;
  }

  std::string file;
  bool written = false;
};

LoggedInLibrary* library = nullptr;

LoggedInLibrary& Library() {
  if (!library)
    library = new LoggedInLibrary;
  return *library;
}

bool Ready(benchmark::State& state) {
  if (!Library().logged_in || !Library().written) {
    state.SkipWithError("login or file failed");
    return false;
  }
  return true;
}

// Downloads `url` (known size) as the attachment of message `id`; the code.
int DownloadAttachment(const std::string& url, const std::string& id) {
  Json::Value attach(Json::objectValue);
  attach["url"] = url;
  attach["size"] = static_cast<Json::Int64>(kFileBytes);
  Json::Value message(Json::objectValue);
  message["msg_type"] = 6;
  message["msg_attach"] = Compact(attach);
  message["client_msg_id"] = "in-" + id;
  message["talk_id"] = "alice";
  message["local_res_path"] = Library().temp.Append("received-" + id + ".bin");
  download_end.Reset();
  yub_ulk_download_media(Compact(message).c_str(), OnDownload, nullptr, nullptr, nullptr);
  return download_end.Wait() ? download_end.code : -1;
}

// One file message from the send call to its downloaded attachment; the
// seconds it took, negative with `failure` set when a step failed.
double OneFileMessage(const std::string& id, const char** failure) {
  Json::Value msg(Json::objectValue);
  msg["msg_type"] = 6;
  msg["to_type"] = 0;
  msg["to_accid"] = "bob";
  msg["client_msg_id"] = id;
  msg["local_res_path"] = Library().file;
  msg["msg_attach"] = "{}";
  ack_end.Reset();
  upload_end.Reset();
  const Clock::time_point start = Clock::now();
  yub_talk_send_msg(Compact(msg).c_str(), nullptr, nullptr, nullptr);
  if (!ack_end.Wait() || ack_end.code != 200 || !upload_end.Wait() || upload_end.code != 200) {
    *failure = "send failed";
    return -1;
  }
  if (DownloadAttachment(upload_end.text, id) != 200) {
    *failure = "download failed";
    return -1;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same file's upload through the object-storage functions alone, then
// its download; seconds as above.
double OneUploadThenDownload(const std::string& id, const char** failure) {
  upload_end.Reset();
  const Clock::time_point start = Clock::now();
  const std::string options = R"({"upload_tag":"yub_default_im","task_id":")" + id + "\"}";
  yub_ulk_upload_ex(Library().file.c_str(), options.c_str(), OnUpload, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
  if (!upload_end.Wait() || upload_end.code != 200) {
    *failure = "upload failed";
    return -1;
  }
  if (DownloadAttachment(upload_end.text, id) != 200) {
    *failure = "download failed";
    return -1;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int next_round = 0;

void BM_FileMessage(benchmark::State& state) {
  if (!Ready(state))
    return;
  for (auto _ : state) {
    const char* failure = nullptr;
    const double seconds = OneFileMessage("file-" + std::to_string(next_round++), &failure);
    if (seconds < 0) {
      state.SkipWithError(failure);
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_FileMessage)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_UploadThenDownload(benchmark::State& state) {
  if (!Ready(state))
    return;
  for (auto _ : state) {
    const char* failure = nullptr;
    const double seconds = OneUploadThenDownload("plain-" + std::to_string(next_round++), &failure);
    if (seconds < 0) {
      state.SkipWithError(failure);
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_UploadThenDownload)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// The file message against the bare upload and download, alternating so a
// change of the machine's load falls on both: the library's CPU time (its
// threads; the development server's are not counted), medians of each, with
// the wall times beside.
void BM_GoalFileMessage(benchmark::State& state) {
  if (!Ready(state))
    return;
  std::vector<double> message, bare, message_cpu, bare_cpu;
  for (auto _ : state) {
    const char* failure = nullptr;
    const bench_support::ThreadCpu message_threads;
    const double one = OneFileMessage("file-" + std::to_string(next_round++), &failure);
    message_cpu.push_back(static_cast<double>(message_threads.LibraryNs(true)) / 1e6);
    const bench_support::ThreadCpu bare_threads;
    const double other = one < 0 ? -1 : OneUploadThenDownload("plain-" + std::to_string(next_round++), &failure);
    bare_cpu.push_back(static_cast<double>(bare_threads.LibraryNs(true)) / 1e6);
    if (one < 0 || other < 0) {
      state.SkipWithError(failure);
      return;
    }
    message.push_back(one);
    bare.push_back(other);
    state.SetIterationTime(one);
  }
  state.counters["message_p50_ms"] = Median(message) * 1e3;
  state.counters["bare_p50_ms"] = Median(bare) * 1e3;
  state.counters["wall_ratio"] = Median(message) / Median(bare);
  state.counters["message_cpu_ms"] = Median(message_cpu);
  state.counters["bare_cpu_ms"] = Median(bare_cpu);
  bench_support::ReportGoal(state, "20 MB file message vs bare upload + download (library CPU)",
                            Median(message_cpu) / Median(bare_cpu), bench_support::GoalIs::kAtMost, 1.3);
}
BENCHMARK(BM_GoalFileMessage)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunBenchmarks(argc, argv, [] {
    delete library;
  });
}

#include "c_sdk/common/yub_api_door.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "c_sdk/common/yub_api_answer_later.h"
#include "c_sdk/common/yub_api_log.h"
#include "extension/thread/cleanup_answers.h"
#include "extension/thread/host_callbacks.h"

namespace yub {
namespace capi {
inline namespace YUB_CAPI_LIBRARY_NAMESPACE {

namespace {

// The calls this thread is inside of: a clean-up called from inside another
// call (a host callback run inside it) does not wait for itself.
thread_local int t_inside = 0;

// The door's answers running on this thread (its own thread's, or those the
// clean-up's thread runs as it finishes).
thread_local int t_answering = 0;

// Refusals waiting for the door's thread beyond which a refused call waits
// for it; the pause without an answer after which a waiting call goes on
// where the host may hold the door's thread, and the one after which it goes
// on all the same: a thread starved on a loaded machine is slow, not held.
constexpr size_t kMostWaitingRefusals = 256;
constexpr std::chrono::milliseconds kPace{2};
constexpr std::chrono::milliseconds kPatience{1000};
// How long the door's thread gives way, before each answer, to the library's
// other host callbacks running meanwhile: less than kPace, so that callers
// waiting for its answers still see them come.
constexpr std::chrono::microseconds kGiveWay{1000};

// The door's thread answers refusals back to back for as long as host threads
// keep calling, each answer a host callback; a host whose callbacks share one
// mutex would then hardly ever let the library's other threads have it
// (mutexes are not fair), and what the clean-up waits for runs there: a
// room's core thread stops only once it has run what is queued for it, the
// acknowledgements the server still sends each through the host's callback.
// So before each answer the door's thread waits a moment while another host
// callback of the library runs, and lets that thread have the host's mutex
// first.
void GiveWayToOtherCallbacks() { nbase::WaitWhileHostCallbacksRun(kGiveWay); }

}  // namespace

Door& Door::Get() {
  // Never destroyed: a host thread may still knock while the process ends.
  static Door* const door = new Door;
  return *door;
}

bool Door::Lets(Kind kind) const {
  return state_ == State::kOpen || (state_ == State::kClosed && kind == Kind::kStart);
}

void Door::CountIn() {
  ++inside_;
  ++t_inside;
}

bool Door::AnswersRefusalHere() {
  // Nor inside an answer the clean-up gives as it takes the library down,
  // on a core thread or its own (cleanup_answers.h).
  if (t_answering == 0 && !nbase::AnsweringForCleanup())
    return true;
  ++unanswered_;
  return false;
}

template <typename Stop>
bool Door::WaitForAnAnswer(std::unique_lock<std::mutex>& hold, Stop stop) {
  const unsigned long answered = answered_;
  const auto came = [&] { return answered_ != answered || owed_ == 0 || stop(); };
  const auto since = std::chrono::steady_clock::now();
  while (true) {
    const uint64_t ended_before = nbase::HostCallbacksEnded();
    if (changed_.wait_for(hold, kPace, came))
      return true;
    if (nbase::HostCallbacksHeldSince(ended_before) || std::chrono::steady_clock::now() - since >= kPatience)
      return false;
  }
}

Door::Refused Door::KeepPace(std::unique_lock<std::mutex>& hold) {
  if (!answerer_.joinable() || answerer_.get_id() == std::this_thread::get_id())
    return Refused::kQueue;
  const unsigned long shut_before = shut_count_;
  const auto room_or_shut = [&] { return owed_ < kMostWaitingRefusals || shut_count_ != shut_before; };
  while (!room_or_shut()) {
    if (!WaitForAnAnswer(hold, room_or_shut))
      break;
  }
  return shut_count_ == shut_before ? Refused::kQueue : AfterShut();
}

void Door::AwaitQueuedAnswers(std::unique_lock<std::mutex>& hold) {
  // The clean-up's own thread answers what is left as it finishes.
  if (closer_ == std::this_thread::get_id())
    return;
  while (owed_ != 0) {
    if (!WaitForAnAnswer(hold, [] { return false; }))
      return;
  }
}

void Door::Leave() {
  std::lock_guard<std::mutex> hold(lock_);
  --inside_;
  --t_inside;
  changed_.notify_all();
}

bool Door::MayWaitHere() const {
  return t_inside == 0 && !InsideHostCallback() && closer_ != std::this_thread::get_id();
}

bool Door::Close() {
  std::unique_lock<std::mutex> hold(lock_);
  if (state_ == State::kClosing && MayWaitHere()) {
    const unsigned long running = finished_;
    changed_.wait(hold, [this, running] { return finished_ != running; });
    return false;
  }
  if (state_ != State::kOpen)
    return false;
  state_ = State::kClosing;
  under_way_.emplace();
  closer_ = std::this_thread::get_id();
  try {
    answerer_ = std::thread([this] { AnswerRefusals(); });
  } catch (const std::system_error&) {
    // No thread: Finish answers them, still before the clean-up returns.
  }
  changed_.wait(hold, [this] { return inside_ == t_inside; });
  return true;
}

void Door::Finish(After after) {
  std::unique_lock<std::mutex> hold(lock_);
  // Shut first, so that the refusals left to answer are only those made
  // before: callers that keep calling meanwhile add none.
  shut_ = true;
  ++shut_count_;
  finishing_ = true;
  changed_.notify_all();
  if (answerer_.joinable()) {
    hold.unlock();
    answerer_.join();
    hold.lock();
  }
  // Those the door's thread left (or all, without one) are answered here.
  RunQueuedRefusals(hold, false);
  state_ = after == After::kOpen ? State::kOpen : State::kClosed;
  finishing_ = false;
  shut_ = false;
  closer_ = std::thread::id();
  under_way_.reset();
  ++finished_;
  const unsigned long unanswered = unanswered_;
  unanswered_ = 0;
  changed_.notify_all();
  hold.unlock();
  // The library's log went with the clean-up, so this one line goes to the
  // process's error output: a host missing an answer learns why.
  if (unanswered != 0) {
    std::fprintf(stderr,
                 "%s: [api]clean-up: %lu call(s) made inside the callbacks of its own answers were refused and "
                 "answer nothing\n",
                 YUB_CAPI_LIBRARY_NAME, unanswered);
  }
}

void Door::Open() {
  std::lock_guard<std::mutex> hold(lock_);
  if (state_ == State::kClosed)
    state_ = State::kOpen;
}

unsigned long Door::Finished() {
  std::lock_guard<std::mutex> hold(lock_);
  return finished_;
}

void Door::AnswerLater(std::function<void()> answer) {
  std::lock_guard<std::mutex> hold(lock_);
  if (state_ != State::kClosing || !answer)
    return;
  refusals_.push_back(std::move(answer));
  ++owed_;
  changed_.notify_all();
}

void Door::AnswerRefusals() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    changed_.wait(hold, [this] { return !refusals_.empty() || finishing_; });
    if (refusals_.empty())
      return;
    RunQueuedRefusals(hold, true);
  }
}

void Door::RunQueuedRefusals(std::unique_lock<std::mutex>& hold, bool give_way) {
  while (!refusals_.empty()) {
    std::function<void()> answer = std::move(refusals_.front());
    refusals_.pop_front();
    // The host's callback runs without the door's lock: it may call again
    // (refused, answering nothing: see Enter), but not clean up (it is a
    // host callback).
    hold.unlock();
    if (give_way)
      GiveWayToOtherCallbacks();
    RunAnswer(answer);
    // Its captures go before the callers waiting for it are told.
    answer = nullptr;
    hold.lock();
    --owed_;
    ++answered_;
    // A caller waiting for room in the queue, or for the queue's end, sees
    // it progress.
    changed_.notify_all();
  }
}

void Door::RunAnswer(const std::function<void()>& answer) {
  HostCallbackScope host_runs;
  ++t_answering;
  answer();
  --t_answering;
}

bool RefuseCleanupInCallback(const char* call) {
  if (!InsideHostCallback())
    return false;
  // The log is there only while the door lets a call in.
  Pass pass(Door::Kind::kCall);
  if (pass.entered())
    YUB_API_ERR("[api]{0} refused: called from inside a library callback, call it from a host thread", call);
  return true;
}

}  // namespace YUB_CAPI_LIBRARY_NAMESPACE
}  // namespace capi
}  // namespace yub

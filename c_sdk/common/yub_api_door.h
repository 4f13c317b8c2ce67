#ifndef C_SDK_COMMON_YUB_API_DOOR_H_
#define C_SDK_COMMON_YUB_API_DOOR_H_

// The C entry of one library: every exported function comes in through its
// door, and a clean-up closes the door before it takes anything down.
//
//   open     calls come in and are counted while they run. The door is open
//            before the first start-up, as the library has always been then.
//   closing  a clean-up is waiting for the calls inside to leave, then tears
//            down: a call that comes now touches nothing and returns failure;
//            a request among them is answered once (20000, the refusal its
//            row made) on the door's own thread, before the clean-up returns.
//            A call made inside an answer the door runs, or inside one the
//            clean-up gives as it takes the library down (CleanupAnswerScope
//            below), is refused and answers nothing: a host that calls again
//            from each refusal's callback would otherwise keep the door
//            answering, and the clean-up waiting, for ever. While many
//            refusals wait for the door's thread, a refused call waits for
//            as long as that thread keeps answering them before it returns
//            (up to a pause without an answer): host threads calling
//            without a pause are held to the door's pace, so the queue
//            stays short.
//   shut     the clean-up's last step: the refusals made before are
//            answered, then the clean-up returns, and the door's queue takes
//            no more, so host threads that keep calling cannot keep it
//            answering. A request made now is still answered once (20000),
//            on the caller's own thread, inside its call: each caller
//            answers its own, so none can keep the clean-up waiting, and
//            none is left unanswered though its call returned before the
//            clean-up did. It first waits for those made before while the
//            door's thread answers them (up to the same pause), so that it
//            does not take what their answers need from that thread. That
//            answer is a library callback like any other the door gives: a
//            clean-up asked for inside it is refused, and a call made inside
//            it answers nothing.
//   closed   the clean-up has returned (the IM library): only the start-up
//            and the registrations come in; other calls return at once and
//            answer nothing. The start-up opens the door again.
//
// A function's first statement, before its entry line (the log is torn down
// too), is one of the YUB_API_DOOR macros below. The door is per library: a
// library's clean-up closes its own and leaves the other library's open.
//
// Thread-safe: calls come from host threads and from host callbacks on the
// library's threads; Close and Finish run on the thread of the clean-up.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "c_sdk/common/yub_api_library.h"
#include "c_sdk/common/yub_api_refusal.h"
#include "extension/thread/cleanup_answers.h"

namespace yub {
namespace capi {
inline namespace YUB_CAPI_LIBRARY_NAMESPACE {

class Door {
 public:
  enum class Kind {
    kCall,   // comes in only while the door is open
    kStart,  // the start-up and the registrations: also while it is closed
  };
  // Where a finished clean-up leaves the door.
  enum class After { kClosed, kOpen };

  // This library's door.
  static Door& Get();

  // Counts a call in and answers true while the door lets it in. When a
  // clean-up is under way the call is refused and `refusal` (made under the
  // door's lock, so it cannot miss the clean-up it races) is queued to be
  // run on the door's thread, or run at once on the caller's once the door
  // has shut; an empty one answers nothing, and neither does a call made
  // inside an answer the door runs (it is not even made).
  template <typename MakeRefusal>
  [[nodiscard]] bool Enter(Kind kind, MakeRefusal&& refusal) {
    std::unique_lock<std::mutex> hold(lock_);
    if (Lets(kind)) {
      CountIn();
      return true;
    }
    if (state_ != State::kClosing)
      return false;
    const Refused verdict = shut_ ? AfterShut() : Refused::kQueue;
    if (!AnswersRefusalHere())
      return false;
    std::function<void()> answer = refusal();
    if (!answer)
      return false;
    switch (verdict == Refused::kQueue ? KeepPace(hold) : verdict) {
      case Refused::kQueue:
        refusals_.push_back(std::move(answer));
        ++owed_;
        changed_.notify_all();
        break;
      case Refused::kAnswerHere:
        AwaitQueuedAnswers(hold);
        hold.unlock();
        RunAnswer(answer);
        break;
    }
    return false;
  }
  void Leave();

  // Starts a clean-up: refuses new calls and returns once every call inside
  // (other than the caller's own) has left. False, and nothing changes, when
  // the door is not open: closed, or another clean-up under way, which a
  // host's thread outside any call waits to see finish first (a thread inside
  // a call or a host callback cannot: that clean-up may be waiting for it;
  // nor can the thread running that clean-up).
  [[nodiscard]] bool Close();
  // Ends the clean-up Close began: every refusal is answered, the door's
  // thread is gone, and only then, with no refusal left to answer, the door
  // is left as `after` says.
  void Finish(After after);
  // The start-up: a closed door opens; an open one stays so.
  void Open();
  // Clean-ups that have finished so far: each adds one as it leaves the door
  // closed or open again. A caller that reads the same count after its call
  // returned as before the clean-up began knows its call was let in, or
  // refused with its answer given or still to come before the clean-up
  // returns.
  unsigned long Finished();
  // An answer the clean-up itself owes (what it cut short), run on the
  // door's thread with the refusals, before the clean-up returns. Only
  // between Close and Finish, on the clean-up's thread.
  void AnswerLater(std::function<void()> answer);

 private:
  enum class State { kOpen, kClosing, kClosed };
  // What becomes of a refused call's answer.
  enum class Refused {
    kQueue,       // run on the door's thread before the clean-up returns
    kAnswerHere,  // run now on the caller's thread
  };

  Door() = default;
  bool Lets(Kind kind) const;
  void CountIn();
  // Whether a call refused on this thread now is answered: not inside an
  // answer the door runs (counted instead, for the clean-up's one line).
  bool AnswersRefusalHere();
  // A call refused once the door shut is answered at once on the caller's
  // thread: still answered once while the door's queue takes no more.
  static Refused AfterShut() { return Refused::kAnswerHere; }
  // Runs one of the door's answers on this thread as a host callback of the
  // library: a clean-up asked for inside it is refused, and a call made
  // inside it answers nothing (see Enter).
  static void RunAnswer(const std::function<void()>& answer);
  // A refused call waits while many refusals wait for the door's thread and
  // it keeps answering them, so callers that never pause cannot outrun it;
  // but not past a pause of an answer's length without one (kPace) in which
  // host callbacks ran and none ended, since the host may hold what the
  // answer being run needs, nor past kPatience without one at all. Queued
  // unless the door shut meanwhile (the clean-up may even have returned by
  // the time the call has the lock again).
  Refused KeepPace(std::unique_lock<std::mutex>& hold);
  // Once the door has shut, a call answered on its own thread first waits
  // for the refusals made before while they are being answered (up to the
  // same pauses without an answer): its answer would take what theirs need
  // (the host's mutex, the door's lock) from the door's thread, over and
  // over, and keep the clean-up answering.
  void AwaitQueuedAnswers(std::unique_lock<std::mutex>& hold);
  // Waits until an answer of the door's queue ends, none is owed any more or
  // `stop` holds; false once none of them came in a pause of kPace in which
  // the host may have held the library (extension/thread/host_callbacks.h),
  // or in kPatience.
  template <typename Stop>
  bool WaitForAnAnswer(std::unique_lock<std::mutex>& hold, Stop stop);
  // Whether this thread may wait for another clean-up to finish.
  bool MayWaitHere() const;
  // Runs the refusals on the door's thread while the clean-up lasts.
  void AnswerRefusals();
  // `give_way` on the door's own thread: each answer first gives way a
  // moment to the library's other host callbacks running meanwhile.
  void RunQueuedRefusals(std::unique_lock<std::mutex>& hold, bool give_way);

  std::mutex lock_;
  std::condition_variable changed_;
  State state_ = State::kOpen;
  // Finish has begun: the door's thread ends once the refusals are answered.
  bool finishing_ = false;
  // The door has shut: a call is refused unanswered while the refusals made
  // before are answered.
  bool shut_ = false;
  // Clean-ups whose door has shut, and those that have finished (their
  // refusals answered too) so far.
  unsigned long shut_count_ = 0;
  unsigned long finished_ = 0;
  // The thread of the clean-up under way: a clean-up it asks for meanwhile
  // cannot wait for its own to finish.
  std::thread::id closer_;
  int inside_ = 0;
  // Calls of this clean-up refused unanswered, made inside the door's answers.
  unsigned long unanswered_ = 0;
  std::deque<std::function<void()>> refusals_;
  // From Close to Finish: calls waiting inside for room on a core thread
  // wait for no server meanwhile.
  std::optional<nbase::CleanupUnderWayMark> under_way_;
  // The door's answers queued or running, and those ended so far: a caller
  // that waits for them sees them progress.
  size_t owed_ = 0;
  unsigned long answered_ = 0;
  std::thread answerer_;
};

// Held by a clean-up's own thread while it takes its library down: what it
// answers meanwhile (the sends and requests it cut short) answers for the
// clean-up, and a call made inside that answer is refused and answers
// nothing, as inside the door's own answers. A core thread marks itself so
// from its clean-up's task on.
using CleanupAnswerScope = nbase::CleanupAnswerScope;

// A call's stay inside: entered on construction, left on destruction.
class Pass {
 public:
  explicit Pass(Door::Kind kind) : Pass(kind, [] { return std::function<void()>(); }) {}
  template <typename MakeRefusal>
  Pass(Door::Kind kind, MakeRefusal&& refusal)
      : entered_(Door::Get().Enter(kind, std::forward<MakeRefusal>(refusal))) {}
  ~Pass() {
    if (entered_)
      Door::Get().Leave();
  }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  bool entered() const { return entered_; }

 private:
  const bool entered_;
};

// A clean-up (`call` names it in the log: "client.call cleanup2") asked for
// from inside a host callback of this library is refused: on a library
// thread it would stop the thread it runs on or take down what the
// callback's caller still uses; inside the host's own call (an answer given
// at once) it would take down the manager the call is in. True, after an
// error line while the log is there, when refused: nothing is torn down.
[[nodiscard]] bool RefuseCleanupInCallback(const char* call);

}  // namespace YUB_CAPI_LIBRARY_NAMESPACE
}  // namespace capi
}  // namespace yub

// A function that owes no answer: refused, it returns `refused_value`
// (nothing for a void function: YUB_API_DOOR()).
#define YUB_API_DOOR_OR(refused_value)                               \
  ::yub::capi::Pass yub_api_pass_(::yub::capi::Door::Kind::kCall);   \
  if (!yub_api_pass_.entered())                                      \
  return refused_value
#define YUB_API_DOOR() YUB_API_DOOR_OR(static_cast<void>(0))

// A void function whose request owes an answer: refused during a clean-up,
// it is answered by `refusal`, an expression giving the std::function that
// answers it (evaluated only then).
#define YUB_API_DOOR_WITH(refusal)                                                     \
  ::yub::capi::Pass yub_api_pass_(::yub::capi::Door::Kind::kCall, [&] { return (refusal); }); \
  if (!yub_api_pass_.entered())                                                        \
  return

// The same for the usual case: the host's (callback, user_data) hears the
// refusal made from its own type (yub_api_refusal.h); values given after
// them fill the callback's first parameters.
#define YUB_API_DOOR_ANSWER(...) YUB_API_DOOR_WITH(::yub::capi::RefusalOf(__VA_ARGS__))

// The start-up and the registrations: they also pass a closed door.
#define YUB_API_DOOR_START_OR(refused_value)                         \
  ::yub::capi::Pass yub_api_pass_(::yub::capi::Door::Kind::kStart);  \
  if (!yub_api_pass_.entered())                                      \
  return refused_value
#define YUB_API_DOOR_REG() YUB_API_DOOR_START_OR(static_cast<void>(0))

#endif  // C_SDK_COMMON_YUB_API_DOOR_H_

#ifndef EXTENSION_THREAD_CLEANUP_ANSWERS_H_
#define EXTENSION_THREAD_CLEANUP_ANSWERS_H_

// Whether what runs on this thread answers for a library's clean-up: the
// answers its end gives what it cut short (a request still waiting, a send
// still queued on a core thread that then refuses it, one let go unrun). The
// C interface's door (c_sdk/common/yub_api_door.h) refuses a call made inside
// such an answer without answering it, as it does inside its own answers: a
// host that sends again from each one would otherwise be answered again, and
// keep the clean-up answering. Only the door asks, and only while a clean-up
// is under way, so a room's exit marking its core thread changes nothing.

#include "zorvane_export.h"

namespace nbase {

// Marks, for its lifetime, that this thread answers for a clean-up.
class ZORVANE_EXPORT CleanupAnswerScope {
 public:
  CleanupAnswerScope();
  ~CleanupAnswerScope();
  CleanupAnswerScope(const CleanupAnswerScope&) = delete;
  CleanupAnswerScope& operator=(const CleanupAnswerScope&) = delete;
};

// Marks the rest of this thread's life so: a core thread from its clean-up's
// task on, where everything it still runs until it stops is the clean-up's
// doing.
ZORVANE_EXPORT void AnswerForCleanupUntilThisThreadEnds();

ZORVANE_EXPORT bool AnsweringForCleanup();

// Marks, for its lifetime, that a library's clean-up is under way in the
// process: from its door's closing, which waits for the calls inside, to its
// end. A host's call that waits for room on a core thread then waits for no
// server (core/core/core_pace.h).
class ZORVANE_EXPORT CleanupUnderWayMark {
 public:
  CleanupUnderWayMark();
  ~CleanupUnderWayMark();
  CleanupUnderWayMark(const CleanupUnderWayMark&) = delete;
  CleanupUnderWayMark& operator=(const CleanupUnderWayMark&) = delete;
};

ZORVANE_EXPORT bool CleanupUnderWay();

}  // namespace nbase

#endif  // EXTENSION_THREAD_CLEANUP_ANSWERS_H_

/*
 * Keeps a per-thread mark, made of a scope count and a flag that stays set, and a process-wide
 * count of clean-ups. Counting lets scopes nest and clean-ups overlap without one's end hiding
 * another.
 */
#include "extension/thread/cleanup_answers.h"

#include <atomic>

namespace nbase {

namespace {

thread_local int t_scopes = 0;
thread_local bool t_until_end = false;

std::atomic<int> g_cleanups{0};

}  // namespace

CleanupAnswerScope::CleanupAnswerScope() { ++t_scopes; }

CleanupAnswerScope::~CleanupAnswerScope() { --t_scopes; }

void AnswerForCleanupUntilThisThreadEnds() { t_until_end = true; }

bool AnsweringForCleanup() { return t_scopes != 0 || t_until_end; }

CleanupUnderWayMark::CleanupUnderWayMark() { g_cleanups.fetch_add(1); }

CleanupUnderWayMark::~CleanupUnderWayMark() { g_cleanups.fetch_sub(1); }

bool CleanupUnderWay() { return g_cleanups.load() != 0; }

}  // namespace nbase

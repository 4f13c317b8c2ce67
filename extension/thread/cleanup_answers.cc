#include "extension/thread/cleanup_answers.h"

namespace nbase {

namespace {

thread_local int t_scopes = 0;
thread_local bool t_until_end = false;

}  // namespace

CleanupAnswerScope::CleanupAnswerScope() { ++t_scopes; }

CleanupAnswerScope::~CleanupAnswerScope() { --t_scopes; }

void AnswerForCleanupUntilThisThreadEnds() { t_until_end = true; }

bool AnsweringForCleanup() { return t_scopes != 0 || t_until_end; }

}  // namespace nbase

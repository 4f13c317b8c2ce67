#ifndef YUB_LIB_LAUNCH_INIT_YUB_H_
#define YUB_LIB_LAUNCH_INIT_YUB_H_

namespace yub {

// Forgets the per-login state the managers keep (messages being sent, ...)
// at a logout that drops the login, so the next account starts clean. Runs on
// the logout's thread (the core thread), before the core's own logout; the
// managers guard their own state.
void InitYub();

}  // namespace yub

#endif  // YUB_LIB_LAUNCH_INIT_YUB_H_

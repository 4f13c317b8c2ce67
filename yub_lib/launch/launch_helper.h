#ifndef YUB_LIB_LAUNCH_LAUNCH_HELPER_H_
#define YUB_LIB_LAUNCH_LAUNCH_HELPER_H_

namespace yub {

// Creates and closes core 0 and (re)loads the services that work before login.
// Host thread at start-up and clean-up; core thread after a logout.
class LaunchHelper {
 public:
  virtual ~LaunchHelper() = default;

  // True when a core 0 exists afterwards.
  static bool IYubCore_Create();
  static bool IYubCore_Close(unsigned int core_id);
  static void LoadPreLoginServices();
};

}  // namespace yub

#endif  // YUB_LIB_LAUNCH_LAUNCH_HELPER_H_

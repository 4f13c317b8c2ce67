#ifndef CORE_CORE_CORE_LOG_H_
#define CORE_CORE_CORE_LOG_H_

#include <string>

// Log statements of the core link engine: "{0}", "{1}" placeholders filled in
// order by the values streamed after the statement.
namespace base {
namespace core {
namespace log_detail {

struct DiscardStatement {
  template <typename T>
  DiscardStatement& operator<<(const T&) {
    return *this;
  }
};

}  // namespace log_detail
}  // namespace core
}  // namespace base

#define CORE_LOG_ERR(fmt) (void)(fmt), ::base::core::log_detail::DiscardStatement()
#define CORE_LOG_WAR(fmt) (void)(fmt), ::base::core::log_detail::DiscardStatement()
#define CORE_LOG_APP(fmt) (void)(fmt), ::base::core::log_detail::DiscardStatement()
#define CORE_LOG_PRO(fmt) (void)(fmt), ::base::core::log_detail::DiscardStatement()

#endif  // CORE_CORE_CORE_LOG_H_

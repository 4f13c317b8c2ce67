/*
 * Starts a login and blocks the caller until a callback text reports step 3, then confirms it with
 * the login state; if 30 seconds pass first, the result is false and the state is not queried.
 */
#include "bench/support/yub_login_wait.h"

#include <chrono>
#include <future>
#include <string>

#include "yub_sdk/yub_client.h"

namespace bench_support {

bool LoginAndWait(const char* account, const char* token) {
  std::promise<void> done;
  yub_client_login(
      "devappkey", account, token, "",
      [](const char* text, const void* user_data) {
        // Spaces and newlines are dropped so that the search below also matches `"login_step": 3`;
        // a null text is treated as empty.
        std::string compact;
        for (const char* c = text ? text : ""; *c; ++c)
          if (*c != ' ' && *c != '\n')
            compact += *c;
        if (compact.find("\"login_step\":3") != std::string::npos)
          static_cast<std::promise<void>*>(const_cast<void*>(user_data))->set_value();
      },
      &done);
  return done.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready &&
         yub_client_get_login_state(nullptr) == 1;
}

}  // namespace bench_support

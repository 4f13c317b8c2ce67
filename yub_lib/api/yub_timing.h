#ifndef YUB_LIB_API_YUB_TIMING_H_
#define YUB_LIB_API_YUB_TIMING_H_


#include <functional>

#include "base/time/time.h"

namespace yub {

// Every interval of the IM library in one place, so tests can shorten them
// instead of waiting them out. Read from any thread; a test sets fields before
// the code that reads them runs. Add a field (with its production default) for
// each new interval rather than a constant in the code that waits.
struct YubTiming {
  // Period of the log tick that start-up posts to the global misc thread.
  base::TimeDelta log_clear_interval = base::TimeDelta::FromSeconds(600);

  // Login road.
  // A login made before the pre-login services exist is retried this often.
  base::TimeDelta prelogin_retry_delay = base::TimeDelta::FromSeconds(5);
  // Discovery: HTTP time-outs, and the wait before logging in with the
  // default link address when no reply came.
  base::TimeDelta discovery_timeout = base::TimeDelta::FromSeconds(10);
  base::TimeDelta discovery_timeout_wwan = base::TimeDelta::FromSeconds(15);
  base::TimeDelta discovery_fallback = base::TimeDelta::FromSeconds(10);
  // Connect retry n waits n units.
  base::TimeDelta login_retry_unit = base::TimeDelta::FromSeconds(1);
  // After a link loss: the network check period, and the wait before a
  // relogin (also a manual one).
  base::TimeDelta network_check_period = base::TimeDelta::FromSeconds(15);
  base::TimeDelta relogin_delay = base::TimeDelta::FromSeconds(2);
  // How long a logout request waits for its answer (whole seconds).
  base::TimeDelta logout_timeout = base::TimeDelta::FromSeconds(5);
  // Whether the network is up for the relogin check; empty: ask the
  // network-change notifier and the platform.
  std::function<bool()> network_alive;

  // The wait before a failed event report is sent again.
  base::TimeDelta event_report_resend_delay = base::TimeDelta::FromSeconds(2);

  // Sync after login: from the start to the request, between a 500 answer
  // and the resend, from the last member-list reply to its report.
  base::TimeDelta sync_delay = base::TimeDelta::FromSeconds(3);
  base::TimeDelta sync_retry_delay = base::TimeDelta::FromSeconds(3);
  base::TimeDelta sync_members_done_delay = base::TimeDelta::FromSeconds(3);
  // From the last sync reply to writing the time tags to disk; zero: the
  // custom_timeout setting (15 to 60 s).
  base::TimeDelta sync_flush_delay;

  // The first wait before a failed upload-token fetch is asked again; each
  // further failure of the scene doubles it (up to 64 times).
  base::TimeDelta upload_token_retry_delay = base::TimeDelta::FromSeconds(2);

  // How long a server-time answer is reused before the server is asked again.
  base::TimeDelta server_time_reuse = base::TimeDelta::FromMilliseconds(2000);

  // A failed download is tried again after n units at its n-th retry.
  base::TimeDelta download_retry_unit = base::TimeDelta::FromSeconds(1);

  // Proxy detection: from the proxy's own probe connecting to fetching the
  // link addresses.
  base::TimeDelta proxy_detect_lbs_delay = base::TimeDelta::FromSeconds(5);

  // SDK-log upload: from the request to packing the logs, without and with
  // a feedback text (which is logged first, so it is in the archive).
  base::TimeDelta sdk_log_pack_delay = base::TimeDelta::FromSeconds(1);
  base::TimeDelta sdk_log_pack_delay_with_text = base::TimeDelta::FromSeconds(3);

  // How long read acknowledgements of one super-team session are gathered
  // into one request; each further one restarts the wait.
  base::TimeDelta super_team_session_ack_window = base::TimeDelta::FromSeconds(10);

  // Texts and other copies the link must carry across short troubles: how
  // long a copy waits for its answer before it goes again, and how often the
  // queue of copies is looked at (core/core/resendable_reqeust_queue.h);
  // zero: the core's own.
  base::TimeDelta resend_after;
  base::TimeDelta resend_scan;

  // Between two keep-alives of a joined signalling channel.
  base::TimeDelta signaling_keep_alive_interval = base::TimeDelta::FromSeconds(120);
};

// The process's settings (never null); Reset() restores the defaults.
YubTiming& Timing();
void ResetTimingForTesting();

}  // namespace yub

#endif  // YUB_LIB_API_YUB_TIMING_H_

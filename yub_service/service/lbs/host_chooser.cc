/*
 * Walks through a list of hosts, moving to the next after enough counted failures and handing out
 * the default host past the end.
 */
#include "yub_service/service/lbs/host_chooser.h"

#include "extension/log/log.h"

namespace yub {
namespace service {

HostChooser::HostChooser(std::string default_host, int max_switch_count)
    : default_host_(std::move(default_host)), max_switch_count_(max_switch_count) {}

std::string HostChooser::GetHost() {
  // With a maximum of 3, three counted failures make the next call move from entry 0 to entry 1
  // and start counting from 0 again.
  if (switch_count_ >= max_switch_count_) {
    switch_count_ = 0;
    ++position_;
    YLOG_APP("Switch Host");
  }
  if (position_ >= 0 && position_ < static_cast<int>(hosts_.size()))
    return hosts_[static_cast<size_t>(position_)];
  return default_host_;
}

void HostChooser::ResetHosts(const std::vector<std::string>& hosts) {
  hosts_ = hosts;
  position_ = 0;
  switch_count_ = 0;
}

std::vector<std::string> HostChooser::GetHosts(bool clear) {
  std::vector<std::string> copy = hosts_;
  if (clear)
    ResetHosts({});
  return copy;
}

bool HostChooser::NeedResetHost() const { return position_ >= static_cast<int>(hosts_.size()); }

}  // namespace service
}  // namespace yub

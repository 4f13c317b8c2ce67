#ifndef YUB_SERVICE_SERVICE_LBS_HOST_CHOOSER_H_
#define YUB_SERVICE_SERVICE_LBS_HOST_CHOOSER_H_

#include <string>
#include <vector>

namespace yub {
namespace service {

// A list of addresses and the current one, which moves on once enough
// failures were counted. No lock: its owner (the address discovery service)
// guards it with its own mutex.
class HostChooser {
 public:
  HostChooser(std::string default_host, int max_switch_count);

  // The current entry (after a pending switch), or the default host once the
  // position is past the list.
  std::string GetHost();
  void AddSwitchCount() { ++switch_count_; }
  void ResetHosts(const std::vector<std::string>& hosts);
  void AddHost(const std::string& host) { hosts_.push_back(host); }
  std::vector<std::string> GetHosts(bool clear);
  // Every entry tried, or none there.
  bool NeedResetHost() const;

 private:
  std::vector<std::string> hosts_;
  std::string default_host_;
  int position_ = 0;
  int switch_count_ = 0;
  const int max_switch_count_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_LBS_HOST_CHOOSER_H_

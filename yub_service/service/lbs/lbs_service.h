#ifndef YUB_SERVICE_SERVICE_LBS_LBS_SERVICE_H_
#define YUB_SERVICE_SERVICE_LBS_LBS_SERVICE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/core/service.h"
#include "core/core/service_id.h"
#include "yub_service/service/lbs/host_chooser.h"
#include "yub_service/service/lbs/host_db.h"
#include "yub_service/service_hooks.h"

namespace Json {
class Value;
}

namespace yub {
namespace service {

enum HostType : int32_t {
  kHostTypeLink = 0,
  kHostTypeDefaultLink = 1,
  kHostTypeUlkAccess = 2,
  kHostTypeTurn = 3,
};

class ILbsService : public base::core::IService, public IAddressDiscoveryHooks {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_LBS;
  explicit ILbsService(unsigned short id) : base::core::IService(id) {}
  virtual bool GetDefaultHost(DefaultHostType type, HostData& data) = 0;
  virtual bool NeedUpdateLbs(std::string& url) = 0;
  virtual bool UpdateLbs(const std::string& reply) = 0;
  virtual void GetLinkAddress(std::string& host, uint16_t& port) = 0;
  virtual void GetUlkAccessAddress(std::string& address) = 0;
  virtual std::string GetLbsURL() = 0;
  virtual std::vector<std::string> GetTurns(bool clear) = 0;
};

// The built-in discovery URL (or the private one; empty when a private
// deployment names none) and default link address.
std::string GetInternalDefaultLbsAddr();
std::string GetInternalDefaultLinkAddr(bool ipv6);

// Where the messaging servers are: builds the address-discovery URL, parses
// its reply into the host lists, hands out the link address and moves to the
// next one after failures. A local service (never on the wire). Called from
// the core thread, the login manager's threads and the HTTP thread; one
// recursive mutex guards the discovery address and the choosers.
class LbsService : public ILbsService {
 public:
  LbsService();
  ~LbsService() override;

  void Release() override { delete this; }
  bool OnLoad() override;
  void OnUnLoad() override;

  bool GetDefaultHost(DefaultHostType type, HostData& data) override;
  bool NeedUpdateLbs(std::string& url) override;
  bool UpdateLbs(const std::string& reply) override;
  void GetLinkAddress(std::string& host, uint16_t& port) override;
  void GetUlkAccessAddress(std::string& address) override { GetHostAddr(address, kHostTypeUlkAccess); }
  void AddSwitchCount(int host_type) override;
  std::string GetLbsURL() override;
  std::vector<std::string> GetTurns(bool clear) override;
  void InitHosts() override;

  // "host:port", "[v6]:port" or "v6:...:port"; false when there is no port.
  static bool ParseHostAddrPort(const std::string& text, std::string& host, uint16_t& port);
  std::string GetDefaultHost(DefaultHostType type);
  void GetHostAddr(std::string& out, HostType type);
  static std::string GetLbsParam();

 private:
  bool Parse(const std::string& reply);
  static bool ParseValue(const Json::Value& value, HostChooser* chooser);
  HostChooser* Chooser(HostType type);
  void DeleteChoosers();

  std::string lbs_address_;
  std::map<int32_t, HostChooser*> choosers_;
  std::recursive_mutex lock_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_LBS_LBS_SERVICE_H_

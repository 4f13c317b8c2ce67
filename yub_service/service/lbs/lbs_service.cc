/*
 * Keeps the server address lists and the discovery address that supplies them. OnLoad opens the
 * host store and has InitHosts build one HostChooser per row of kChoosers, starting from the
 * default link. A discovery round then runs NeedUpdateLbs or GetLbsURL for the URL and UpdateLbs
 * for the reply, which Parse and ParseValue spread over the choosers. Callers read the results
 * through GetLinkAddress, GetHostAddr and GetTurns, and report failures with AddSwitchCount. The
 * choosers and lbs_address_ are shared between threads and are touched under lock_, which is
 * recursive because these methods call one another while holding it.
 */
#include "yub_service/service/lbs/lbs_service.h"

#include <json/json.h>

#include <cstdlib>
#include <list>
#include <exception>

#include "core/core/global_config.h"
#include "core/core/private_server_setting.h"
#include "core/core/service_id.h"
#include "core/core/system_info.h"
#include "extension/json/json_reader.h"
#include "extension/log/log.h"
#include "extension/strings/string_split.h"
#include "extension/strings/string_util.h"
#include "net/yub_net_util.h"
#include "yub_service/yub_config_defaults.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {
namespace {

constexpr int kClientType = 64;

// How InitHosts builds one chooser: default_is_link gives it the default link text as its default
// host, otherwise it gets an empty string. max_switch_count is passed through unchanged;
// 2147483647 is the largest 32-bit int, so an int counter cannot go past it.
struct ChooserSpec {
  HostType type;
  bool default_is_link;
  int max_switch_count;
};
constexpr ChooserSpec kChoosers[] = {
    {kHostTypeLink, true, 1},
    {kHostTypeDefaultLink, true, 2147483647},
    {kHostTypeUlkAccess, false, 3},
    {kHostTypeTurn, false, 2147483647},
};

base::core::GlobalConfig* Config() { return base::core::GlobalConfig::GetInstance(); }
base::core::PrivateServerSetting* Private() { return base::core::PrivateServerSetting::GetInstance(); }

// Searching backwards from position 0 can match only at the start, so a long text is not scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A numeric address counts only in the family the configuration allows.
bool FamilyAllowed(const std::string& address) {
  net::AddressFamily family = net::ADDRESS_FAMILY_UNSPECIFIED;
  if (!net::YubNetUtil::GetAddressFamily(address, family))
    return true;  // a host name
  // 0 admits only IPv4 numbers and 1 only IPv6 numbers; other values admit both. With 0, a stored
  // IPv6 default link is rejected and GetDefaultHost falls back to the configured one.
  switch (Config()->ip_protocol_version_) {
    case 0:
      return family == net::ADDRESS_FAMILY_IPV4;
    case 1:
      return family == net::ADDRESS_FAMILY_IPV6;
    default:
      return true;
  }
}

}  // namespace

// A private deployment's address is returned as configured, even when empty; GetLbsURL turns that
// into an empty URL instead of falling back to the public address.
std::string GetInternalDefaultLbsAddr() {
  if (Private()->private_flag_) {
    if (Private()->lbs_.empty())
      YLOG_WAR("private lbs addr empty.");
    return Private()->lbs_;
  }
  return std::string(Config()->use_https_ ? "https://" : "http://") + kBuiltinLbsHostPath;
}

// The ipv6 flag matters only for a private deployment, where it picks the list and the first entry
// is used. The built-in address is the same for both families.
std::string GetInternalDefaultLinkAddr(bool ipv6) {
  if (!Private()->private_flag_)
    return kBuiltinLinkAddress;
  const std::vector<std::string>& links = ipv6 ? Private()->link_ipv6_ : Private()->link_;
  if (!links.empty() && !links.front().empty())
    return links.front();
  YLOG_WAR("private default link addr empty.");
  return std::string();
}

LbsService::LbsService() : ILbsService(base::core::SVID_YUB_LBS) {}

LbsService::~LbsService() { DeleteChoosers(); }

// A store that fails to open does not stop the service: the failure is logged and true is still
// returned. Load has to come before InitHosts, which reads the stored default link.
bool LbsService::OnLoad() {
  try {
    if (!HostDB::GetInstance()->Load())
      YLOG_ERR("load host db failed!");
  } catch (const std::exception&) {
    YLOG_ERR("load host db failed!");
  }
  InitHosts();
  return true;
}

void LbsService::OnUnLoad() {
  DeleteChoosers();
  HostDB::GetInstance()->Close();
}

// The map owns its raw pointers. Clearing it after the deletes lets OnUnLoad and the destructor
// both call this without deleting a chooser twice.
void LbsService::DeleteChoosers() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (auto& entry : choosers_)
    delete entry.second;
  choosers_.clear();
}

// Call with lock_ held, and use the pointer only while holding it, since InitHosts and
// DeleteChoosers destroy choosers. Null means that the type has no chooser.
HostChooser* LbsService::Chooser(HostType type) {
  auto it = choosers_.find(type);
  return it == choosers_.end() ? nullptr : it->second;
}

void LbsService::InitHosts() {
  // Read before lock_ is taken, so that the store lookup does not hold up threads that need the
  // choosers.
  const std::string link = GetDefaultHost(kDefaultHostLink);
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (const ChooserSpec& spec : kChoosers) {
    // Deleting null is harmless on the first run. A later run replaces the chooser and so drops
    // the hosts earlier replies gave it.
    delete Chooser(spec.type);
    choosers_[spec.type] = new HostChooser(spec.default_is_link ? link : std::string(), spec.max_switch_count);
  }
}

bool LbsService::ParseHostAddrPort(const std::string& text, std::string& host, uint16_t& port) {
  const std::list<std::string> pieces = nbase::StringTokenize(text.c_str(), ":");
  // Without a port the outputs are left untouched, so callers must check the result.
  if (pieces.size() < 2)
    return false;
  if (pieces.size() == 2) {
    host = pieces.front();
    port = static_cast<uint16_t>(std::atoi(pieces.back().c_str()));
    return true;
  }
  // More than two pieces means an IPv6 address. For "[::1]:80" the last piece is "80"; removing
  // "]:80" and then "[" leaves host "::1" with port 80.
  const std::string& last = pieces.back();
  port = static_cast<uint16_t>(std::atoi(last.c_str()));
  host = text;
  nbase::StringReplaceAll("]:" + last, "", host);
  nbase::StringReplaceAll("[", "", host);
  return true;
}

// A stored row wins if its address family is allowed. For the link type the result is always true,
// but the address is empty and the port 0 when no configured default can be parsed.
bool LbsService::GetDefaultHost(DefaultHostType type, HostData& data) {
  if (HostDB::GetInstance()->GetHostDataByType(type, data) && FamilyAllowed(data.address))
    return true;
  if (type != kDefaultHostLink)
    return false;
  // A row rejected for its family has already filled data, so it is reset first.
  data = HostData();
  data.type = kDefaultHostLink;
  const std::string text = GetInternalDefaultLinkAddr(Config()->ip_protocol_version_ == 1);
  if (!ParseHostAddrPort(text, data.address, data.port)) {
    data.address.clear();
    data.port = 0;
  }
  return true;
}

std::string LbsService::GetDefaultHost(DefaultHostType type) {
  HostData data;
  if (!GetDefaultHost(type, data))
    return std::string();
  if (data.port == 0)
    return data.address;
  // A numeric IPv6 address keeps its brackets so the port stays readable.
  net::AddressFamily family = net::ADDRESS_FAMILY_UNSPECIFIED;
  if (net::YubNetUtil::GetAddressFamily(data.address, family) && family == net::ADDRESS_FAMILY_IPV6)
    return "[" + data.address + "]:" + std::to_string(data.port);
  return data.address + ":" + std::to_string(data.port);
}

std::string LbsService::GetLbsParam() {
  std::string app_key;
  std::string uid;
  std::string last_uid;
  if (auto core = IYubCore_Get()) {
    app_key = core->GetAppToken();
    uid = core->GetUid();
    last_uid = core->GetLastUid();
  }
  const net::AddressFamily family = net::YubNetUtil::GetActiveAddressFamily();
  // Sent as 0 for IPv4, 2 when the family is unknown and 1 otherwise.
  const int network_type = family == net::ADDRESS_FAMILY_UNSPECIFIED ? 2 : family == net::ADDRESS_FAMILY_IPV4 ? 0 : 1;
  // Built by appending: the discovery request waits for this text on the
  // core thread, where a formatted print's large stack frame costs a fresh
  // stack page (tens of microseconds on a young thread) for a few numbers.
  std::string param = "k=";
  // Going through c_str() ends the key at its first NUL character.
  param += app_key.c_str();
  param += "&sv=" + std::to_string(base::core::GetSDKInternalVersion());
  param += "&pv=" + std::to_string(base::core::GetProtocolVersion());
  param += "&tp=" + std::to_string(kClientType);
  param += "&networkType=" + std::to_string(network_type);
  // The current user id wins, then the last one; with neither, the id parameter is left out.
  if (!uid.empty())
    param += "&id=" + uid;
  else if (!last_uid.empty())
    param += "&id=" + last_uid;
  return param;
}

std::string LbsService::GetLbsURL() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const std::string base = lbs_address_.empty() ? GetInternalDefaultLbsAddr() : lbs_address_;
  if (base.empty())
    return std::string();
  // An address that already has a query is extended with "&", so "host/p?a=1" becomes
  // "host/p?a=1&k=...".
  return base + (base.find('?') == std::string::npos ? "?" : "&") + GetLbsParam();
}

bool LbsService::NeedUpdateLbs(std::string& url) {
  if (Config()->need_update_lbs_befor_relogin_ || net::YubNetUtil::IsConnectionTypeChanged()) {
    url = GetLbsURL();
    return true;
  }
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (auto& entry : choosers_) {
      if (entry.second->NeedResetHost()) {
        // GetLbsURL locks lock_ again here, which only a recursive mutex permits.
        url = GetLbsURL();
        return true;
      }
    }
  }
  YLOG_PRO("Lbs Update Not Need");
  url.clear();
  return false;
}

bool LbsService::UpdateLbs(const std::string& reply) {
  {
    // The old link hosts go before the reply is looked at, so a bad reply leaves only the default
    // link added below.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (HostChooser* link = Chooser(kHostTypeLink))
      link->ResetHosts({});
  }
  bool result = false;
  if (!reply.empty()) {
    result = Parse(reply);
  } else {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // An empty reply also drops the learned discovery address, so the next request goes to the
    // default one.
    lbs_address_.clear();
  }
  // Must follow Parse, which may just have stored a new default link; read earlier, this would be
  // the old one.
  const std::string fallback = GetDefaultHost(kDefaultHostLink);
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (HostChooser* link = Chooser(kHostTypeLink))
    link->AddHost(fallback);
  return result;
}

bool LbsService::ParseValue(const Json::Value& value, HostChooser* chooser) {
  if (!chooser || !value.isArray()) {
    YLOG_WAR("Warn: Parse Lbs maybe Failed");
    return false;
  }
  std::vector<std::string> hosts;
  // An entry that is not a string becomes an empty host, so the list keeps its length and
  // positions.
  for (const Json::Value& entry : value)
    hosts.push_back(entry.isString() ? entry.asString() : std::string());
  chooser->ResetHosts(hosts);
  return true;
}

bool LbsService::Parse(const std::string& reply) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  Json::Value root;
  if (!base::extension::ParseJson(reply, root)) {
    YLOG_ERR("lbs parse error: the reply is no JSON");
    return false;
  }
  // Valid JSON without the expected objects counts as success and changes nothing more; only
  // unreadable JSON returns false.
  if (!root.isObject())
    return true;
  const Json::Value& common = root["common"];
  if (!common.isObject())
    return true;
  if (!ParseValue(common["link"], Chooser(kHostTypeLink)))
    YLOG_ERR("lbs parse error: link error");
  if (ParseValue(common["link.default"], Chooser(kHostTypeDefaultLink))) {
    HostData data;
    data.type = kDefaultHostLink;
    // ParseValue returned true, so this chooser is not null. Saving its host makes it the default
    // link after a restart.
    if (LbsService::ParseHostAddrPort(Chooser(kHostTypeDefaultLink)->GetHost(), data.address, data.port))
      HostDB::GetInstance()->SaveHostData(data);
  } else {
    YLOG_ERR("lbs parse error: default link error");
  }
  if (!ParseValue(common["ulkdls"], Chooser(kHostTypeUlkAccess)))
    YLOG_ERR("lbs parse error: ulk access addr error");
  // A missing or non-string value gives an empty text, which below sends discovery back to the
  // default address.
  const std::string next = common["lbs"].isString() ? common["lbs"].asString() : std::string();
  // A reply must not move discovery off TLS: a forged or stale answer could
  // otherwise steer every later discovery through plain HTTP.
  const std::string current = lbs_address_.empty() ? GetInternalDefaultLbsAddr() : lbs_address_;
  if (StartsWith(current, "https://") && !next.empty() && !StartsWith(next, "https://"))
    YLOG_WAR("lbs reply names a plain http discovery address; kept the current one");
  else
    lbs_address_ = next;
  if (HostChooser* turns = Chooser(kHostTypeTurn)) {
    // Cleared first, so a reply without turns leaves none from an earlier reply.
    turns->ResetHosts({});
    ParseValue(common["turns"], turns);
    YLOG_APP("lbs parse turns addr num {0}") << turns->GetHosts(false).size();
  }
  return true;
}

void LbsService::GetLinkAddress(std::string& host, uint16_t& port) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  HostChooser* link = Chooser(kHostTypeLink);
  const std::string text = link ? link->GetHost() : std::string();
  // An empty text or one without a port fails here, and the default link is used instead.
  if (ParseHostAddrPort(text, host, port))
    return;
  YLOG_ERR("Parse Link Failed, Use Default Address");
  HostData data;
  GetDefaultHost(kDefaultHostLink, data);
  host = data.address;
  port = data.port;
}

void LbsService::GetHostAddr(std::string& out, HostType type) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  HostChooser* chooser = Chooser(type);
  out = chooser ? chooser->GetHost() : std::string();
}

void LbsService::AddSwitchCount(int host_type) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // A number that matches no chooser is ignored.
  if (HostChooser* chooser = Chooser(static_cast<HostType>(host_type)))
    chooser->AddSwitchCount();
}

std::vector<std::string> LbsService::GetTurns(bool clear) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  HostChooser* turns = Chooser(kHostTypeTurn);
  return turns ? turns->GetHosts(clear) : std::vector<std::string>();
}

}  // namespace service
}  // namespace yub

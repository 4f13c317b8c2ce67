/*
 * Logs what the notifier reports and hands connection-type changes, but not plain network changes,
 * on to YubNetUtil.
 */
#include "net/yub_network_change_observer.h"

#include "extension/log/log.h"
#include "net/yub_net_util.h"

namespace net {

void YubConnectionTypeObserver::Init() { last_type_ = NetworkChangeNotifier::GetConnectionType(); }

void YubConnectionTypeObserver::OnConnectionTypeChanged(NetworkChangeNotifier::ConnectionType type) {
  last_type_ = type;
  YLOG_PRO("[net] connection type changed offline:{0} connection type:{1}")
      << NetworkChangeNotifier::IsOffline() << NetworkChangeNotifier::ConnectionTypeToString(type);
  // Sets the utility's change flag and runs the attached callbacks before returning, so a slow
  // callback holds up the thread that delivers the changes.
  YubNetUtil::OnConnectionTypeChanged();
}

void YubNetworkChangeObserver::OnNetworkChanged(NetworkChangeNotifier::ConnectionType type) {
  YLOG_PRO("[net] Network changed offline:{0} connection type:{1}")
      << NetworkChangeNotifier::IsOffline() << NetworkChangeNotifier::ConnectionTypeToString(type);
}

}  // namespace net

/*
 * Reads the connection type once, then subscribes to route netlink messages and hands the socket
 * to a thread that waits on it and on a wake pipe. Each burst of messages leads to a fresh scan of
 * the interfaces, whose result goes into the atomic type before observers are told. The destructor
 * uses the pipe to end the thread.
 */
#include "system/network_change_notifier_linux.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace net {

NetworkChangeNotifier* CreatePlatformNetworkChangeNotifier() {
  return new NetworkChangeNotifierLinux();
}

NetworkChangeNotifierLinux::NetworkChangeNotifierLinux() : type_(ReadConnectionType()) {
  netlink_fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (netlink_fd_ >= 0) {
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                     RTMGRP_IPV6_ROUTE;
    if (::bind(netlink_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
      ::close(netlink_fd_);
      netlink_fd_ = -1;
    }
  }
  // Without netlink (a locked-down sandbox) the type stays as first read.
  if (netlink_fd_ >= 0 && pipe2(wake_pipe_, O_CLOEXEC) == 0) {
    thread_ = std::thread([this] { Watch(); });
  }
}

NetworkChangeNotifierLinux::~NetworkChangeNotifierLinux() {
  if (thread_.joinable()) {
    // One byte makes the read end readable, which ends the poll in Watch(). The join comes before
    // the closes, so the thread never polls a descriptor that is already closed.
    char byte = 0;
    (void)!::write(wake_pipe_[1], &byte, 1);
    thread_.join();
  }
  for (int fd : {netlink_fd_, wake_pipe_[0], wake_pipe_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

NetworkChangeNotifier::ConnectionType NetworkChangeNotifierLinux::ReadConnectionType() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return CONNECTION_UNKNOWN;
  ConnectionType type = CONNECTION_NONE;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP) ||
        !(a->ifa_flags & IFF_RUNNING)) {
      continue;
    }
    const int family = a->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    struct stat st;
    const std::string wireless = std::string("/sys/class/net/") + a->ifa_name + "/wireless";
    // Wifi wins whatever the order of the list: with eth0 before wlan0 the type goes from ethernet
    // to wifi and the scan stops.
    if (stat(wireless.c_str(), &st) == 0) {
      type = CONNECTION_WIFI;
      break;
    }
    type = CONNECTION_ETHERNET;
  }
  freeifaddrs(list);
  return type;
}

void NetworkChangeNotifierLinux::Watch() {
  char buffer[8192];
  for (;;) {
    pollfd fds[2] = {{netlink_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    // Drain what is queued: one burst of messages is one change.
    bool changed = false;
    for (;;) {
      ssize_t n = ::recv(netlink_fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, n);
           h = NLMSG_NEXT(h, n)) {
        if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) continue;
        changed = true;
      }
    }
    if (!changed) continue;
    const ConnectionType now = ReadConnectionType();
    // The new type is stored before observers run, so one that asks for it gets the new value. A
    // change that keeps the type, such as a second address on the same interface, gives only the
    // network-change call.
    if (type_.exchange(now) != now) NotifyObserversOfConnectionTypeChange();
    NotifyObserversOfNetworkChange();
  }
}

}  // namespace net

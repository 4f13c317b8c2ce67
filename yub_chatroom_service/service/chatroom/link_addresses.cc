/*
 * Keeps the queue of link servers a room works through, and splits one address text into host and
 * port. Failed or used heads are popped until the queue is empty; StartOver then refills it from a
 * second list that popping never touches. Both lists change only under the one lock, while the
 * parsing functions share no state.
 */
#include "yub_chatroom_service/service/chatroom/link_addresses.h"

#include <cstdlib>
#include <vector>

namespace yub_chatroom {
namespace service {

namespace {

constexpr int kRoundsOfTheList = 3;

// Empty pieces are dropped, so "[::1]:8080" gives "[", "1]" and "8080", and ":8080" gives a single
// piece, which GetLinkAddress refuses.
std::vector<std::string> SplitAtColons(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t colon = text.find(':', start);
    const size_t end = colon == std::string::npos ? text.size() : colon;
    if (end > start)
      parts.push_back(text.substr(start, end - start));
    if (colon == std::string::npos)
      break;
    start = colon + 1;
  }
  return parts;
}

bool ReadPort(const std::string& text, uint16_t& port) {
  // The digit check refuses the signs and leading blanks strtol would accept, and five digits at
  // most keep the value within a long.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < 1 || value > 65535)
    return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

void LinkAddres::AddAddres(const std::list<std::string>& addresses) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Kept once per call: adding A and then B queues A, A, A, B, B, B, but a later StartOver queues
  // A, B three times.
  given_.insert(given_.end(), addresses.begin(), addresses.end());
  for (int round = 0; round < kRoundsOfTheList; ++round)
    addresses_.insert(addresses_.end(), addresses.begin(), addresses.end());
}

void LinkAddres::StartOver() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Servers still queued keep their turn; refilling now would add rounds to a list not yet used
  // up.
  if (!addresses_.empty())
    return;
  for (int round = 0; round < kRoundsOfTheList; ++round)
    addresses_.insert(addresses_.end(), given_.begin(), given_.end());
}

std::string LinkAddres::GetTop() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return addresses_.empty() ? std::string() : addresses_.front();
}

void LinkAddres::SwitchLinkServer() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!addresses_.empty())
    addresses_.pop_front();
}

bool LinkAddres::IsLinkServerAvailable() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return !addresses_.empty();
}

bool GetLinkAddress(const std::string& address, std::string& host, uint16_t& port) {
  const std::vector<std::string> parts = SplitAtColons(address);
  if (parts.size() < 2)
    return false;
  uint16_t parsed_port = 0;
  if (!ReadPort(parts.back(), parsed_port))
    return false;
  std::string parsed_host;
  if (parts.size() == 2) {
    parsed_host = parts.front();
  } else {
    // A bracketed IPv6 address: the text without "]:port" and without "[".
    const std::string suffix = "]:" + parts.back();
    // More than two pieces are taken only with the bracket before the port: "[::1]:8080" loses
    // "]:8080" and then "[", leaving "::1", while "fe80::1:8080" is refused.
    if (address.size() <= suffix.size() || address.compare(address.size() - suffix.size(), suffix.size(), suffix) != 0)
      return false;
    for (char c : address.substr(0, address.size() - suffix.size())) {
      if (c != '[')
        parsed_host += c;
    }
  }
  if (parsed_host.empty())
    return false;
  host = parsed_host;
  port = parsed_port;
  return true;
}

}  // namespace service
}  // namespace yub_chatroom

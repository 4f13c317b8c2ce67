/*
 * Registers services by id and tracks how long each stays alive, all under one lock. A service
 * sits in services_ while it can be looked up, and its shared life sits in lives_. Remove takes
 * out both at once, while a full teardown goes in two steps: TakeFirst until it returns null,
 * which leaves the lives in place, then LetGoOfTakenDown, which drops them. In between, Hold still
 * finds a service that HoldServing no longer gives out.
 */
#include "core/core/core_services.h"

#include <utility>

namespace base {
namespace core {

bool CoreServices::Add(IService* service) {
  std::lock_guard<std::mutex> guard(lock_);
  // A taken id is refused and the earlier service stays, its life untouched.
  if (!services_.emplace(service->service_id_, service).second)
    return false;
  lives_[service->service_id_] = std::make_shared<ServiceLife>(service);
  return true;
}

std::shared_ptr<ServiceLife> CoreServices::Remove(IService* service) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = services_.find(service->service_id_);
  // The pointer is compared too, so a service cannot take out another one registered under the
  // same id.
  if (it == services_.end() || it->second != service)
    return nullptr;
  services_.erase(it);
  auto held = lives_.find(service->service_id_);
  if (held == lives_.end())
    return nullptr;
  // Ownership moves to the caller, so if this was the last reference the service ends after the
  // lock is released.
  std::shared_ptr<ServiceLife> life = std::move(held->second);
  lives_.erase(held);
  return life;
}

IService* CoreServices::Get(unsigned short service_id) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = services_.find(service_id);
  return it == services_.end() ? nullptr : it->second;
}

std::shared_ptr<const ServiceLife> CoreServices::HoldServing(unsigned short service_id) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!services_.count(service_id))
    return nullptr;
  // Added together, and a life stays until its service is taken out.
  auto it = lives_.find(service_id);
  return it == lives_.end() ? nullptr : it->second;
}

// Unlike HoldServing, this also finds a service already out of services_: first through lives_,
// then through taken_down_, which yields one only while somebody else still holds its life.
std::shared_ptr<const ServiceLife> CoreServices::Hold(unsigned short service_id) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = lives_.find(service_id);
  if (it != lives_.end())
    return it->second;
  auto taken = taken_down_.find(service_id);
  return taken == taken_down_.end() ? nullptr : taken->second.lock();
}

IService* CoreServices::TakeFirst(unsigned short* service_id, std::shared_ptr<ServiceLife>* life) {
  std::lock_guard<std::mutex> guard(lock_);
  if (services_.empty())
    return nullptr;
  auto first = services_.begin();
  IService* service = first->second;
  *service_id = first->first;
  services_.erase(first);
  // The life is shared with the caller, not moved, so it stays in lives_ until LetGoOfTakenDown.
  auto held = lives_.find(*service_id);
  *life = held == lives_.end() ? nullptr : held->second;
  return service;
}

void CoreServices::LetGoOfTakenDown() {
  std::map<unsigned short, std::shared_ptr<ServiceLife>> ended;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Only those taken out: a service registered meanwhile keeps its life.
    for (auto it = lives_.begin(); it != lives_.end();) {
      if (services_.count(it->first)) {
        ++it;
        continue;
      }
      // Recorded before the move below empties the pointer. With lives 3 and 7 and only 7 still in
      // services_, 3 moves to `ended` and 7 stays.
      taken_down_[it->first] = it->second;
      ended[it->first] = std::move(it->second);
      it = lives_.erase(it);
    }
  }
  // Out of the lock: releasing a service runs its destructor.
  ended.clear();
}

ILinkService* CoreServices::link() {
  std::lock_guard<std::mutex> guard(lock_);
  return link_;
}

void CoreServices::set_link(ILinkService* link) {
  std::lock_guard<std::mutex> guard(lock_);
  link_ = link;
}

ILinkService* CoreServices::TakeLink() {
  std::lock_guard<std::mutex> guard(lock_);
  // Read and cleared under one lock, so of two threads calling this only one gets the link.
  return std::exchange(link_, nullptr);
}

}  // namespace core
}  // namespace base

/*
 * Holds one login's identity and derives the user's folder from it. The methods share one lock and
 * copy values in or out, so a caller works on its own copy, but two getters in a row can straddle
 * a change made by another thread. GetUserDirectory caches its result until ForgetLogin, so the
 * data folder has to be set before the first call with a uid, and ForgetLogin has to run before
 * another account's folder is asked for.
 */
#include "core/core/core_identity.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "core/core/system_info.h"
#include "extension/log/log.h"

namespace base {
namespace core {

void CoreIdentity::SetAppToken(const std::string& token) {
  std::lock_guard<std::mutex> guard(lock_);
  app_token_ = token;
}

std::string CoreIdentity::GetAppToken() {
  std::lock_guard<std::mutex> guard(lock_);
  return app_token_;
}

void CoreIdentity::SetAccountInfo(const AccountInfo& info) {
  std::lock_guard<std::mutex> guard(lock_);
  account_info_ = info;
}

AccountInfo CoreIdentity::GetAccountInfo() {
  std::lock_guard<std::mutex> guard(lock_);
  return account_info_;
}

void CoreIdentity::SetUid(uint64_t uid) {
  char text[32];
  // The largest 64-bit value has 20 digits, so 32 bytes hold it and the terminator. Both forms of
  // the uid then change under one lock.
  std::snprintf(text, sizeof(text), "%" PRIu64, uid);
  std::lock_guard<std::mutex> guard(lock_);
  number_uid_ = uid;
  uid_ = text;
}

// Changes the text form only: GetNumberUid still returns what the numeric overload or ForgetLogin
// last left.
void CoreIdentity::SetUid(const std::string& uid) {
  std::lock_guard<std::mutex> guard(lock_);
  uid_ = uid;
}

void CoreIdentity::SetLastUid(const std::string& uid) {
  std::lock_guard<std::mutex> guard(lock_);
  last_uid_ = uid;
}

std::string CoreIdentity::GetLastUid() {
  std::lock_guard<std::mutex> guard(lock_);
  return last_uid_;
}

// The number uid, the last uid and the cached folder stay; GetUserDirectory checks for an empty
// uid before it looks at the cache, so it answers with the anonymous folder from here on.
void CoreIdentity::ClearCurrentUid() {
  std::lock_guard<std::mutex> guard(lock_);
  uid_.clear();
}

uint64_t CoreIdentity::GetNumberUid() {
  std::lock_guard<std::mutex> guard(lock_);
  return number_uid_;
}

std::string CoreIdentity::GetUid() {
  std::lock_guard<std::mutex> guard(lock_);
  return uid_;
}

std::string CoreIdentity::GetSessionID() {
  std::lock_guard<std::mutex> guard(lock_);
  return session_id_;
}

void CoreIdentity::SetSessionID(const std::string& id) {
  std::lock_guard<std::mutex> guard(lock_);
  session_id_ = id;
}

void CoreIdentity::SetConsID(const std::string& id) {
  std::lock_guard<std::mutex> guard(lock_);
  cons_id_ = id;
}

std::string CoreIdentity::GetConsID() {
  std::lock_guard<std::mutex> guard(lock_);
  return cons_id_;
}

std::string CoreIdentity::GetSessionKey() {
  std::lock_guard<std::mutex> guard(lock_);
  return session_key_;
}

void CoreIdentity::SetSessionKey(const std::string& key) {
  std::lock_guard<std::mutex> guard(lock_);
  session_key_ = key;
}

void CoreIdentity::SetAppDataDirectory(const std::string& dir) {
  std::string normalized = dir;
  std::replace(normalized.begin(), normalized.end(), '\\', '/');
  // The empty check comes first because back() needs at least one character. "C:\data" ends up as
  // "C:/data/", and an empty path as "/".
  if (normalized.empty() || normalized.back() != '/')
    normalized.push_back('/');
  std::lock_guard<std::mutex> guard(lock_);
  app_data_dir_ = normalized;
}

std::string CoreIdentity::GetUserDirectory() {
  std::lock_guard<std::mutex> guard(lock_);
  // Returns before the cache is touched, so the anonymous folder is never remembered as an
  // account's.
  if (uid_.empty()) {
    YLOG_WAR("Get UserDirectory While UID is Empty");
    return app_data_dir_ + "anonymity/";
  }
  if (user_dir_cache_.empty())
    user_dir_cache_ = app_data_dir_ + GetMD5(uid_) + "/";
  return user_dir_cache_;
}

void CoreIdentity::ForgetLogin() {
  std::lock_guard<std::mutex> guard(lock_);
  // The marker is the largest 64-bit value, not the 0 a new object starts with. The text uid, the
  // last uid and the session fields are kept.
  number_uid_ = kNoNumberUid;
  cons_id_.clear();
  user_dir_cache_.clear();
}

}  // namespace core
}  // namespace base

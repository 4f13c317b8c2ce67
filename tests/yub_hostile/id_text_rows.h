// What the suites of ids that are not text share: the kinds of bad id, the
// host that records what reaches it, list bodies, and a road of a table.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devserver/link/loopback_wire.h"
#include "extension/json/json_writer.h"
#include "support/yub/login_host.h"

namespace hostile_test {

// Ids JSON cannot carry: stray bytes, an overlong form, a surrogate half, a
// sequence cut off, a lead byte before a character that cannot follow it
// (a lenient reader takes the two together as one character), a value past
// U+10FFFF (a lenient reader wraps it round to U+10000).
inline const char* const kNotText[] = {"\xff\xfe-1",   "id-\x80", "\xc0\xaf",           "\xed\xa0\x80",
                                       "cut-\xe4\xb8", "\xc3(",   "\xf4\x90\x80\x80"};

inline testing_support::LoginHost* HostOf(const void* user_data) {
  return static_cast<testing_support::LoginHost*>(const_cast<void*>(user_data));
}

// A team or super-team event: its result under "team", its team id apart.
inline void RecordTeamEvent(int, int, const char* tid, const char* result, const char*, const void* user_data) {
  HostOf(user_data)->Add("team", result);
  if (tid && *tid)
    HostOf(user_data)->Add("team id", tid);
}

// A list body: its count, its bags, then `tail`.
inline std::string ListOf(const std::vector<testing_support::WireBag>& bags, const std::string& tail = std::string()) {
  std::string body;
  testing_support::PutVarint(&body, static_cast<uint32_t>(bags.size()));
  for (const testing_support::WireBag& bag : bags)
    body += testing_support::WriteBag(bag);
  return body + tail;
}

// Waits until `host` heard a notice of `kind` naming `mark`.
inline bool HeardNaming(testing_support::LoginHost& host, const std::string& kind, const std::string& mark) {
  return host.WaitFor(kind, [&](const Json::Value& json) {
    return base::extension::WriteCompactJson(json).find(mark) != std::string::npos;
  });
}

// One road: `send` makes the server send a record naming `id` and, after or
// beside it, one naming `mark` (or asks for a record the host hears of under
// `mark`); the host hears of `mark` under `kind`.
struct Road {
  const char* name;
  const char* kind;
  std::function<void(const std::string& id, const std::string& mark)> send;
};

}  // namespace hostile_test

/*
 * Reads the development server's JSON fixture and answers questions about its accounts. Parse
 * checks the document before it stores anything, and Load feeds it the text of a file. Lookups
 * scan the stored JSON each time instead of keeping an index, and put both names through
 * DevAccountName before they compare them.
 */
#include "devserver/dev_accounts.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

namespace testing_support {
namespace {

const Json::Value* FindAccount(const Json::Value& fixture, const std::string& account) {
  const Json::Value& list = fixture["accounts"];
  const std::string wanted = DevAccountName(account);
  // The first match wins: with entries "Bob" and "BOB", both names lead to the entry of "Bob" and
  // its token. The pointer points into the fixture, so it must not be kept across a later Parse.
  for (const Json::Value& entry : list)
    if (DevAccountName(entry["account"].asString()) == wanted)
      return &entry;
  return nullptr;
}

}  // namespace

// Only A to Z: the library's own lower-casing leaves every other byte alone,
// so a name in any other script is matched as it is written.
std::string DevAccountName(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return name;
}

std::vector<std::string> DevAccountNames(std::vector<std::string> names) {
  for (std::string& name : names)
    name = DevAccountName(std::move(name));
  return names;
}

bool DevAccounts::Parse(const std::string& text, std::string* error) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject()) {
    *error = "the fixture is not a JSON object " + errors;
    return false;
  }
  if (!root["accounts"].isArray()) {
    *error = "the fixture has no \"accounts\" array";
    return false;
  }
  for (const Json::Value& entry : root["accounts"]) {
    if (!entry.isObject() || !entry["account"].isString() || !entry["token"].isString()) {
      *error = "every account needs the strings \"account\" and \"token\"";
      return false;
    }
  }
  // Stored after every entry has passed, so a failed Parse leaves the earlier fixture and key as
  // they were. A key that is missing or not a string becomes empty.
  fixture_ = root;
  app_key_ = root["app_key"].isString() ? root["app_key"].asString() : std::string();
  return true;
}

bool DevAccounts::Load(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << file.rdbuf();
  return Parse(text.str(), error);
}

bool DevAccounts::Known(const std::string& account) const { return FindAccount(fixture_, account) != nullptr; }

bool DevAccounts::Check(const std::string& account, const std::string& token) const {
  const Json::Value* entry = FindAccount(fixture_, account);
  return entry && (*entry)["token"].asString() == token;
}

std::vector<std::string> DevAccounts::accounts() const {
  std::vector<std::string> out;
  for (const Json::Value& entry : fixture_["accounts"])
    out.push_back(DevAccountName(entry["account"].asString()));
  return out;
}

const Json::Value& DevAccounts::FixtureOf(const char* member, const std::string& account) const {
  // Static, because the method returns a reference that must outlive the call.
  static const Json::Value kNone;
  const Json::Value& object = fixture_[member];
  if (!object.isObject())
    return kNone;
  const std::string wanted = DevAccountName(account);
  // The fixture may spell its keys in any case, so "Bob" has to be found for "bob"; a direct
  // lookup would miss it.
  for (const std::string& key : object.getMemberNames())
    if (DevAccountName(key) == wanted)
      return object[key];
  return kNone;
}

}  // namespace testing_support

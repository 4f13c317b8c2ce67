#include "yub_service/service/msglog/msglog_body_index.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace yub {
namespace service {

const char kBodyIndexTable[] = "msglog_body_index";

// The trigram tokenizer folds case, so the index finds every row that LIKE
// (which folds ASCII only) can match. With detail='none' it keeps row ids
// only, no positions: a third of the size and of the write cost, and the
// LIKE that follows does what positions would. columnsize=0 drops the
// per-row length table nothing here ranks by.
namespace {

constexpr char kDeleteTriggerSql[] =
    "CREATE TRIGGER IF NOT EXISTS msglog_body_index_delete AFTER DELETE ON msglog BEGIN "
    "INSERT INTO msglog_body_index(msglog_body_index, rowid, msg_body) VALUES ('delete', old.serial, old.msg_body); "
    "END";

}  // namespace

const char* const kBodyIndexCreateStatements[4] = {
    "CREATE VIRTUAL TABLE IF NOT EXISTS msglog_body_index USING fts5(msg_body, content='msglog', "
    "content_rowid='serial', tokenize='trigram', detail='none', columnsize=0)",
    "CREATE TRIGGER IF NOT EXISTS msglog_body_index_insert AFTER INSERT ON msglog BEGIN "
    "INSERT INTO msglog_body_index(rowid, msg_body) VALUES (new.serial, new.msg_body); END",
    kDeleteTriggerSql,
    // The index forgets a row by the values it was given for it, so only a
    // change of the body or the serial touches it.
    "CREATE TRIGGER IF NOT EXISTS msglog_body_index_update AFTER UPDATE OF serial, msg_body ON msglog "
    "WHEN old.serial IS NOT new.serial OR old.msg_body IS NOT new.msg_body BEGIN "
    "INSERT INTO msglog_body_index(msglog_body_index, rowid, msg_body) VALUES ('delete', old.serial, old.msg_body); "
    "INSERT INTO msglog_body_index(rowid, msg_body) VALUES (new.serial, new.msg_body); END",
};

const char kBodyIndexRebuildSql[] = "INSERT INTO msglog_body_index(msglog_body_index) VALUES ('rebuild')";

const char* const kBodyIndexClearStatements[4] = {
    "INSERT INTO msglog_body_index(msglog_body_index) VALUES ('delete-all')",
    "DROP TRIGGER IF EXISTS msglog_body_index_delete",
    "DELETE FROM msglog",
    kDeleteTriggerSql,
};

namespace {

// Each character of `text` (its bytes), or nothing when `text` is not UTF-8
// or holds a NUL.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t code = 0;
    if (lead == 0) {
      return {};
    } else if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
    } else {
      return {};
    }
    if (at + length > text.size())
      return {};
    for (size_t i = 1; i < length; ++i) {
      const unsigned char next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80)
        return {};
      code = (code << 6) | (next & 0x3F);
    }
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return {};
    out.push_back(text.substr(at, length));
    at += length;
  }
  return out;
}

// Trigrams a query names at most: every one narrows the candidates a little
// more and costs a read of its row list.
constexpr size_t kMostTrigrams = 16;

}  // namespace

std::string BodyIndexQuery(const std::string& term) {
  const std::vector<std::string> characters = Characters(term);
  if (characters.size() < 3)
    return std::string();
  // Trigrams side by side cover the term; the last one covers its end.
  std::vector<size_t> starts;
  for (size_t start = 0; start + 3 <= characters.size() && starts.size() < kMostTrigrams - 1; start += 3)
    starts.push_back(start);
  starts.push_back(characters.size() - 3);
  std::vector<std::string> trigrams;
  for (size_t start : starts) {
    std::string trigram = characters[start] + characters[start + 1] + characters[start + 2];
    if (std::find(trigrams.begin(), trigrams.end(), trigram) == trigrams.end())
      trigrams.push_back(std::move(trigram));
  }
  std::string query;
  for (const std::string& trigram : trigrams) {
    if (!query.empty())
      query += " AND ";
    // A string in the query's own syntax: a quote inside is doubled.
    query += '"';
    for (char c : trigram) {
      if (c == '"')
        query += '"';
      query += c;
    }
    query += '"';
  }
  return query;
}

}  // namespace service
}  // namespace yub

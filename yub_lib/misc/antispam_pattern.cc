/*
 * Compiles a pattern with PCRE2 and runs it over UTF-8 text, either to learn whether it matches or
 * to rewrite its matches. Compile builds the code and the match context once; Find and Replace
 * then only read them and create their own match data per call, which is what lets threads share
 * one object. Replace walks the text with a search offset and a copy offset and hands each match
 * to Expansion, which fills in the $ references. Exhausted limits and memory are kept apart from a
 * plain miss throughout.
 */
#include "yub_lib/misc/antispam_pattern.h"

// Must come before pcre2.h, which uses it to map names such as pcre2_compile to their 8-bit
// versions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>

namespace yub {

struct AntispamPattern::Engine {
  // Both calls accept null, so an Engine dropped halfway through Compile is released the same way.
  ~Engine() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
  pcre2_code* code = nullptr;
  // Read only while matching, so threads may share it.
  pcre2_match_context* context = nullptr;
};

namespace {

// Owns the per-call match data.
class MatchData {
 public:
  // Sized from the pattern, so there is room for the offsets of all its groups and pcre2_match
  // does not return 0 for a short vector. The result is null when memory runs out, so get() is
  // checked before use.
  explicit MatchData(const pcre2_code* code) : data_(pcre2_match_data_create_from_pattern(code, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(data_); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
  pcre2_match_data* get() const { return data_; }

 private:
  pcre2_match_data* data_;
};

// These codes mean the search was given up, not that the text lacks a match. Other negative codes,
// PCRE2_ERROR_NOMATCH among them, count as no hit.
bool IsLimit(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
         rc == PCRE2_ERROR_NOMEMORY;
}

// The replacement of one match: the references expanded from the groups.
class Expansion {
 public:
  // Keeps references into the text and the match data, so both must outlive it. The group count is
  // what pcre2_match returned: the highest group that took part plus one, so 1 means only the
  // whole match.
  Expansion(const pcre2_code* code, const std::string& text, const PCRE2_SIZE* groups, int group_count)
      : code_(code), text_(text), groups_(groups), group_count_(group_count) {}

  void AppendTo(const std::string& replacement, std::string* out) const {
    for (size_t i = 0; i < replacement.size(); ++i) {
      if (replacement[i] != '$' || i + 1 == replacement.size()) {
        out->push_back(replacement[i]);
        continue;
      }
      // Reference counts only what follows the '$'; the loop's own step covers the '$'. In "a$1b"
      // the '$' is at 1, Reference returns 1, and the loop goes on at 'b', index 3.
      i += Reference(replacement, i + 1, out);
    }
  }

 private:
  // Expands the reference after a '$' at `at`; the count of characters it
  // took (0: the '$' stays as it is).
  size_t Reference(const std::string& r, size_t at, std::string* out) const {
    const char c = r[at];
    const size_t start = groups_[0];
    const size_t end = groups_[1];
    switch (c) {
      case '$':
        out->push_back('$');
        return 1;
      case '&':
        out->append(text_, start, end - start);
        return 1;
      case '`':
        out->append(text_, 0, start);
        return 1;
      case '\'':
        out->append(text_, end, std::string::npos);
        return 1;
      case '_':
        out->append(text_);
        return 1;
      case '+':
        // With no group set, -1 makes AppendGroup add nothing.
        AppendGroup(group_count_ > 1 ? group_count_ - 1 : -1, out);
        return 1;
      case '{':
        return Braced(r, at, out);
      default:
        break;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) {
      out->push_back('$');
      return 0;
    }
    // Two digits when they name a group of the pattern, else one.
    int number = c - '0';
    size_t used = 1;
    // The test uses the groups the pattern has, not those that matched, so a reference reads the
    // same for every match. With 3 groups "$12" is group 1 followed by a literal 2; with 12 groups
    // it is group 12.
    if (at + 1 < r.size() && std::isdigit(static_cast<unsigned char>(r[at + 1]))) {
      const int two = number * 10 + (r[at + 1] - '0');
      if (two <= CaptureCount()) {
        number = two;
        used = 2;
      }
    }
    AppendGroup(number, out);
    return used;
  }

  size_t Braced(const std::string& r, size_t at, std::string* out) const {
    const size_t close = r.find('}', at + 1);
    // Without a closing brace or a name only the '$' is written, and the caller then copies the
    // '{' as ordinary text.
    if (close == std::string::npos || close == at + 1) {
      out->push_back('$');
      return 0;
    }
    const std::string name = r.substr(at + 1, close - at - 1);
    int number = -1;
    // Four digits at most keep std::stoi in range. A longer number is looked up as a name, which
    // finds nothing because group names cannot start with a digit; the negative result adds no
    // text.
    if (name.find_first_not_of("0123456789") == std::string::npos && name.size() <= 4)
      number = std::stoi(name);
    else
      number = pcre2_substring_number_from_name(code_, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
    AppendGroup(number, out);
    return close - at + 1;
  }

  int CaptureCount() const {
    uint32_t count = 0;
    pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &count);
    return static_cast<int>(count);
  }

  // A group that did not take part, or does not exist, adds nothing.
  void AppendGroup(int number, std::string* out) const {
    if (number < 0 || number >= group_count_)
      return;
    const PCRE2_SIZE start = groups_[2 * number];
    const PCRE2_SIZE end = groups_[2 * number + 1];
    // A group below the count can still be unset: (a)|(b) on "b" gives a count of 3 with group 1
    // unset.
    if (start == PCRE2_UNSET || end == PCRE2_UNSET || end < start)
      return;
    out->append(text_, start, end - start);
  }

  const pcre2_code* code_;
  const std::string& text_;
  const PCRE2_SIZE* groups_;
  int group_count_;
};

// The offset after the character at `at`, continuation bytes included.
size_t NextCharacter(const std::string& text, size_t at) {
  // Expects `at` to lie inside the text. For a two-byte character at 0 the result is 2, so a
  // search never resumes in the middle of a character.
  size_t next = at + 1;
  while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
    ++next;
  return next;
}

}  // namespace

std::unique_ptr<AntispamPattern> AntispamPattern::Compile(const std::string& pattern, std::string* error) {
  int code_error = 0;
  PCRE2_SIZE offset = 0;
  auto engine = std::make_unique<Engine>();
  // Keys are UTF-8 words; a host's text with a broken sequence is still
  // searched around it.
  engine->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                               PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C, &code_error, &offset,
                               nullptr);
  if (!engine->code) {
    if (error) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(code_error, message, sizeof(message));
      *error = std::string(reinterpret_cast<const char*>(message)) + " at " + std::to_string(offset);
    }
    return nullptr;
  }
  engine->context = pcre2_match_context_create(nullptr);
  if (!engine->context) {
    if (error)
      *error = "no memory";
    return nullptr;
  }
  // The limits live in the context, so each pcre2_match call must pass it or it runs under the
  // library's defaults. A limit written inside a pattern can only lower them.
  pcre2_set_match_limit(engine->context, kMatchLimit);
  pcre2_set_depth_limit(engine->context, kDepthLimit);
  pcre2_set_heap_limit(engine->context, kHeapLimitKiB);
  // The constructor is private, out of reach of std::make_unique.
  return std::unique_ptr<AntispamPattern>(new AntispamPattern(std::move(engine)));
}

AntispamPattern::AntispamPattern(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}

// Defined here because the unique_ptr needs the complete Engine to delete it.
AntispamPattern::~AntispamPattern() = default;

AntispamPattern::Match AntispamPattern::Find(const std::string& text) const {
  MatchData data(engine_->code);
  if (!data.get())
    return Match::kOverLimit;
  const int rc = pcre2_match(engine_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                             data.get(), engine_->context);
  if (rc >= 0)
    return Match::kHit;
  return IsLimit(rc) ? Match::kOverLimit : Match::kNoHit;
}

// `copied` marks how much of the text is already in `out`, `start` where the next search begins.
// The result is moved to `output` only at the very end, so a miss leaves it untouched as well.
AntispamPattern::Match AntispamPattern::Replace(const std::string& text, const std::string& replacement,
                                                std::string* output) const {
  MatchData data(engine_->code);
  if (!data.get())
    return Match::kOverLimit;
  std::string out;
  size_t copied = 0;
  size_t start = 0;
  bool hit = false;
  // The end of the text is still searched, so a pattern that matches empty text can hit there or
  // in an empty text.
  while (start <= text.size()) {
    const int rc = pcre2_match(engine_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, 0,
                               data.get(), engine_->context);
    if (rc < 0) {
      if (IsLimit(rc))
        return Match::kOverLimit;
      break;
    }
    const PCRE2_SIZE* groups = pcre2_get_ovector_pointer(data.get());
    const size_t match_start = groups[0];
    const size_t match_end = groups[1];
    // \K may put the start after the end; such a match replaces nothing.
    if (match_end < match_start || match_start < copied)
      break;
    hit = true;
    // Cannot wrap below zero, since a match starting before `copied` has already left the loop.
    out.append(text, copied, match_start - copied);
    Expansion(engine_->code, text, groups, rc).AppendTo(replacement, &out);
    copied = match_end;
    if (match_end > match_start) {
      start = match_end;
      continue;
    }
    // An empty match: keep the next character and search after it.
    if (match_end >= text.size())
      break;
    // Without this step the same empty match would be found for ever. Replacing x* by "-" in "ab"
    // gives "-a-b-": a hit before each character and one at the end.
    const size_t next = NextCharacter(text, match_end);
    out.append(text, match_end, next - match_end);
    copied = next;
    start = next;
  }
  if (!hit)
    return Match::kNoHit;
  out.append(text, copied, std::string::npos);
  *output = std::move(out);
  return Match::kHit;
}

}  // namespace yub

#ifndef YUB_LIB_MISC_ANTISPAM_PATTERN_H_
#define YUB_LIB_MISC_ANTISPAM_PATTERN_H_

// One compiled pattern of the antispam word list. The patterns come from the
// server, so every match runs under limits of steps, depth and memory: a
// pattern that would backtrack for ever, recurse deeply or fill the heap
// ends its match with kOverLimit instead of hanging or crashing the host's
// call. Texts are UTF-8; an invalid sequence in a text never matches and
// never fails the call. Immutable once compiled; may be shared between
// threads.

#include <cstdint>
#include <memory>
#include <string>

namespace yub {

class AntispamPattern {
 public:
  enum class Match { kNoHit, kHit, kOverLimit };

  // Steps of one match attempt, nesting depth and heap (KiB) allowed.
  static constexpr uint32_t kMatchLimit = 200000;
  static constexpr uint32_t kDepthLimit = 2000;
  static constexpr uint32_t kHeapLimitKiB = 8192;

  // Null, with the engine's message in `error`, when the text is no pattern.
  static std::unique_ptr<AntispamPattern> Compile(const std::string& pattern, std::string* error);

  ~AntispamPattern();
  AntispamPattern(const AntispamPattern&) = delete;
  AntispamPattern& operator=(const AntispamPattern&) = delete;

  [[nodiscard]] Match Find(const std::string& text) const;
  // Every match of `text` replaced by `replacement`, in which $$ is a dollar,
  // $& the match, $` the text before it, $' the text after it, $_ the whole
  // text, $+ the last group that took part, $n or ${n} group n and ${name}
  // a named group; any other $ stays as it is. kOverLimit leaves `output`
  // untouched.
  [[nodiscard]] Match Replace(const std::string& text, const std::string& replacement, std::string* output) const;

 private:
  struct Engine;
  explicit AntispamPattern(std::unique_ptr<Engine> engine);

  std::unique_ptr<Engine> engine_;
};

}  // namespace yub

#endif  // YUB_LIB_MISC_ANTISPAM_PATTERN_H_

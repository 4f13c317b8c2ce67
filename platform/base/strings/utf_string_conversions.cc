/*
 * Converts text between encodings one character at a time: a reader yields a code point, with
 * U+FFFD standing in for malformed input, and an appender encodes it for the target. The bool
 * forms replace the old content of *output and carry on after an error, only remembering that one
 * occurred. The string forms call them and drop that result. The ASCII pair bypasses decoding and
 * copies unit by unit.
 */
#include "base/strings/utf_string_conversions.h"

#include <cstdint>

namespace base {

namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Reads one character at src[*index], advancing *index past it. Returns false
// (and U+FFFD in *code_point) for a malformed sequence; the index then moves
// past the longest prefix that could have started a valid sequence, so one
// bad spot yields one replacement character.
bool ReadUTF8(const unsigned char* src, size_t length, size_t* index, uint32_t* code_point) {
  // The caller must ensure *index < length, as the lead byte is read unchecked. At least one byte
  // is consumed, so the calling loops always advance.
  const unsigned char lead = src[*index];
  ++*index;
  if (lead < 0x80) {
    *code_point = lead;
    return true;
  }
  size_t trail;
  uint32_t value;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the first trail byte
  // 0xC0 and 0xC1 could only start overlong forms, so they fall through to the malformed branch,
  // as do stray continuation bytes and leads above 0xF4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;        // overlong
    if (lead == 0xED) high = 0x9F;       // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;        // overlong
    if (lead == 0xF4) high = 0x8F;       // above U+10FFFF
  } else {
    *code_point = kReplacementCharacter;
    return false;
  }
  for (size_t i = 0; i < trail; ++i) {
    if (*index >= length) {
      *code_point = kReplacementCharacter;
      return false;
    }
    const unsigned char byte = src[*index];
    const unsigned char lo = i == 0 ? low : 0x80;
    const unsigned char hi = i == 0 ? high : 0xBF;
    // The offending byte is not consumed and is read again as a lead: E2 82 41 gives U+FFFD and
    // then 'A'.
    if (byte < lo || byte > hi) {
      *code_point = kReplacementCharacter;
      return false;
    }
    // Each trail byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte & 0x3F);
    ++*index;
  }
  *code_point = value;
  return true;
}

// Does not check cp, so callers must replace surrogates and values above U+10FFFF first.
void AppendUTF8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUTF16(uint32_t cp, string16* out) {
  if (cp < 0x10000) {
    out->push_back(static_cast<char16>(cp));
  } else {
    // The 20 bits left after the subtraction are split in half: U+1F600 leaves 0xF600, giving D83D
    // and DE00.
    cp -= 0x10000;
    out->push_back(static_cast<char16>(0xD800 + (cp >> 10)));
    out->push_back(static_cast<char16>(0xDC00 + (cp & 0x3FF)));
  }
}

bool IsValidCodePoint(uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

}  // namespace

bool UTF8ToUTF16(const char* src, size_t src_len, string16* output) {
  output->clear();
  // Enough for any input: one to three bytes give one unit and four bytes give two.
  output->reserve(src_len);
  const auto* bytes = reinterpret_cast<const unsigned char*>(src);
  bool ok = true;
  size_t i = 0;
  while (i < src_len) {
    uint32_t cp;
    ok &= ReadUTF8(bytes, src_len, &i, &cp);
    AppendUTF16(cp, output);
  }
  return ok;
}

string16 UTF8ToUTF16(const std::string& utf8) {
  string16 result;
  UTF8ToUTF16(utf8.data(), utf8.size(), &result);
  return result;
}

bool UTF16ToUTF8(const char16* src, size_t src_len, std::string* output) {
  output->clear();
  // Only an estimate; units from U+0800 up need three bytes each, and the string then grows.
  output->reserve(src_len * 3 / 2);
  bool ok = true;
  for (size_t i = 0; i < src_len; ++i) {
    uint32_t unit = src[i];
    // A high unit counts only with a low one right after it; the bound check keeps a high unit at
    // the very end from reading past the input. D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
    // U+1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < src_len && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
      AppendUTF8(0x10000 + ((unit - 0xD800) << 10) + (src[i + 1] - 0xDC00), output);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      ok = false;
      AppendUTF8(kReplacementCharacter, output);
    } else {
      AppendUTF8(unit, output);
    }
  }
  return ok;
}

std::string UTF16ToUTF8(const string16& utf16) {
  std::string result;
  UTF16ToUTF8(utf16.data(), utf16.size(), &result);
  return result;
}

bool WideToUTF8(const wchar_t* src, size_t src_len, std::string* output) {
  output->clear();
  output->reserve(src_len);
  bool ok = true;
  for (size_t i = 0; i < src_len; ++i) {
    // As unsigned, a negative wchar_t becomes a huge value and fails the range check.
    uint32_t cp = static_cast<uint32_t>(src[i]);
    if (!IsValidCodePoint(cp)) {
      ok = false;
      cp = kReplacementCharacter;
    }
    AppendUTF8(cp, output);
  }
  return ok;
}

std::string WideToUTF8(const std::wstring& wide) {
  std::string result;
  WideToUTF8(wide.data(), wide.size(), &result);
  return result;
}

bool UTF8ToWide(const char* src, size_t src_len, std::wstring* output) {
  output->clear();
  output->reserve(src_len);
  const auto* bytes = reinterpret_cast<const unsigned char*>(src);
  bool ok = true;
  size_t i = 0;
  while (i < src_len) {
    uint32_t cp;
    ok &= ReadUTF8(bytes, src_len, &i, &cp);
    output->push_back(static_cast<wchar_t>(cp));
  }
  return ok;
}

std::wstring UTF8ToWide(const std::string& utf8) {
  std::wstring result;
  UTF8ToWide(utf8.data(), utf8.size(), &result);
  return result;
}

string16 ASCIIToUTF16(const std::string& ascii) {
  string16 result;
  result.reserve(ascii.size());
  // Unsigned, so that byte 0xE9 widens to 0x00E9 and is not sign-extended to 0xFFE9.
  for (unsigned char c : ascii) result.push_back(c);
  return result;
}

std::string UTF16ToASCII(const string16& utf16) {
  std::string result;
  result.reserve(utf16.size());
  // Keeps only the low byte, so U+0141 would come out as 'A'.
  for (char16 c : utf16) result.push_back(static_cast<char>(c));
  return result;
}

}  // namespace base

#include "extension/strings/encoding_validation.h"

#include "base/strings/utf_string_conversions.h"

namespace nbase {

namespace {

struct Utf8LengthTable {
  Utf8LengthTable() { UTF8CreateLengthTable(entries); }
  unsigned entries[256];
};

// Double-byte sets: bytes below 0x80 stand alone, any other byte is a lead
// that must lie in [lead_low, lead_high] and be followed by a byte accepted
// by trail_ok.
template <typename TrailCheck>
bool ValidateDoubleByte(const void* data, unsigned length, unsigned char lead_low, unsigned char lead_high,
                        TrailCheck trail_ok) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  unsigned i = 0;
  while (i < length) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead < lead_low || lead > lead_high || i + 1 >= length || !trail_ok(bytes[i + 1])) return false;
    i += 2;
  }
  return true;
}

}  // namespace

void UTF8CreateLengthTable(unsigned table[256]) {
  for (unsigned i = 0; i < 256; ++i) {
    if (i <= 0x7F) table[i] = 1;
    else if (i >= 0xC0 && i <= 0xDF) table[i] = 2;
    else if (i >= 0xE0 && i <= 0xEF) table[i] = 3;
    else if (i >= 0xF0 && i <= 0xF7) table[i] = 4;
    else table[i] = 0;
  }
}

bool ValidateUTF8Stream(const void* data, unsigned length) {
  static const Utf8LengthTable table;
  const auto* bytes = static_cast<const unsigned char*>(data);
  unsigned i = 0;
  while (i < length) {
    const unsigned n = table.entries[bytes[i]];
    if (n == 0 || n > length - i) return false;
    // Bytes 0xF8-0xFF are no continuation bytes, though their table entry is
    // 0 as well: only 0x80-0xBF may follow a lead.
    for (unsigned k = 1; k < n; ++k) {
      if (!base::IsUTF8ContinuationByte(bytes[i + k])) return false;
    }
    i += n;
  }
  return true;
}

bool IsWellFormedUTF8(const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t length = text.size();
  size_t i = 0;
  while (i < length) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The continuation bytes' count and the range of the first one, which
    // shuts out overlong forms, surrogates and values above U+10FFFF.
    size_t count = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      count = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      count = 2;
      if (lead == 0xE0)
        low = 0xA0;
      if (lead == 0xED)
        high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      count = 3;
      if (lead == 0xF0)
        low = 0x90;
      if (lead == 0xF4)
        high = 0x8F;
    } else {
      return false;
    }
    if (length - i - 1 < count || bytes[i + 1] < low || bytes[i + 1] > high)
      return false;
    for (size_t k = 2; k <= count; ++k) {
      if (!base::IsUTF8ContinuationByte(bytes[i + k]))
        return false;
    }
    i += count + 1;
  }
  return true;
}

bool ValidateGB2312Stream(const void* data, unsigned length) {
  return ValidateDoubleByte(data, length, 0xA1, 0xE7, [](unsigned char b) { return b >= 0xA1 && b <= 0xFE; });
}

bool ValidateGBKStream(const void* data, unsigned length) {
  return ValidateDoubleByte(data, length, 0x81, 0xFE, [](unsigned char b) { return b >= 0x40 && b <= 0xFE; });
}

bool ValidateBIG5Stream(const void* data, unsigned length) {
  return ValidateDoubleByte(data, length, 0xA1, 0xF9,
                            [](unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE); });
}

}  // namespace nbase

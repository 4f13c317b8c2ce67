#include "extension/encrypt/uuid.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "extension/encrypt/random_bytes.h"
#include "extension/encrypt/sha1.h"

namespace base {
namespace extension {

namespace {

constexpr int kGroups = 8;

void DrawMasks(unsigned char (&masks)[kGroups]) {
  if (nbase::RandomBytes(masks, sizeof(masks))) return;
  // OpenSSL's generator failing is not a reason to hand out equal
  // identifiers; the kernel's source is still good enough for masks.
  std::random_device device;
  for (unsigned char& mask : masks) mask = static_cast<unsigned char>(device());
}

}  // namespace

std::string UUIDGenerate() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const unsigned long long ms = static_cast<unsigned long long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
  char decimal[32];
  const int length = std::snprintf(decimal, sizeof(decimal), "%llu", ms);

  unsigned char sha1_text[41];
  if (sha1compute(decimal, static_cast<unsigned long>(length), &sha1_text) != kSha1Success) {
    for (int i = 0; i < 40; ++i) sha1_text[i] = '0';
  }

  // Each group of four digits shares one random 4-bit mask on the low bits
  // of its character codes, which keeps every character a hex digit.
  static const char kDigits[] = "0123456789abcdef";
  unsigned char masks[kGroups];
  DrawMasks(masks);
  char digits[32];
  for (int i = 0; i < 32; ++i) {
    digits[i] = kDigits[(sha1_text[i] ^ masks[i / 4]) % 16];
  }

  std::string uuid;
  uuid.reserve(36);
  uuid.append(digits, 8).append(1, '-');
  uuid.append(digits + 8, 4).append(1, '-');
  uuid.append(digits + 12, 4).append(1, '-');
  uuid.append(digits + 16, 4).append(1, '-');
  uuid.append(digits + 20, 12);
  return uuid;
}

}  // namespace extension
}  // namespace base

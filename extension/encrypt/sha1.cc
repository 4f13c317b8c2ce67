/*
 * Computes SHA-1 incrementally in a caller-owned context. A context is reset first and then takes
 * input in pieces; a block is folded into the five hash words as soon as its 64 bytes are full, so
 * less than a block waits between calls. Asking for the result pads what is left, folds it in and
 * writes the digest. sha1compute runs that whole sequence on a local context and turns the digest
 * into hex text.
 */
#include "extension/encrypt/sha1.h"

#include <cstring>
#include <string>

#include "extension/strings/hex.h"

namespace base {
namespace extension {

namespace {

// `bits` must lie between 1 and 31, since 0 would shift a 32-bit word right by 32, which is
// undefined; the calls here use 1, 5 and 30.
inline uint32_t CircularShift(int bits, uint32_t word) {
  return (word << bits) | (word >> (32 - bits));
}

// Shifts make the digest big-endian on any host: byte 5 comes from word 1 shifted right by 16.
void WriteDigest(const sha1context_s* context, unsigned char* digest) {
  for (int i = 0; i < 20; ++i) {
    digest[i] = static_cast<unsigned char>(context->intermediate_hash[i >> 2] >> (8 * (3 - (i & 3))));
  }
}

// Must follow the padding, which still reads the length. The hash words stay, so the digest can be
// written afterwards.
void WipeMessage(sha1context_s* context) {
  std::memset(context->message_block, 0, sizeof(context->message_block));
  context->length_low = 0;
  context->length_high = 0;
}

}  // namespace

int sha1reset(sha1context_s* context) {
  if (context == nullptr) return kSha1Null;
  context->length_low = 0;
  context->length_high = 0;
  context->block_index = 0;
  context->intermediate_hash[0] = 0x67452301;
  context->intermediate_hash[1] = 0xEFCDAB89;
  context->intermediate_hash[2] = 0x98BADCFE;
  context->intermediate_hash[3] = 0x10325476;
  context->intermediate_hash[4] = 0xC3D2E1F0;
  context->computed = 0;
  context->corrupted = 0;
  return kSha1Success;
}

int sha1input(sha1context_s* context, const unsigned char* data, unsigned int size) {
  // Tested before the pointers, so an empty message may come with null data.
  if (size == 0) return kSha1Success;
  if (context == nullptr || data == nullptr) return kSha1Null;
  if (context->computed) {
    context->corrupted = kSha1StateError;
    return kSha1StateError;
  }
  if (context->corrupted) return context->corrupted;
  unsigned int taken = 0;
  while (taken < size) {
    // The index is below 64 here because a full block resets it, so a step takes at least one
    // byte. With 10 bytes waiting, an input of 100 goes in as 54 and then 46.
    const unsigned int room = 64 - static_cast<unsigned int>(context->block_index);
    const unsigned int step = size - taken < room ? size - taken : room;
    const uint64_t bits = (static_cast<uint64_t>(context->length_high) << 32) | context->length_low;
    const uint64_t added = static_cast<uint64_t>(step) * 8;
    if (bits + added < bits) {  // over 2^64 bits
      context->corrupted = kSha1Null;
      break;
    }
    context->length_low = static_cast<uint32_t>(bits + added);
    context->length_high = static_cast<uint32_t>((bits + added) >> 32);
    std::memcpy(context->message_block + context->block_index, data + taken, step);
    context->block_index = static_cast<int16_t>(context->block_index + step);
    taken += step;
    if (context->block_index == 64) SHA1ProcessMessageBlock(context);
  }
  return context->corrupted;
}

int sha1result(sha1context_s* context, unsigned char* digest) {
  if (context == nullptr || digest == nullptr) return kSha1Null;
  if (context->corrupted) return context->corrupted;
  // Padding changes the hash words, so it runs once; a repeated call writes the same digest from
  // the words kept.
  if (!context->computed) {
    SHA1PadMessage(context);
    WipeMessage(context);
    context->computed = 1;
  }
  WriteDigest(context, digest);
  return kSha1Success;
}

void sha1final(unsigned char* digest, sha1context_s* context) {
  SHA1PadMessage(context);
  WipeMessage(context);
  WriteDigest(context, digest);
}

// Folds the 64 buffered bytes into the hash words and sets the index back to 0, which both the
// input loop and the padding rely on.
void SHA1ProcessMessageBlock(sha1context_s* context) {
  static const uint32_t kConstants[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    w[t] = (static_cast<uint32_t>(context->message_block[t * 4]) << 24) |
           (static_cast<uint32_t>(context->message_block[t * 4 + 1]) << 16) |
           (static_cast<uint32_t>(context->message_block[t * 4 + 2]) << 8) |
           static_cast<uint32_t>(context->message_block[t * 4 + 3]);
  }
  for (int t = 16; t < 80; ++t) w[t] = CircularShift(1, w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16]);

  uint32_t a = context->intermediate_hash[0];
  uint32_t b = context->intermediate_hash[1];
  uint32_t c = context->intermediate_hash[2];
  uint32_t d = context->intermediate_hash[3];
  uint32_t e = context->intermediate_hash[4];
  // Four stretches of twenty steps, each with its own function and constant.
  auto step = [&](uint32_t f, uint32_t k, int t) {
    // Computed before the shuffle below overwrites a and e, both of which it reads.
    const uint32_t temp = CircularShift(5, a) + f + e + w[t] + k;
    e = d;
    d = c;
    c = CircularShift(30, b);
    b = a;
    a = temp;
  };
  // The function value is an argument, so it is worked out from b, c and d before the step changes
  // them.
  for (int t = 0; t < 20; ++t) step((b & c) | (~b & d), kConstants[0], t);
  for (int t = 20; t < 40; ++t) step(b ^ c ^ d, kConstants[1], t);
  for (int t = 40; t < 60; ++t) step((b & c) | (b & d) | (c & d), kConstants[2], t);
  for (int t = 60; t < 80; ++t) step(b ^ c ^ d, kConstants[3], t);
  // Adding to the earlier words, not replacing them, chains this block to those before it.
  context->intermediate_hash[0] += a;
  context->intermediate_hash[1] += b;
  context->intermediate_hash[2] += c;
  context->intermediate_hash[3] += d;
  context->intermediate_hash[4] += e;
  context->block_index = 0;
}

void SHA1PadMessage(sha1context_s* context) {
  // A block holds the 0x80 marker and the 8-byte length only from index 55
  // down; otherwise the marker block is processed and a second one carries
  // the length.
  if (context->block_index > 55) {
    context->message_block[context->block_index++] = 0x80;
    while (context->block_index < 64) context->message_block[context->block_index++] = 0;
    // Leaves the index at 0, so the loop after it zeroes the first 56 bytes of the second block.
    SHA1ProcessMessageBlock(context);
    while (context->block_index < 56) context->message_block[context->block_index++] = 0;
  } else {
    context->message_block[context->block_index++] = 0x80;
    while (context->block_index < 56) context->message_block[context->block_index++] = 0;
  }
  // The length is in bits and big-endian, high word first: a 3-byte message ends in byte 63 with
  // 24.
  for (int i = 0; i < 4; ++i) {
    context->message_block[56 + i] = static_cast<uint8_t>(context->length_high >> (24 - 8 * i));
    context->message_block[60 + i] = static_cast<uint8_t>(context->length_low >> (24 - 8 * i));
  }
  SHA1ProcessMessageBlock(context);
}

int sha1compute(const char* data, unsigned long size, unsigned char (*text)[41]) {
  if (text == nullptr) return kSha1Null;
  (*text)[40] = '\0';
  sha1context_s context;
  int code = sha1reset(&context);
  if (code == kSha1Success) {
    code = sha1input(&context, reinterpret_cast<const unsigned char*>(data), static_cast<unsigned int>(size));
  }
  unsigned char digest[20];
  if (code == kSha1Success) code = sha1result(&context, digest);
  if (code != kSha1Success) return code;
  const std::string hex = nbase::BinaryToHexString(digest, sizeof(digest));
  std::memcpy(*text, hex.data(), 40);
  return kSha1Success;
}

}  // namespace extension
}  // namespace base

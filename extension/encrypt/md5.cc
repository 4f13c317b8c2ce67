/*
 * Computes MD5 piece by piece. A context carries the four chaining words, the byte count and the
 * partial block between calls; an update fills that block, and each full 64 bytes are decoded into
 * words and mixed into the chaining words. Finishing sends the padding and the message length
 * through the same update path, then writes the chaining words out as the digest. The order is
 * init, updates, final; the one-shot form runs all three and gives hex text.
 */
#include "extension/encrypt/md5.h"

#include <cstring>
#include <string>

#include "extension/strings/hex.h"

namespace base {
namespace extension {

namespace {

// n must stay between 1 and 31, because a shift by 32 is undefined; kShift supplies 4 to 23.
inline unsigned int RotateLeft(unsigned int x, int n) {
  return (x << n) | (x >> (32 - n));
}

// F takes a bit from y where x has a 1 and from z elsewhere; G lets z choose between x and y in
// the same way.
inline unsigned int F(unsigned int x, unsigned int y, unsigned int z) { return (x & y) | (~x & z); }
inline unsigned int G(unsigned int x, unsigned int y, unsigned int z) { return (x & z) | (y & ~z); }
inline unsigned int H(unsigned int x, unsigned int y, unsigned int z) { return x ^ y ^ z; }
inline unsigned int I(unsigned int x, unsigned int y, unsigned int z) { return y ^ (x | ~z); }

// The 64 constants floor(abs(sin(i + 1)) * 2^32).
const unsigned int kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Builds each word low byte first by shifting, so neither the host's byte order nor the alignment
// of the input matters.
void DecodeWords(const unsigned char* bytes, unsigned int* words, unsigned int count) {
  for (unsigned int i = 0; i < count; ++i) {
    words[i] = static_cast<unsigned int>(bytes[4 * i]) |
               (static_cast<unsigned int>(bytes[4 * i + 1]) << 8) |
               (static_cast<unsigned int>(bytes[4 * i + 2]) << 16) |
               (static_cast<unsigned int>(bytes[4 * i + 3]) << 24);
  }
}

void EncodeWords(const unsigned int* words, unsigned char* bytes, unsigned int count) {
  for (unsigned int i = 0; i < count; ++i) {
    bytes[4 * i] = static_cast<unsigned char>(words[i]);
    bytes[4 * i + 1] = static_cast<unsigned char>(words[i] >> 8);
    bytes[4 * i + 2] = static_cast<unsigned char>(words[i] >> 16);
    bytes[4 * i + 3] = static_cast<unsigned char>(words[i] >> 24);
  }
}

void TransformBytes(unsigned int* state, const unsigned char* block) {
  unsigned int words[16];
  DecodeWords(block, words, 16);
  md5transform(state, words);
}

}  // namespace

void md5init(md5context_s* context) {
  context->count[0] = 0;
  context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  std::memset(context->buffer, 0, sizeof(context->buffer));
}

void md5transform(unsigned int* state, const unsigned int* block) {
  unsigned int a = state[0], b = state[1], c = state[2], d = state[3];
  // f is an argument, so it is computed from b, c and d before the step moves the four values
  // along.
  auto step = [&](unsigned int f, int i, int g, int shift) {
    const unsigned int next = b + RotateLeft(a + f + kSine[i] + block[g], shift);
    a = d;
    d = c;
    c = b;
    b = next;
  };
  for (int i = 0; i < 16; ++i) step(F(b, c, d), i, i, kShift[0][i % 4]);
  // Each group of sixteen steps visits the block words in its own order; here i = 16, 17, 18 reads
  // words 1, 6, 11.
  for (int i = 16; i < 32; ++i) step(G(b, c, d), i, (5 * i + 1) % 16, kShift[1][i % 4]);
  for (int i = 32; i < 48; ++i) step(H(b, c, d), i, (3 * i + 5) % 16, kShift[2][i % 4]);
  for (int i = 48; i < 64; ++i) step(I(b, c, d), i, (7 * i) % 16, kShift[3][i % 4]);
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void md5update(md5context_s* context, const unsigned char* data, unsigned long size) {
  const unsigned int length = static_cast<unsigned int>(size);
  // Returning here keeps memcpy from seeing a null pointer when an empty input has no data.
  if (length == 0) return;
  unsigned int index = context->count[0] & 0x3f;
  context->count[0] += length;
  // An unsigned sum smaller than its addend has wrapped, so one is carried into the high word.
  if (context->count[0] < length) context->count[1]++;

  unsigned int taken = 0;
  const unsigned int room = 64 - index;
  // With 10 bytes held and 60 arriving, room is 54: one block is completed and the last 6 bytes
  // start the next.
  if (length >= room) {
    std::memcpy(context->buffer + index, data, room);
    TransformBytes(context->state, context->buffer);
    for (taken = room; taken + 64 <= length; taken += 64) TransformBytes(context->state, data + taken);
    index = 0;
  }
  std::memcpy(context->buffer + index, data + taken, length - taken);
}

void md5final(unsigned char* digest, md5context_s* context) {
  // The byte count becomes the 64-bit bit length, little-endian.
  const unsigned int bits[2] = {context->count[0] << 3, (context->count[1] << 3) | (context->count[0] >> 29)};
  unsigned char length_bytes[8];
  EncodeWords(bits, length_bytes, 2);

  static const unsigned char kPadding[64] = {0x80};
  // The bit length above is taken first, because the updates below count the padding too.
  const unsigned int index = context->count[0] & 0x3f;
  // Padding is 1 to 64 bytes and leaves 8 for the length: index 3 gives 53, index 56 gives 64.
  const unsigned int pad = index < 56 ? 56 - index : 120 - index;
  md5update(context, kPadding, pad);
  md5update(context, length_bytes, 8);
  EncodeWords(context->state, digest, 4);
  // The context needs md5init before another use, since zeros are not the starting values.
  std::memset(context, 0, sizeof(*context));
}

int md5compute(const char* data, unsigned long size, char (*text)[33]) {
  if (text == nullptr) return -1;
  md5context_s context;
  md5init(&context);
  md5update(&context, reinterpret_cast<const unsigned char*>(data), size);
  unsigned char digest[16];
  md5final(digest, &context);
  const std::string hex = nbase::BinaryToHexString(digest, sizeof(digest));
  std::memcpy(*text, hex.data(), 32);
  (*text)[32] = '\0';
  return 0;
}

}  // namespace extension
}  // namespace base

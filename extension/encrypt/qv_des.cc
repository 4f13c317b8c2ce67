/*
 * Enciphers and deciphers with DES on arrays that hold one bit per char. A key is expanded into
 * sixteen round keys in one of two slots; each 8-byte block is unpacked to bits, permuted, run
 * through sixteen rounds and packed again, and deciphering walks the same round keys backwards.
 * The any-length forms cut their input into blocks and collect results in buffers that the object
 * owns and the constructor sizes. Set the mode and key before passing data. In mode 1 the chain
 * values carry on from call to call, and padding is removed when plaintext is first asked for.
 */
#include "extension/encrypt/qv_des.h"

#include <climits>
#include <cstring>

namespace nbase {

namespace {

// The permutation tables count bits from 1, hence the - 1 at each use: kIP[0] is 58, so output bit
// 0 comes from in[57].
const unsigned char kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,
                               62, 54, 46, 38, 30, 22, 14, 6,  64, 56, 48, 40, 32, 24, 16, 8,
                               57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35, 27, 19, 11, 3,
                               61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

const unsigned char kIPInverse[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                      38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                      36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                      34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

// Widens 32 bits to 48 by using the bits at the edges of each group of four twice.
const unsigned char kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                              12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                              22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

const unsigned char kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                              2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

const unsigned char kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

const unsigned char kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, so after sixteen rounds each 28-bit key half is back where it began.
const unsigned char kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Indexed by box, row and column; each entry fits in four bits.
const unsigned char kS[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

}  // namespace

qvDES::qvDES(int size) {
  // Sizes stay well inside int so that every buffer length below fits it.
  constexpr int kLargest = (INT_MAX - 64) / 4;
  // A negative size counts as 0 and a huge one is cut to kLargest, so four times this value plus
  // 32, the hex length, still fits an int.
  max_input_ = static_cast<unsigned int>(size < 0 ? 0 : (size > kLargest ? kLargest : size));
  buffer_size_ = static_cast<int>(2 * max_input_ + 16);
  const size_t bytes = static_cast<size_t>(2 * max_input_ + 16);
  // new[]() zeroes; each buffer has room for its terminating NUL.
  cipher_buffer_ = new char[bytes + 1]();
  plain_buffer_ = new char[bytes + 1]();
  cipher_data_buffer_ = new char[bytes + 1]();
  hex_buffer_ = new char[2 * bytes + 1]();
}

qvDES::~qvDES() {
  delete[] cipher_buffer_;
  delete[] plain_buffer_;
  delete[] cipher_data_buffer_;
  delete[] hex_buffer_;
}

// The key must have 8 readable bytes, with no terminator needed. An empty result means a null key
// or a refused input.
std::string qvDES::Encrypt(const std::string& text, const char* key, int mode, int pkcs) {
  if (key == nullptr) return std::string();
  qvDES des(static_cast<int>(text.size()));
  des.SetModeAndPKCS(mode, pkcs);
  des.InitializeKey(key, 0);
  if (!des.EncryptAnyLength(text.data(), static_cast<unsigned int>(text.size()), 0)) return std::string();
  return std::string(des.GetCiphertextAnyLength(), static_cast<size_t>(des.GetCiphertextLength()));
}

std::string qvDES::Decrypt(const std::string& ciphertext, const char* key, int mode, int pkcs) {
  if (key == nullptr) return std::string();
  qvDES des(static_cast<int>(ciphertext.size()));
  des.SetModeAndPKCS(mode, pkcs);
  des.InitializeKey(key, 0);
  if (!des.DecryptAnyLength(ciphertext.data(), static_cast<unsigned int>(ciphertext.size()), 0)) {
    return std::string();
  }
  // This call settles the padding, so the length read next matches the text. Bad PKCS padding
  // gives an empty string, as an empty plaintext does.
  const char* plain = des.GetPlaintextAnyLength();
  return std::string(plain, des.GetPlaintextLength());
}

void qvDES::SetModeAndPKCS(int mode, int pkcs) {
  mode_ = mode;
  pkcs_ = pkcs;
}

// Reads exactly 8 bytes and restarts both directions. Without a new call, a second message in mode
// 1 chains on from the last block of the one before.
void qvDES::SetIV(const char* iv) {
  if (iv == nullptr) return;
  std::memcpy(encipher_chain_, iv, 8);
  std::memcpy(decipher_chain_, iv, 8);
}

// Keys sit in slot 0 or 1, so an object can hold two at once; a null key or another slot leaves
// the round keys as they were.
void qvDES::InitializeKey(const char* key, unsigned int slot) {
  if (key == nullptr || slot > 1) return;
  char key_bits[64];
  Bytes2Bits(key, key_bits, 64);
  CreateSubKey(key_bits, slot);
}

void qvDES::CreateSubKey(const char* key_bits, unsigned int slot) {
  char halves[56];
  // kPC1 skips the eighth bit of each key byte, so keys that differ only in those bits give the
  // same round keys.
  for (int i = 0; i < 56; ++i) halves[i] = key_bits[kPC1[i] - 1];
  for (int round = 0; round < 16; ++round) {
    // Rotates each 28-bit half left one place at a time. The halves are not reset between rounds,
    // so every round key builds on the shifts before it.
    for (int shift = 0; shift < kShifts[round]; ++shift) {
      const char c0 = halves[0];
      std::memmove(halves, halves + 1, 27);
      halves[27] = c0;
      const char d0 = halves[28];
      std::memmove(halves + 28, halves + 29, 27);
      halves[55] = d0;
    }
    for (int i = 0; i < 48; ++i) round_keys_[slot][round][i] = halves[kPC2[i] - 1];
  }
}

void qvDES::InitialPermuteData(const char* in, char* out) {
  for (int i = 0; i < 64; ++i) out[i] = in[kIP[i] - 1];
}

void qvDES::ExpansionR(const char* right, char* out) {
  for (int i = 0; i < 48; ++i) out[i] = right[kE[i] - 1];
}

// Serves both bit arrays and packed bytes; count is in chars either way.
void qvDES::XOR(char* target, const char* other, int count) {
  for (int i = 0; i < count; ++i) target[i] = static_cast<char>(target[i] ^ other[i]);
}

void qvDES::Int2Bits(unsigned int value, char* bits) {
  for (int i = 0; i < 4; ++i) bits[i] = static_cast<char>((value >> (3 - i)) & 1);
}

// The outer two of each six bits choose the row and the inner four the column: 011011 in the first
// box is row 1, column 13, which holds 5 and gives 0101.
void qvDES::CompressFuncS(const char* in, char* out) {
  for (int box = 0; box < 8; ++box) {
    const char* six = in + 6 * box;
    const int row = six[0] * 2 + six[5];
    const int column = six[1] * 8 + six[2] * 4 + six[3] * 2 + six[4];
    Int2Bits(kS[box][row][column], out + 4 * box);
  }
}

void qvDES::PermutationP(const char* in, char* out) {
  for (int i = 0; i < 32; ++i) out[i] = in[kP[i] - 1];
}

// Changes left and leaves right as it was; the caller swaps the halves. Because right survives,
// running the same step with the same round key again undoes it.
void qvDES::FunctionF(char* left, char* right, unsigned int round, unsigned int slot) {
  char expanded[48];
  ExpansionR(right, expanded);
  XOR(expanded, round_keys_[slot][round], 48);
  char substituted[32];
  CompressFuncS(expanded, substituted);
  char permuted[32];
  PermutationP(substituted, permuted);
  XOR(left, permuted, 32);
}

// The highest bit of a byte comes first: 0x41 unpacks to 0 1 0 0 0 0 0 1. The tables rely on this
// order.
void qvDES::Bytes2Bits(const char* bytes, char* bits, unsigned int bit_count) {
  for (unsigned int i = 0; i < bit_count; ++i) {
    bits[i] = static_cast<char>((static_cast<unsigned char>(bytes[i / 8]) >> (7 - i % 8)) & 1);
  }
}

void qvDES::Bits2Bytes(const char* bits, char* bytes, unsigned int bit_count) {
  // Cleared first because the bits are combined with OR, and old contents would show through.
  std::memset(bytes, 0, (bit_count + 7) / 8);
  for (unsigned int i = 0; i < bit_count; ++i) {
    bytes[i / 8] = static_cast<char>(bytes[i / 8] | (bits[i] << (7 - i % 8)));
  }
}

// Writes one upper-case digit per four bits and then a NUL, so 64 bits need room for 17 chars.
void qvDES::Bits2Hex(const char* bits, char* hex, unsigned int bit_count) {
  for (unsigned int i = 0; i < bit_count / 4; ++i) {
    const int value = bits[4 * i] * 8 + bits[4 * i + 1] * 4 + bits[4 * i + 2] * 2 + bits[4 * i + 3];
    hex[i] = static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10);
  }
  hex[bit_count / 4] = '\0';
}

void qvDES::Hex2Bits(const char* hex, char* bits, unsigned int bit_count) {
  for (unsigned int i = 0; i < bit_count / 4; ++i) {
    const int code = static_cast<unsigned char>(hex[i]);
    // The mask makes lower-case digits work too: a is 97, less 55 is 42, and its low four bits are
    // 10. Other characters are not refused but also end up as some value from 0 to 15.
    Int2Bits(static_cast<unsigned int>(code > 64 ? code - 55 : code - 48) & 0x0f, bits + 4 * i);
  }
}

void qvDES::RunBlock(const char* in, char* out_bits, bool decipher, unsigned int slot) {
  char bits[64];
  Bytes2Bits(in, bits, 64);
  char permuted[64];
  InitialPermuteData(bits, permuted);
  char* left = permuted;
  char* right = permuted + 32;
  for (unsigned int round = 0; round < 16; ++round) {
    // Taking the round keys from last to first is the whole difference between deciphering and
    // enciphering.
    FunctionF(left, right, decipher ? 15 - round : round, slot);
    char swap[32];
    std::memcpy(swap, left, 32);
    std::memcpy(left, right, 32);
    std::memcpy(right, swap, 32);
  }
  // The last round does not exchange the halves: join right, then left.
  char joined[64];
  std::memcpy(joined, right, 32);
  std::memcpy(joined + 32, left, 32);
  for (int i = 0; i < 64; ++i) out_bits[i] = joined[kIPInverse[i] - 1];
}

// In mode 1 the chain is XORed into the caller's block itself, so pass a copy if the bytes are
// still needed.
void qvDES::EncryptData(char* block, unsigned int slot) {
  if (block == nullptr || slot > 1) return;
  if (mode_ == 1) XOR(block, encipher_chain_, 8);
  RunBlock(block, cipher_bits_, false, slot);
  Bits2Bytes(cipher_bits_, cipher_block_, 64);
  for (int i = 0; i < 64; ++i) cipher_bit_text_[i] = static_cast<char>('0' + cipher_bits_[i]);
  cipher_bit_text_[64] = '\0';
  Bits2Hex(cipher_bits_, cipher_hex_text_, 64);
  // The next block is mixed with this ciphertext, so the chain must be stored after the block has
  // been packed.
  if (mode_ == 1) std::memcpy(encipher_chain_, cipher_block_, 8);
}

void qvDES::DecryptData(char* block, unsigned int slot) {
  if (block == nullptr || slot > 1) return;
  char input[8];
  // The ciphertext is kept because it becomes the chain for the next block once this one is done.
  std::memcpy(input, block, 8);
  RunBlock(input, plain_bits_, true, slot);
  Bits2Bytes(plain_bits_, plain_block_, 64);
  if (mode_ == 1) {
    XOR(plain_block_, decipher_chain_, 8);
    // The bit form is rebuilt so that it agrees with the bytes after the chain has been removed.
    Bytes2Bits(plain_block_, plain_bits_, 64);
    std::memcpy(decipher_chain_, input, 8);
  }
  std::memcpy(plain_text_, plain_block_, 8);
  plain_text_[8] = '\0';
}

bool qvDES::EncryptAnyLength(const char* data, unsigned int size, unsigned int slot) {
  // Padding adds at most 8 bytes, so the output stays within max_input_ + 16, which the buffers
  // can hold even when max_input_ is 0.
  if (slot > 1 || size > max_input_ + 8 || (data == nullptr && size > 0)) return false;
  // Every block is enciphered from a copy, so the caller's bytes never change.
  char block[8];
  unsigned int written = 0;
  const unsigned int whole = size / 8;
  for (unsigned int i = 0; i < whole; ++i) {
    std::memcpy(block, data + 8 * i, 8);
    EncryptData(block, slot);
    std::memcpy(cipher_buffer_ + written, cipher_block_, 8);
    written += 8;
  }
  // The last block holds the remaining 0 to 7 bytes and the padding; an
  // input of exactly one block without PKCS stays one block.
  const unsigned int rest = size % 8;
  if (!(size == 8 && pkcs_ != 1)) {
    // With PKCS, 5 remaining bytes are followed by three bytes of value 3, and a multiple of 8
    // gains a block of eight 8s. Otherwise the fill is zero, so 16 bytes become 24.
    const char fill = pkcs_ == 1 ? static_cast<char>(8 - rest) : 0;
    std::memset(block, fill, 8);
    if (rest > 0) std::memcpy(block, data + 8 * whole, rest);
    EncryptData(block, slot);
    std::memcpy(cipher_buffer_ + written, cipher_block_, 8);
    written += 8;
  }
  cipher_buffer_[written] = '\0';
  length_ = static_cast<int>(written);
  return true;
}

// Takes whole blocks only, and an empty input succeeds with an empty plaintext. A refused call
// leaves the previous result in place.
bool qvDES::DecryptAnyLength(const char* data, unsigned int size, unsigned int slot) {
  if (slot > 1 || size > max_input_ + 16 || size % 8 != 0 || (data == nullptr && size > 0)) return false;
  char block[8];
  for (unsigned int offset = 0; offset < size; offset += 8) {
    std::memcpy(block, data + offset, 8);
    DecryptData(block, slot);
    std::memcpy(plain_buffer_ + offset, plain_block_, 8);
  }
  plain_buffer_[size] = '\0';
  // plain_size_ keeps the deciphered size with padding; plain_length_ holds the same value until
  // ApplyPadding shortens it.
  plain_size_ = size;
  plain_length_ = size;
  padding_applied_ = false;
  return true;
}

void qvDES::ApplyPadding() {
  // Runs once per deciphered message. A second PKCS pass would find the zeros written below, judge
  // the padding invalid and drop the whole text. The pkcs_ value in force at the first getter call
  // decides the rule.
  if (padding_applied_) return;
  padding_applied_ = true;
  unsigned int length = plain_size_;
  if (pkcs_ == 1) {
    // The last byte tells the padding length; every padding byte must carry
    // it. Anything else is not a plaintext of this key.
    const unsigned int pad = length > 0 ? static_cast<unsigned char>(plain_buffer_[length - 1]) : 0;
    // The pad <= length test comes before the loop so that the loop cannot index in front of the
    // buffer.
    bool valid = pad >= 1 && pad <= 8 && pad <= length;
    for (unsigned int i = 0; valid && i < pad; ++i) {
      valid = static_cast<unsigned char>(plain_buffer_[length - 1 - i]) == pad;
    }
    length = valid ? length - pad : 0;
  } else {
    while (length > 0 && plain_buffer_[length - 1] == '\0') --length;
  }
  // Zeroing the removed bytes ends the text at its new length; after invalid PKCS padding this
  // clears the whole plaintext.
  std::memset(plain_buffer_ + length, 0, plain_size_ - length);
  plain_length_ = length;
}

// The pointer belongs to the object and the next decipher call overwrites its contents. Plaintext
// may contain NULs, so take its size from GetPlaintextLength.
char* qvDES::GetPlaintextAnyLength() {
  ApplyPadding();
  return plain_buffer_;
}

unsigned int qvDES::GetPlaintextLength() {
  ApplyPadding();
  return plain_length_;
}

void qvDES::ConvertCiphertext2Hex(char* target) {
  if (target == nullptr) return;
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < length_; ++i) {
    const unsigned char byte = static_cast<unsigned char>(cipher_buffer_[i]);
    hex_buffer_[2 * i] = kDigits[byte >> 4];
    hex_buffer_[2 * i + 1] = kDigits[byte & 0x0f];
  }
  hex_buffer_[2 * length_] = '\0';
}

// Fills cipher_data_buffer_ from hex and returns the byte count, or 0 for null, empty or overlong
// text. Four digits make two bytes, and a short last group is filled with zeros: ABC is read as
// ABC0 and returns 2.
int qvDES::ConvertHex2Ciphertext(const char* hex) {
  if (hex == nullptr) return 0;
  const size_t digits = std::strlen(hex);
  const size_t groups = (digits + 3) / 4;
  // Checked before anything is written, so text that is too long leaves the buffer unchanged.
  if (2 * groups > static_cast<size_t>(buffer_size_)) return 0;
  for (size_t g = 0; g < groups; ++g) {
    char group[4] = {'0', '0', '0', '0'};
    for (size_t d = 0; d < 4 && 4 * g + d < digits; ++d) group[d] = hex[4 * g + d];
    char bits[16];
    Hex2Bits(group, bits, 16);
    Bits2Bytes(bits, cipher_data_buffer_ + 2 * g, 16);
  }
  return static_cast<int>(2 * groups);
}

}  // namespace nbase

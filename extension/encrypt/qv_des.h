#ifndef EXTENSION_ENCRYPT_QV_DES_H_
#define EXTENSION_ENCRYPT_QV_DES_H_

#include <string>

#include "zorvane_export.h"

namespace nbase {

// DES (FIPS 46-3) with its own bit-level engine: ECB or CBC, PKCS#5 or zero
// padding, upper-case hex conversion. An object is sized at construction for
// inputs of up to `size` bytes and belongs to one thread at a time; the
// static text-level operations use an object of their own.
class ZORVANE_EXPORT qvDES {
 public:
  explicit qvDES(int size);
  ~qvDES();
  qvDES(const qvDES&) = delete;
  qvDES& operator=(const qvDES&) = delete;

  // The raw ciphertext of `text` under the 8 bytes at `key`, zero IV for CBC.
  // Empty when `key` is null.
  static std::string Encrypt(const std::string& text, const char* key, int mode, int pkcs);
  // The plaintext of `ciphertext`, any bytes included. With `pkcs` 1 the
  // padding is removed by its last byte, after checking it; a ciphertext
  // whose length is not a multiple of 8, or whose padding does not check
  // out (wrong key, damage), gives the empty text. Without PKCS the zero
  // padding is removed, which also drops trailing zero bytes of the text.
  static std::string Decrypt(const std::string& ciphertext, const char* key, int mode, int pkcs);

  // mode 1: CBC, else ECB; pkcs 1: PKCS#5 padding, else zero padding.
  void SetModeAndPKCS(int mode, int pkcs);
  // Both chaining values := the 8 bytes at `iv`.
  void SetIV(const char* iv);
  // Reads 8 bytes at `key` into key slot 0 or 1.
  void InitializeKey(const char* key, unsigned int slot);
  // One 8-byte block with the round keys of `slot`. In CBC mode EncryptData
  // XORs the chaining value into `block` in place.
  void EncryptData(char* block, unsigned int slot);
  void DecryptData(char* block, unsigned int slot);
  // False, with nothing done, for an input the buffers cannot take or a bad
  // slot (and for deciphering, a size that is not a multiple of 8). An object
  // built for n bytes enciphers up to n bytes (a little more is tolerated)
  // and deciphers their ciphertext, up to n + 16 bytes.
  [[nodiscard]] bool EncryptAnyLength(const char* data, unsigned int size, unsigned int slot);
  [[nodiscard]] bool DecryptAnyLength(const char* data, unsigned int size, unsigned int slot);

  char* GetCiphertextAnyLength() { return cipher_buffer_; }
  int GetCiphertextLength() const { return length_; }
  // The plaintext of the last DecryptAnyLength with its padding removed
  // (see Decrypt); GetPlaintextLength tells its length, since it may hold
  // zero bytes. The bytes behind it are zero.
  char* GetPlaintextAnyLength();
  unsigned int GetPlaintextLength();
  char* GetCiphertextInBytes() { return cipher_block_; }
  char* GetCiphertextInBinary() { return cipher_bit_text_; }
  char* GetCiphertextInHex() { return cipher_hex_text_; }
  char* GetPlaintext() { return plain_text_; }
  // Writes the upper-case hex text of the last ciphertext into the hex
  // buffer; does nothing when `target` is null.
  void ConvertCiphertext2Hex(char* target);
  char* GetHexCipherAnyLengthData() { return hex_buffer_; }
  // Hex text (either case) to bytes in the ciphertext-data buffer; returns
  // the byte count, or 0 for a null text or one too long for the buffer.
  int ConvertHex2Ciphertext(const char* hex);
  char* GetCiphertextData() { return cipher_data_buffer_; }

 private:
  void CreateSubKey(const char* key_bits, unsigned int slot);
  void FunctionF(char* left, char* right, unsigned int round, unsigned int slot);
  void InitialPermuteData(const char* in, char* out);
  void ExpansionR(const char* right, char* out);
  void CompressFuncS(const char* in, char* out);
  void PermutationP(const char* in, char* out);
  void XOR(char* target, const char* other, int count);
  void Int2Bits(unsigned int value, char* bits);
  void Bytes2Bits(const char* bytes, char* bits, unsigned int bit_count);
  void Bits2Bytes(const char* bits, char* bytes, unsigned int bit_count);
  void Bits2Hex(const char* bits, char* hex, unsigned int bit_count);
  void Hex2Bits(const char* hex, char* bits, unsigned int bit_count);
  void RunBlock(const char* in, char* out_bits, bool decipher, unsigned int slot);
  void ApplyPadding();

  int length_ = 0;
  char round_keys_[2][16][48] = {};
  char cipher_bits_[64] = {};
  char plain_bits_[64] = {};
  char cipher_block_[8] = {};
  char plain_block_[8] = {};
  char cipher_bit_text_[65] = {};
  char cipher_hex_text_[17] = {};
  char plain_text_[9] = {};
  char* cipher_buffer_ = nullptr;
  char* plain_buffer_ = nullptr;
  char* cipher_data_buffer_ = nullptr;
  char* hex_buffer_ = nullptr;
  char encipher_chain_[8] = {};
  char decipher_chain_[8] = {};
  int mode_ = 0;
  int pkcs_ = 0;
  int buffer_size_ = 0;
  unsigned int max_input_ = 0;
  unsigned int plain_size_ = 0;    // bytes deciphered by the last DecryptAnyLength
  unsigned int plain_length_ = 0;  // of them, plaintext after padding removal
  bool padding_applied_ = true;
};

}  // namespace nbase

#endif  // EXTENSION_ENCRYPT_QV_DES_H_

// The numbered methods against OpenSSL's one-shot path (new context, init
// with the implicitly fetched cipher, update, final, free) on the same 1 KiB
// input, and the built-in digests against OpenSSL's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

#include "extension/encrypt/encrypt_impl.h"
#include "extension/encrypt/md5.h"
#include "extension/encrypt/openssl_providers.h"
#include "extension/encrypt/sha1.h"

namespace {

// One buffer serves all the benchmarks and is refilled only when the size changes, so a call with
// another size also changes what an earlier reference shows. The bytes begin 7, 138, 13 (269 less
// 256), and as 131 is odd all 256 values occur before the pattern repeats.
const std::string& Input(size_t size) {
  static std::string input;
  if (input.size() != size) {
    input.resize(size);
    for (size_t i = 0; i < size; ++i) input[i] = static_cast<char>(i * 131 + 7);
  }
  return input;
}

// Sixteen bytes, the 128-bit key that the ciphers below expect. OpenSSL's init is given only a
// pointer and reads the cipher's key length from it, so a shorter string would be overrun.
const std::string kKey = "0123456789abcdef";

// Any method without a case of its own falls through to SM4, so a number added to the Arg lists
// needs a case here or it is compared with the wrong cipher.
const EVP_CIPHER* ImplicitCipher(int method) {
  switch (method) {
    case nbase::ENC_RC4: return EVP_rc4();
    case nbase::ENC_AES128_ECB: return EVP_aes_128_ecb();
    default: return EVP_sm4_ecb();
  }
}

// The method and key are set once before the loop, and the output string is reused, so the loop
// times Encrypt alone.
void BM_EncryptMethod(benchmark::State& state) {
  const auto method = static_cast<nbase::EncryptMethod>(state.range(0));
  const std::string& input = Input(1024);
  nbase::Encrypt_Impl facade;
  if (!facade.SetMethod(method) || !facade.SetEncryptKey(kKey)) {
    state.SkipWithError("method unavailable");
    return;
  }
  std::string out;
  for (auto _ : state) {
    if (!facade.Encrypt(input, out)) state.SkipWithError("encrypt failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the input only, so padding added by a block cipher does not raise the rate.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_EncryptMethod)->Arg(1)->Arg(14)->Arg(21);

void BM_OneShotEvp(benchmark::State& state) {
  // Comes before the first cipher is used, since OpenSSL 3 keeps RC4 in its legacy provider, which
  // is not loaded by default.
  nbase::LoadOpenSslProviders();
  const int method = static_cast<int>(state.range(0));
  const std::string& input = Input(1024);
  // Block ciphers pad even a whole number of blocks: 1024 bytes become 1040 with AES or SM4, while
  // RC4 stays at 1024. The spare 32 bytes cover that.
  std::string out(1024 + 32, '\0');
  for (auto _ : state) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int first = 0;
    int second = 0;
    auto* output = reinterpret_cast<unsigned char*>(&out[0]);
    if (EVP_EncryptInit_ex2(context, ImplicitCipher(method), reinterpret_cast<const unsigned char*>(kKey.data()),
                            nullptr, nullptr) != 1 ||
        EVP_EncryptUpdate(context, output, &first, reinterpret_cast<const unsigned char*>(input.data()), 1024) != 1 ||
        EVP_EncryptFinal_ex(context, output + first, &second) != 1) {
      state.SkipWithError("one-shot failed");
    }
    EVP_CIPHER_CTX_free(context);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}
// Takes the same arguments as BM_EncryptMethod, so the rows can be compared pair by pair.
BENCHMARK(BM_OneShotEvp)->Arg(1)->Arg(14)->Arg(21);

void BM_Md5(benchmark::State& state) {
  const std::string& input = Input(static_cast<size_t>(state.range(0)));
  // Room for MD5's 16 bytes as 32 hex digits and a terminator. SHA-1's 20 bytes need 41 in the
  // same way.
  char text[33];
  for (auto _ : state) {
    benchmark::DoNotOptimize(base::extension::md5compute(input.data(), input.size(), &text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Md5)->Arg(1024)->Arg(1 << 20);

void BM_Sha1(benchmark::State& state) {
  const std::string& input = Input(static_cast<size_t>(state.range(0)));
  unsigned char text[41];
  for (auto _ : state) {
    benchmark::DoNotOptimize(base::extension::sha1compute(input.data(), input.size(), &text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha1)->Arg(1024)->Arg(1 << 20);

// The digest is passed as a getter and looked up again in each iteration, so that call is part of
// the time. EVP_MAX_MD_SIZE leaves room for whichever digest is captured.
void BM_EvpDigest(benchmark::State& state, const EVP_MD* (*md)()) {
  nbase::LoadOpenSslProviders();
  const std::string& input = Input(static_cast<size_t>(state.range(0)));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_Digest(input.data(), input.size(), digest, &length, md(), nullptr));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK_CAPTURE(BM_EvpDigest, md5, EVP_md5)->Arg(1024)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_EvpDigest, sha1, EVP_sha1)->Arg(1024)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();

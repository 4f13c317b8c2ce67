/*
 * Measures what enciphering costs a link, per frame and per connection. The frame benchmarks run
 * the same 1 KiB frame through the link's own cipher object, set up once, and through a bare
 * OpenSSL call sequence that builds a new context each time; both take the same cipher index, so
 * their rows pair up. Both load the OpenSSL providers before asking for a cipher. The handshake
 * benchmark drives the manager and sender into a link that drops the result, so no network time is
 * counted.
 */
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

#include "core/core/handshakeprotocol/encrypt_algorithm/symmetric_encrypt_algorithm.h"
#include "core/core/handshakeprotocol/handshake_manager.h"
#include "core/core/link_frame.h"
#include "core/core/link_frame_sink.h"
#include "core/core/link_sender.h"
#include "extension/encrypt/openssl_providers.h"

namespace {

using base::core::ASymmetricEncryptAlgorithmIndex;
using base::core::ISymmetricEncryptAlgorithm;
using base::core::SymmetricEncryptAlgorithmIndex;

// These are the names OpenSSL's fetch looks up, so each must match the algorithm the link uses for
// that index. A new index needs a case here before it can have a baseline.
const char* CipherName(SymmetricEncryptAlgorithmIndex index) {
  switch (index) {
    case base::core::kSymmetricRC4:
      return "RC4";
    case base::core::kSymmetricAES128:
      return "AES-128-ECB";
    case base::core::kSymmetricSM4:
      return "SM4-ECB";
  }
  return "";
}

// One link frame enciphered by the link's cipher (kept cipher state).
void BM_LinkCipher(benchmark::State& state, SymmetricEncryptAlgorithmIndex index) {
  nbase::LoadOpenSslProviders();
  // Made and initialised once, so the loop pays for encipherment and not for setting up the
  // cipher.
  auto cipher = ISymmetricEncryptAlgorithm::MakeSharedAlgorithm(index);
  if (!cipher || !cipher->Init()) {
    state.SkipWithError("no cipher");
    return;
  }
  const std::string frame(static_cast<size_t>(state.range(0)), 'f');
  std::string out;
  for (auto _ : state) {
    if (!cipher->Encrypt(frame.data(), frame.size(), out)) {
      state.SkipWithError("encipherment failed");
      // Reporting the error does not leave the loop, so the break is needed.
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Baseline: the same frame through a one-shot EVP encipherment (new context,
// init with key, update, final, free) with a cipher fetched once.
void BM_OneShotEVP(benchmark::State& state, SymmetricEncryptAlgorithmIndex index) {
  nbase::LoadOpenSslProviders();
  // Fetched ahead of the loop to keep the provider lookup out of the per-frame time. The fetch
  // hands over a reference, which is released after the loop.
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, CipherName(index), nullptr);
  if (!cipher) {
    state.SkipWithError("no cipher");
    return;
  }
  // All three ciphers take a 128-bit key, so one array of 16 bytes serves them.
  const unsigned char key[16] = {'1', '2', '3', '4', '5', '6', '7', '8',
                                 '9', '0', '1', '2', '3', '4', '5', '6'};
  const std::string frame(static_cast<size_t>(state.range(0)), 'f');
  // Padding adds at most one 16-byte block: a 1024-byte frame grows to 1040 with AES or SM4 and
  // stays at 1024 with RC4.
  std::string out(frame.size() + 16, '\0');
  for (auto _ : state) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n1 = 0, n2 = 0;
    auto* dst = reinterpret_cast<unsigned char*>(&out[0]);
    // No IV is passed because ECB and RC4 use none.
    EVP_EncryptInit_ex2(ctx, cipher, key, nullptr, nullptr);
    EVP_EncryptUpdate(ctx, dst, &n1, reinterpret_cast<const unsigned char*>(frame.data()),
                      static_cast<int>(frame.size()));
    // The last block goes right behind the n1 bytes already written.
    EVP_EncryptFinal_ex(ctx, dst + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_free(cipher);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK_CAPTURE(BM_LinkCipher, RC4, base::core::kSymmetricRC4)->Arg(1024);
BENCHMARK_CAPTURE(BM_LinkCipher, AES128, base::core::kSymmetricAES128)->Arg(1024);
BENCHMARK_CAPTURE(BM_LinkCipher, SM4, base::core::kSymmetricSM4)->Arg(1024);
BENCHMARK_CAPTURE(BM_OneShotEVP, RC4, base::core::kSymmetricRC4)->Arg(1024);
BENCHMARK_CAPTURE(BM_OneShotEVP, AES128, base::core::kSymmetricAES128)->Arg(1024);
BENCHMARK_CAPTURE(BM_OneShotEVP, SM4, base::core::kSymmetricSM4)->Arg(1024);

// One object plays both ends: the manager sees it as the link and the sender as the sink for
// packed frames. Nothing is sent, and the reset is ignored, so every iteration meets the same
// link.
class NullLink : public base::core::HandshakeLink, public base::core::LinkFrameSink {
 public:
  uint16_t GetLinkServiceID() const override { return 1; }
  void ResetEncrypt() override {}
  void PostSendTask(const char*, size_t size) override { benchmark::DoNotOptimize(size); }
};

// One handshake of a connection: a new link key, the public-key encipherment
// of key and first frame (a 200-byte login frame), the request, the packing.
void BM_Handshake(benchmark::State& state, ASymmetricEncryptAlgorithmIndex index) {
  base::core::HandshakeSettings settings;
  settings.asymmetric_index = index;
  // The symmetric cipher stays fixed while the public-key algorithm varies, so the RSA and SM2
  // rows differ only by the latter.
  settings.symmetric_index = base::core::kSymmetricAES128;
  settings.hand_shake_type = 0;
  base::core::HandshakeCore core;
  core.get_app_token = [](std::string* app_key) {
    *app_key = "bench-app-key";
    return true;
  };
  base::core::HandshakeManager manager(core, settings);
  NullLink link;
  base::core::LinkSender sender(&link);
  base::core::LinkFrame frame(2, 2);
  // With these 194 bytes of body, 6 of the 200 are left for the rest of the frame.
  const std::string login(194, 'l');
  const nbase::Rawmable body(login.data(), login.size());
  for (auto _ : state) {
    // The manager, sender and frame are reused across iterations, so building them is not timed.
    if (!manager.SendHandshakePacket(&link, &sender, frame, body)) {
      state.SkipWithError("handshake failed");
      break;
    }
  }
}

BENCHMARK_CAPTURE(BM_Handshake, RSA, base::core::kASymmetricRSA);
BENCHMARK_CAPTURE(BM_Handshake, SM2, base::core::kASymmetricSM2);

}  // namespace

BENCHMARK_MAIN();

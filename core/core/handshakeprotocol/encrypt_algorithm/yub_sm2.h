#ifndef CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_YUB_SM2_H_
#define CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_YUB_SM2_H_

// SM2 public-key encryption (SM3 digest, X9.63 key derivation) in the raw
// C1 || C2 || C3 form the link's handshake carries.

enum YubSm2Error {
  kYubSm2Ok = 0,
  kYubSm2NoResource = 4100,     // memory, big-number context, curve, point, digest
  kYubSm2InfinitePoint = 4104,  // the public key times the cofactor is infinity
  kYubSm2ComputeFailed = 4105,  // a big-number or curve operation failed
  kYubSm2KdfFailed = 4106,      // key derivation failed
  kYubSm2BadInput = 4107,       // no message, or a public key that is not on the curve
};

// pub_key: the 65-byte uncompressed point (04, X, Y). c1 receives 65 bytes,
// c3 32 bytes, c2 msg_len bytes. Returns kYubSm2Ok or an error code.
int yub_sm2_encrypt(const char* msg, int msg_len, const char* pub_key, char* c1, char* c3,
                    char* c2);

#endif  // CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_YUB_SM2_H_

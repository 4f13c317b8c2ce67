#ifndef TESTS_SUPPORT_TEST_CERTIFICATE_H_
#define TESTS_SUPPORT_TEST_CERTIFICATE_H_

#include <string>
#include <vector>

namespace testing_support {

// A key pair and certificate made at test time (EC P-256, SHA-256), in PEM.
struct TestCertificate {
  std::string cert_pem;
  std::string key_pem;

  // A self-signed authority.
  static TestCertificate MakeAuthority(const std::string& common_name);
  // A server certificate signed by `issuer`. Each name in `alt_names` that is
  // a numeric address becomes an IP entry, anything else a DNS entry.
  static TestCertificate MakeServer(const TestCertificate& issuer, const std::string& common_name,
                                    const std::vector<std::string>& alt_names);
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_TEST_CERTIFICATE_H_

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "net/http/http_log.h"

namespace {

enum Plain { kPlainSeven = 7 };

struct ArgRow {
  std::string name;
  std::string written;
  std::string streamed;  // what a stream writes for the same value
};

template <typename T>
ArgRow Row(const std::string& name, const T& value) {
  std::ostringstream out;
  out << value;
  return ArgRow{name, net::HttpLogArg(value), out.str()};
}

// An argument of an HTTP log line reads as a stream writes it, whatever its
// type: integers of every width and sign at their limits, characters (as
// characters), enumerations, floating point.
TEST(HttpLog, ArgumentsReadAsAStreamWritesThem) {
  const std::vector<ArgRow> rows = {
      Row("int", -7),
      Row("int min", INT_MIN),
      Row("unsigned max", UINT_MAX),
      Row("transfer id", static_cast<uint32_t>(0xFFFFFFFE)),
      Row("short min", static_cast<short>(SHRT_MIN)),
      Row("unsigned short max", static_cast<unsigned short>(USHRT_MAX)),
      Row("long min", LONG_MIN),
      Row("long long min", LLONG_MIN),
      Row("unsigned long long max", ULLONG_MAX),
      Row("zero", 0L),
      Row("char", 'x'),
      Row("signed char", static_cast<signed char>('y')),
      Row("uint8_t", static_cast<uint8_t>('z')),
      Row("enumeration", kPlainSeven),
      Row("double", 1.25),
  };
  for (const ArgRow& row : rows)
    EXPECT_EQ(row.written, row.streamed) << row.name;
}

TEST(HttpLog, TruthValuesPointersAndTexts) {
  EXPECT_EQ(net::HttpLogArg(true), "true");
  EXPECT_EQ(net::HttpLogArg(false), "false");
  EXPECT_EQ(net::HttpLogArg(static_cast<const void*>(reinterpret_cast<void*>(0xbeef))), "beef");
  EXPECT_EQ(net::HttpLogArg(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(net::HttpLogArg(std::string("text")), "text");
}

}  // namespace

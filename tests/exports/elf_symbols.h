#ifndef TESTS_EXPORTS_ELF_SYMBOLS_H_
#define TESTS_EXPORTS_ELF_SYMBOLS_H_

#include <string>
#include <vector>

namespace testing_support {

// The defined global and weak symbols of a shared object's dynamic table
// (what another library can bind to), demangled. Empty when the file is not
// a 64-bit ELF object.
std::vector<std::string> ReadExportedSymbols(const std::string& path);

}  // namespace testing_support

#endif  // TESTS_EXPORTS_ELF_SYMBOLS_H_

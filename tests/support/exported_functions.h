// The functions a shared library exports, for the tables of the C interfaces
// that must have a row for every export.
#ifndef TESTS_SUPPORT_EXPORTED_FUNCTIONS_H_
#define TESTS_SUPPORT_EXPORTED_FUNCTIONS_H_

#include <set>
#include <string>

namespace testing_support {

// The defined text symbols (weak ones too) of `shared_library`'s dynamic
// symbol table, without their version; empty when it cannot be read.
std::set<std::string> ExportedFunctions(const std::string& shared_library);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_EXPORTED_FUNCTIONS_H_

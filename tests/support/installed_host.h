#ifndef TESTS_SUPPORT_INSTALLED_HOST_H_
#define TESTS_SUPPORT_INSTALLED_HOST_H_

#include <string>

#include "support/scoped_temp_dir.h"

namespace testing_support {

// What installing this build and building a C host against it takes.
struct InstallTools {
  std::string cmake;           // the cmake program
  std::string binary_dir;      // the build tree that is installed
  std::string install_prefix;  // the prefix it was configured for (/usr, say)
  std::string install_libdir;  // its library folder there, in full (/usr/lib/x86_64-linux-gnu)
  std::string c_compiler;
  std::string sanitize_flags;  // compile and link flags this build's sanitizers ask of a host
};

// This build's InstallTools, in a suite the build made with
// zorvane_install_test (cmake/Zorvane.cmake).
#define YUB_TEST_INSTALL_TOOLS                                                                  \
  testing_support::InstallTools {                                                              \
    YUB_TEST_CMAKE, YUB_TEST_BINARY_DIR, YUB_TEST_INSTALL_PREFIX, YUB_TEST_INSTALL_LIBDIR,     \
        YUB_TEST_C_COMPILER, YUB_TEST_SANITIZE_FLAGS                                           \
  }

// The exit code and the joined standard output and error of one step.
struct StepResult {
  int status = -1;
  std::string output;
  bool ok() const { return status == 0; }
};

// A copy of this build installed as a package would stage it (DESTDIR: the
// configured prefix and folders below a temporary folder), and a C11 host
// built there against one of its libraries the two ways a host finds a
// library: pkg-config and find_package. Each step's result is the test's to
// check (no GoogleTest here, so benchmarks can link the test support).
class InstalledHost {
 public:
  // `package`: the library's pkg-config and CMake package name; its CMake
  // target is package::package.
  InstalledHost(InstallTools tools, std::string package);

  // Installs the build below the staging folder and writes the host's
  // source, host.c.
  [[nodiscard]] StepResult Install(const std::string& host_source);
  // Builds the host with the flags pkg-config gives (-std=c11 -pedantic
  // -Wall -Werror); `*program` names it.
  [[nodiscard]] StepResult BuildWithPkgConfig(std::string* program);
  // Builds the host as a CMake project that finds the package; `*program`
  // names it.
  [[nodiscard]] StepResult BuildWithFindPackage(std::string* program);
  // Runs `program` with `arguments` (already quoted for the shell).
  [[nodiscard]] StepResult Run(const std::string& program, const std::string& arguments) const;

  const ScopedTempDir& folder() const { return folder_; }

 private:
  InstallTools tools_;
  std::string package_;
  ScopedTempDir folder_;
  std::string staging_;  // DESTDIR
  std::string prefix_;   // the configured prefix below it
  std::string libdir_;   // the library folder below it
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_INSTALLED_HOST_H_

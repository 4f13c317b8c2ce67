/*
 * Stages an install of the build tree below a temporary folder, then compiles and runs a C program
 * against what was staged. Install comes first, because both builds need the staged package and
 * the host.c that it writes. The two builds write to separate places, host_pc and build/host, so
 * one test can do both on one object. Each hands the path of its program back through a pointer,
 * to be passed on to Run. Every step is a shell command whose status and output come back
 * unjudged.
 */
#include "support/installed_host.h"

#include <fstream>
#include <utility>

#include "support/run_command.h"

namespace testing_support {

namespace {

StepResult Step(const std::string& command) {
  StepResult result;
  result.output = RunCommand(command, &result.status);
  return result;
}

// Single quotes keep spaces and shell characters literal, so the text itself must hold no single
// quote.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

// Members are initialized in the order the class declares them, so folder_ and staging_ must stay
// declared ahead of prefix_ and libdir_, which are built from them. With an install prefix of
// /usr, prefix_ is the staging path followed by /usr.
InstalledHost::InstalledHost(InstallTools tools, std::string package)
    : tools_(std::move(tools)),
      package_(std::move(package)),
      staging_(folder_.Append("staging")),
      prefix_(staging_ + tools_.install_prefix),
      libdir_(staging_ + tools_.install_libdir) {}

StepResult InstalledHost::Install(const std::string& host_source) {
  // The temporary stream closes at the end of this statement, so the source is on disk before a
  // compiler reads it.
  std::ofstream(folder_.Append("host.c")) << host_source;
  return Step("DESTDIR=" + Quoted(staging_) + " " + Quoted(tools_.cmake) + " --install " +
              Quoted(tools_.binary_dir));
}

StepResult InstalledHost::BuildWithPkgConfig(std::string* program) {
  StepResult flags =
      Step("PKG_CONFIG_PATH=" + Quoted(libdir_ + "/pkgconfig") + " pkg-config --cflags --libs " + package_);
  if (!flags.ok())
    return flags;
  *program = folder_.Append("host_pc");
  // The sanitizer and pkg-config flags stay unquoted so that the shell splits them into separate
  // arguments. The pkg-config output is cut at its first newline, which would otherwise end the
  // command early. The rpath lets the program find a shared library in the staging folder when it
  // runs.
  return Step(Quoted(tools_.c_compiler) + " -std=c11 -pedantic -Wall -Werror " + tools_.sanitize_flags + " " +
              Quoted(folder_.Append("host.c")) + " -o " + Quoted(*program) + " " +
              flags.output.substr(0, flags.output.find('\n')) + " -Wl,-rpath," + Quoted(libdir_));
}

StepResult InstalledHost::BuildWithFindPackage(std::string* program) {
  std::ofstream(folder_.Append("CMakeLists.txt")) << "cmake_minimum_required(VERSION 3.25)\n"
                                                     "project(host C)\n"
                                                     "set(CMAKE_C_STANDARD 11)\n"
                                                     "find_package(" << package_ << " 1 REQUIRED)\n"
                                                     "add_executable(host host.c)\n"
                                                     "target_link_libraries(host PRIVATE " << package_ << "::"
                                                  << package_ << ")\n";
  const std::string build = folder_.Append("build");
  // Here the sanitizer flags are quoted, since each -D option must reach cmake as one argument.
  StepResult configured =
      Step(Quoted(tools_.cmake) + " -S " + Quoted(folder_.path()) + " -B " + Quoted(build) +
           " -DCMAKE_PREFIX_PATH=" + Quoted(prefix_) + " -DCMAKE_C_COMPILER=" + Quoted(tools_.c_compiler) +
           " -DCMAKE_C_FLAGS=" + Quoted(tools_.sanitize_flags) +
           " -DCMAKE_EXE_LINKER_FLAGS=" + Quoted(tools_.sanitize_flags));
  if (!configured.ok())
    return configured;
  *program = build + "/host";
  return Step(Quoted(tools_.cmake) + " --build " + Quoted(build));
}

StepResult InstalledHost::Run(const std::string& program, const std::string& arguments) const {
  return Step(Quoted(program) + " " + arguments);
}

}  // namespace testing_support

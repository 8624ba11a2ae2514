// Starting the build's own programs from a test.
#include "testkit/run_program.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>

// Starts a program of the build as a child process and waits for it to end. The environment and
// the argument list are first built as owned strings, then as null-ended pointer arrays into them,
// so the strings must stay unchanged until the spawn returns.
extern char** environ;

namespace testkit {

int RunProgram(const std::string& name, const std::vector<std::string>& args,
               const std::vector<std::string>& env) {
  namespace fs = std::filesystem;
  // Test programs live in <build>/tests; the programs beside them in <build>.
  const std::string exe = (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / name).string();
  std::vector<std::string> vars = env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    // The compared length takes in the "=", so an entry for "PATH=" replaces PATH but leaves PATHS
    // alone.
    const size_t n = eq ? (size_t)(eq - *e) + 1 : std::strlen(*e);
    bool replaced = false;
    for (const std::string& v : env) replaced = replaced || v.compare(0, n, *e, n) == 0;
    if (!replaced) vars.push_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText = {exe};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  // A child ended by a signal has no exit code and gives -1 too.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace testkit

// Small helpers shared by the system family's tests: host files and CP932 paths of the
// test's program folder.
#pragma once

#include <string>
#include <vector>

#include "platform/sys/files.h"
#include "platform/sys/text.h"
#include "testkit/szdd.h"
#include "testkit/testdir.h"

namespace systest {

inline std::string Utf8ToSjis(const std::string& utf8) {
  std::string out;
  sys::Utf8ToCp932(utf8, &out);
  return out;
}

// "C:\...\<game folder>\" + a CP932 relative name.
inline std::string DosInGame(const std::string& relSjis) {
  std::string dos;
  sys::DosPathFromHost(testkit::GameDir(), &dos);
  return dos + "\\" + relSjis;
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

inline std::string ReadHost(const std::string& path) {
  std::string r;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.append(buf, n);
    std::fclose(f);
  }
  return r;
}

}  // namespace systest

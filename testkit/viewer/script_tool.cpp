// The script tool: assembles the source form of a scenario script into a "BSF1" file, or prints
// a script file in that form.
//
//   quillon-script asm IN.txt OUT.scr
//   quillon-script dis IN.scr
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testkit/script_asm.h"

namespace {

bool ReadAll(const char* path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: quillon-script asm IN OUT | dis IN\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  std::string input;
  if (!ReadAll(argv[2], &input)) {
    std::fprintf(stderr, "quillon-script: cannot read %s\n", argv[2]);
    return 1;
  }
  if (command == "dis" && argc == 3) {
    const std::string text = testkit::DisassembleScript(std::vector<uint8_t>(input.begin(), input.end()));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (command != "asm" || argc != 4) return Usage();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!testkit::AssembleScript(input, &bytes, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "quillon-script: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}

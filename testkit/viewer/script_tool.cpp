// The script tool: assembles the source form of a scenario script into a "BSF1" file, or prints
// a script file in that form.
//
//   quillon-script asm IN.txt OUT.scr
//   quillon-script dis IN.scr [OUT.txt]     (standard output without OUT)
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

bool WriteAll(const char* path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::fprintf(stderr, "quillon-script: cannot write %s\n", path);
  return static_cast<bool>(out);
}

int Usage() {
  std::fprintf(stderr, "usage: quillon-script asm IN OUT | dis IN [OUT]\n");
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
  if (command == "dis" && (argc == 3 || argc == 4)) {
    const std::string text = testkit::DisassembleScript(std::vector<uint8_t>(input.begin(), input.end()));
    if (argc == 3) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      return 0;
    }
    return WriteAll(argv[3], text.data(), text.size()) ? 0 : 1;
  }
  if (command != "asm" || argc != 4) return Usage();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!testkit::AssembleScript(input, &bytes, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
    return 1;
  }
  return WriteAll(argv[3], bytes.data(), bytes.size()) ? 0 : 1;
}

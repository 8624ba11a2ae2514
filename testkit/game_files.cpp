// Files of the current test's program folder.
#include "testkit/game_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "testkit/testdir.h"

namespace testkit {

// Reads and writes whole files in binary mode below GameDir(), so bytes pass through without
// line-end conversion.
std::string ReadGameFile(const std::string& relative) {
  std::ifstream f(std::filesystem::path(GameDir()) / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool PutGameFile(const std::string& relative, const std::vector<uint8_t>& bytes) {
  std::filesystem::path p = std::filesystem::path(GameDir()) / relative;
  std::error_code ec;
  // The error code keeps this from throwing; if the folder could not be made, the open below fails
  // and the result is false.
  std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  return (bool)f;
}

}  // namespace testkit

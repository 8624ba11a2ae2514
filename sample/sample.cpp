// The sample game's generator: every part is written into the program folder, then copied into
// the game folder over what an earlier run wrote there, keeping the player's saves and log.
#include "sample/sample.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "sample/sample_internal.h"
#include "testkit/game_files.h"
#include "testkit/script_asm.h"
#include "testkit/testdir.h"

namespace sample {

namespace fs = std::filesystem;

constexpr const char* kFileList = ".sample-files";  // what the last run wrote, one path a line

bool WriteScripts() {
  std::error_code ec;
  const fs::path dir = QUILLON_SAMPLE_SCRIPTS;
  for (const char* name : {"start", "title", "main", "field", "battle"}) {
    std::ifstream in(dir / (std::string(name) + ".txt"), std::ios::binary);
    std::stringstream source;
    source << in.rdbuf();
    if (!in || source.str().empty()) {
      std::fprintf(stderr, "quillon-sample: cannot read %s\n", (dir / (std::string(name) + ".txt")).c_str());
      return false;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!testkit::AssembleScript(source.str(), &bytes, &error)) {
      std::fprintf(stderr, "quillon-sample: %s.txt: %s\n", name, error.c_str());
      return false;
    }
    if (!testkit::PutGameFile(std::string("script/") + name + ".scr", bytes)) return false;
  }
  return true;
}

bool WriteSampleGame(const std::string& folder) {
  // The voices come first: without them nothing is written.
  if (!WriteSounds() || !WritePictures() || !WriteWorld() || !WriteScripts()) {
    std::fprintf(stderr, "quillon-sample: the sample game could not be made.\n");
    return false;
  }
  std::error_code ec;
  const fs::path from = testkit::GameDir(), to = folder;
  fs::create_directories(to, ec);
  // The list of the files an earlier run wrote: those this run no longer writes are removed, and
  // nothing else of the folder is touched.
  const fs::path listPath = to / kFileList;
  std::set<std::string> before;
  {
    std::ifstream list(listPath);
    for (std::string line; std::getline(list, line);)
      if (!line.empty() && line.find("..") == std::string::npos && line[0] != '/') before.insert(line);
  }
  std::set<std::string> written;
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path relative = fs::relative(it->path(), from, ec);
    if (ec) break;
    const std::string top = relative.begin()->string();
    if (top == "qlon.log" || top == "save") {  // what a player's runs write
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory()) {
      fs::create_directories(to / relative, ec);
    } else {
      fs::copy_file(it->path(), to / relative, fs::copy_options::overwrite_existing, ec);
      written.insert(relative.generic_string());
    }
    if (ec) break;
  }
  if (!ec) {
    for (const std::string& old : before)
      if (!written.count(old)) fs::remove(to / old, ec);
    std::ofstream list(listPath, std::ios::trunc);
    for (const std::string& name : written) list << name << "\n";
    if (!list) ec = std::make_error_code(std::errc::io_error);
  }
  if (ec) {
    std::fprintf(stderr, "quillon-sample: cannot write %s: %s\n", folder.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

}  // namespace sample

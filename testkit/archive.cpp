// Archive writer for tests: sound archives and the pieces to damage them.
#include "testkit/archive.h"

#include <filesystem>
#include <fstream>

namespace testkit {

namespace {
// Emits the low byte first by shifting, so the file is the same whatever the host's byte order.
void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

ArchiveLayout MakeArchiveLayout(const std::vector<ArchiveFile>& files) {
  ArchiveLayout layout{};
  uint32_t directory = 0;
  // The directory is measured in a first pass because each data offset depends on its full length.
  // One file "a.txt" takes 16 + 5 + 1 = 22 bytes, so its data starts at 4 + 22 = 26.
  for (const ArchiveFile& f : files) directory += static_cast<uint32_t>(16 + f.name.size() + 1);
  layout.directoryLength = directory;
  uint32_t offset = 4 + directory;
  for (const ArchiveFile& f : files) {
    ArchiveEntryLayout e;
    // The terminator becomes part of the name, so the length below counts it and ArchiveBytes
    // writes it without special handling.
    e.name = f.name + std::string(1, '\0');
    e.length = static_cast<uint32_t>(16 + e.name.size());
    e.archive = 0;
    e.offset = offset;
    e.size = static_cast<uint32_t>(f.data.size());
    layout.entries.push_back(e);
    layout.data += f.data;
    offset += e.size;
  }
  return layout;
}

// Nothing is recomputed or checked here, so a field altered in the layout reaches the file as it
// is.
std::string ArchiveBytes(const ArchiveLayout& layout) {
  std::string out;
  PutU32(&out, layout.directoryLength);
  for (const ArchiveEntryLayout& e : layout.entries) {
    PutU32(&out, e.length);
    PutU32(&out, e.archive);
    PutU32(&out, e.offset);
    PutU32(&out, e.size);
    out += e.name;
  }
  out += layout.data;
  return out;
}

std::string ArchiveBytes(const std::vector<ArchiveFile>& files) { return ArchiveBytes(MakeArchiveLayout(files)); }

bool WriteArchiveFile(const std::string& hostPath, const std::string& bytes) {
  // With an error code the folder creation does not throw; a failure shows up when the stream
  // cannot open.
  std::error_code ec;
  std::filesystem::path p(hostPath);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream f(hostPath, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

}  // namespace testkit

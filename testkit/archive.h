// Writer for the numbered archives game%02d.dat: a directory of named entries followed by the
// files' data. A layout can be altered before it is written, to build damaged archives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct ArchiveFile {
  std::string name;  // relative to the program folder, such as "script\\start.scr"
  std::string data;
};

struct ArchiveEntryLayout {
  uint32_t length;   // this header and the name bytes
  uint32_t archive;  // any value on disk
  uint32_t offset;   // of the data from the start of the archive
  uint32_t size;
  std::string name;  // the name bytes as written, terminator included
};

struct ArchiveLayout {
  uint32_t directoryLength;  // the first word of the file
  std::vector<ArchiveEntryLayout> entries;
  std::string data;  // everything after the directory
};

// A sound layout: entries in order, names zero-terminated, data back to back after the
// directory, every length, offset and size consistent.
ArchiveLayout MakeArchiveLayout(const std::vector<ArchiveFile>& files);
// The archive's bytes: the directory word, the entries as they stand, then the data.
std::string ArchiveBytes(const ArchiveLayout& layout);
std::string ArchiveBytes(const std::vector<ArchiveFile>& files);

// Writes archive bytes to a host path, creating its folders. False on failure.
bool WriteArchiveFile(const std::string& hostPath, const std::string& bytes);

}  // namespace testkit

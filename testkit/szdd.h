// Writer of SZDD-compressed files for tests: a real compressor (literals and window matches,
// including matches into the initial blank window and overlapping runs) and hostile variants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct SzddOptions {
  bool literalsOnly = false;      // no matches at all
  char mode = 'A';                // the compression mode byte
  bool badMagic = false;          // spoils the signature
  int64_t statedSize = -1;        // the header's expanded size; -1 the true size
  size_t truncateTo = SIZE_MAX;   // cut the whole file to this many bytes
};

std::vector<uint8_t> SzddCompress(const std::vector<uint8_t>& data, const SzddOptions& options = {});
// Writes to a host path; false when the file cannot be written.
bool WriteSzddFile(const std::string& hostPath, const std::vector<uint8_t>& data,
                   const SzddOptions& options = {});
bool WriteHostFile(const std::string& hostPath, const std::vector<uint8_t>& bytes);

}  // namespace testkit

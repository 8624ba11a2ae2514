// SZDD writer: greedy longest-match search over the same 4096-byte window the reader keeps.
#include "testkit/szdd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace testkit {

namespace {
constexpr int kWindow = 4096;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 18;
}  // namespace

std::vector<uint8_t> SzddCompress(const std::vector<uint8_t>& data, const SzddOptions& options) {
  std::vector<uint8_t> out = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
  if (options.badMagic) out[1] = 'X';
  out.push_back(static_cast<uint8_t>(options.mode));
  out.push_back(0);  // the last character of the name, not used by the reader
  uint32_t stated = options.statedSize < 0 ? static_cast<uint32_t>(data.size())
                                           : static_cast<uint32_t>(options.statedSize);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(stated >> (8 * i)));

  uint8_t window[kWindow];
  std::memset(window, ' ', sizeof window);
  int wpos = kWindow - 16;
  size_t i = 0;
  while (i < data.size()) {
    size_t controlAt = out.size();
    out.push_back(0);
    uint8_t control = 0;
    for (int bit = 0; bit < 8 && i < data.size(); ++bit) {
      int bestLen = 0, bestFrom = 0;
      if (!options.literalsOnly) {
        int limit = static_cast<int>(std::min<size_t>(kMaxMatch, data.size() - i));
        for (int from = 0; from < kWindow && bestLen < limit; ++from) {
          int len = 0;
          while (len < limit) {
            // A match may run into the bytes it writes itself (an overlapping run).
            int at = (from + len) & (kWindow - 1);
            int written = (at - wpos) & (kWindow - 1);
            uint8_t c = written < len ? data[i + written] : window[at];
            if (c != data[i + len]) break;
            ++len;
          }
          if (len > bestLen) {
            bestLen = len;
            bestFrom = from;
          }
        }
      }
      int take;
      if (bestLen >= kMinMatch) {
        out.push_back(static_cast<uint8_t>(bestFrom & 0xFF));
        out.push_back(static_cast<uint8_t>(((bestFrom >> 4) & 0xF0) | (bestLen - kMinMatch)));
        take = bestLen;
      } else {
        control |= static_cast<uint8_t>(1u << bit);
        out.push_back(data[i]);
        take = 1;
      }
      for (int k = 0; k < take; ++k) {
        window[wpos] = data[i + k];
        wpos = (wpos + 1) & (kWindow - 1);
      }
      i += static_cast<size_t>(take);
    }
    out[controlAt] = control;
  }
  if (options.truncateTo < out.size()) out.resize(options.truncateTo);
  return out;
}

bool WriteHostFile(const std::string& hostPath, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(hostPath.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool WriteSzddFile(const std::string& hostPath, const std::vector<uint8_t>& data,
                   const SzddOptions& options) {
  return WriteHostFile(hostPath, SzddCompress(data, options));
}

}  // namespace testkit

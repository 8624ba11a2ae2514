// The LZ expand calls over plain and SZDD-compressed files. A compressed file is expanded as
// it is read: a 4096-byte window (starting as spaces, written from position 4080), a control
// byte per eight tokens (bit set: one literal byte; clear: two bytes giving a window position
// and a length of 3 to 18). Backward seeks restart the expansion. The file is outside input:
// its header is checked, a stated size that its data cannot hold is refused, and data that
// ends early gives a short read, never bytes from elsewhere.
//
// Archives are read entry by entry at growing offsets, each through a new handle; so that a
// late entry of a large compressed archive does not expand everything before it every time,
// the expansion state is kept at fixed steps of the expanded data, per file (by device,
// inode, size and modification time), and a read far from the current state resumes from
// the nearest kept state.
#include "platform/sys/lz.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/text.h"

namespace {

constexpr unsigned char kMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr int kHeaderSize = 14;
constexpr int kWindowSize = 4096;
constexpr int kWindowStart = kWindowSize - 16;
constexpr LONG kMaxPosition = 0x7FFFFFFF;
constexpr size_t kMaxCheckpointBytes = 64u << 20;
constexpr size_t kMaxCheckpointFiles = 1024;

// The expansion state after `decoded` bytes.
struct Checkpoint {
  uint32_t decoded;
  uint64_t inOffset;  // file offset of the next compressed byte
  unsigned control;
  int windowPos, matchFrom, matchLeft;
  unsigned char window[kWindowSize];
  // The compressed bytes just before inOffset: a file rewritten in place within the clock's
  // granularity keeps its key, but rarely these bytes.
  unsigned char probe[64];
  size_t probeLength;
};

std::atomic<uint32_t> g_interval{256u << 10};
std::mutex g_checkpointMutex;
// Per file: the states at decoded = interval, 2 x interval, ... without gaps.
std::map<std::string, std::vector<std::unique_ptr<Checkpoint>>> g_checkpoints;
size_t g_checkpointBytes = 0;

struct LzFile {
  int fd = -1;
  bool compressed = false;
  uint32_t size = 0;     // expanded size
  uint32_t pos = 0;      // the caller's position in the expanded data
  uint32_t decoded = 0;  // expanded bytes produced since the last restart

  // Expansion state (compressed files only).
  unsigned char window[kWindowSize];
  int windowPos = kWindowStart;
  unsigned control = 0;  // remaining control bits, with a marker bit above them
  int matchFrom = 0;     // window position of the running match
  int matchLeft = 0;     // bytes of it still to copy
  bool dataEnded = false;
  unsigned char in[16384];
  size_t inPos = 0, inLen = 0;
  uint64_t inBase = 0;  // file offset of in[0]
  std::string cacheKey;
  uint32_t interval = 0;
  uint32_t nextCheckpoint = 0;

  ~LzFile() {
    if (fd >= 0) close(fd);
  }

  void Restart() {
    std::memset(window, ' ', sizeof window);
    windowPos = kWindowStart;
    control = 0;
    matchLeft = 0;
    dataEnded = false;
    inPos = inLen = 0;
    inBase = kHeaderSize;
    decoded = 0;
    interval = g_interval.load();
    nextCheckpoint = interval;
    if (compressed) lseek(fd, kHeaderSize, SEEK_SET);
  }

  void SaveCheckpoint() {
    nextCheckpoint = decoded + interval < decoded ? 0xFFFFFFFFu : decoded + interval;
    if (interval != g_interval.load()) return;
    std::lock_guard<std::mutex> lock(g_checkpointMutex);
    auto found = g_checkpoints.find(cacheKey);
    size_t have = found == g_checkpoints.end() ? 0 : found->second.size();
    if (have != decoded / interval - 1) return;  // kept already, or not contiguous
    if (g_checkpointBytes + sizeof(Checkpoint) > kMaxCheckpointBytes ||
        (found == g_checkpoints.end() && g_checkpoints.size() >= kMaxCheckpointFiles)) {
      g_checkpoints.clear();
      g_checkpointBytes = 0;
      return;
    }
    auto cp = std::make_unique<Checkpoint>();
    cp->decoded = decoded;
    cp->inOffset = inBase + inPos;
    cp->control = control;
    cp->windowPos = windowPos;
    cp->matchFrom = matchFrom;
    cp->matchLeft = matchLeft;
    std::memcpy(cp->window, window, sizeof window);
    if (!ReadProbe(cp->inOffset, cp->probe, &cp->probeLength)) return;
    g_checkpoints[cacheKey].push_back(std::move(cp));
    g_checkpointBytes += sizeof(Checkpoint);
  }

  // Moves the expansion to the nearest kept state at or before `target` when that is ahead of
  // the current state, or when the target lies behind it.
  void ResumeNear(uint32_t target) {
    uint32_t step = g_interval.load();
    if (step == 0 || target < step) return;
    std::lock_guard<std::mutex> lock(g_checkpointMutex);
    auto it = g_checkpoints.find(cacheKey);
    if (it == g_checkpoints.end() || it->second.empty()) return;
    size_t index = target / step - 1;
    if (index >= it->second.size()) index = it->second.size() - 1;
    const Checkpoint& cp = *it->second[index];
    if (cp.decoded > target || (cp.decoded <= decoded && target >= decoded)) return;
    unsigned char probe[sizeof cp.probe];
    size_t probeLength = 0;
    if (!ReadProbe(cp.inOffset, probe, &probeLength) || probeLength != cp.probeLength ||
        std::memcmp(probe, cp.probe, probeLength) != 0) {
      g_checkpointBytes -= it->second.size() * sizeof(Checkpoint);
      g_checkpoints.erase(it);  // the file changed under its key
      return;
    }
    if (lseek(fd, static_cast<off_t>(cp.inOffset), SEEK_SET) < 0) return;
    std::memcpy(window, cp.window, sizeof window);
    windowPos = cp.windowPos;
    control = cp.control;
    matchFrom = cp.matchFrom;
    matchLeft = cp.matchLeft;
    dataEnded = false;
    inPos = inLen = 0;
    inBase = cp.inOffset;
    decoded = cp.decoded;
    interval = step;
    nextCheckpoint = decoded + step < decoded ? 0xFFFFFFFFu : decoded + step;
  }

  bool ReadProbe(uint64_t end, unsigned char* out, size_t* length) {
    uint64_t start = end - kHeaderSize >= 64 ? end - 64 : kHeaderSize;
    size_t n = static_cast<size_t>(end - start);
    ssize_t r;
    do r = pread(fd, out, n, static_cast<off_t>(start));
    while (r < 0 && errno == EINTR);
    if (r != static_cast<ssize_t>(n)) return false;
    *length = n;
    return true;
  }

  // The next compressed byte, or -1 at the end of the data.
  int NextIn() {
    if (inPos == inLen) {
      ssize_t n;
      do n = read(fd, in, sizeof in);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return -1;
      inBase += inLen;
      inPos = 0;
      inLen = static_cast<size_t>(n);
    }
    return in[inPos++];
  }

  // Expands up to `count` bytes into out (null: discard). Returns the bytes produced; fewer
  // than asked only at the stated end or where the data ends early.
  uint32_t Expand(unsigned char* out, uint32_t count) {
    uint32_t done = 0;
    while (done < count && decoded < size) {
      int c;
      if (matchLeft > 0) {
        c = window[matchFrom];
        matchFrom = (matchFrom + 1) & (kWindowSize - 1);
        --matchLeft;
      } else {
        if (dataEnded) break;
        if (control <= 1) {
          int b = NextIn();
          if (b < 0) {
            dataEnded = true;
            break;
          }
          control = 0x100u | static_cast<unsigned>(b);
        }
        bool literal = control & 1u;
        control >>= 1;
        if (literal) {
          c = NextIn();
          if (c < 0) {
            dataEnded = true;
            break;
          }
        } else {
          int b1 = NextIn();
          int b2 = b1 < 0 ? -1 : NextIn();
          if (b2 < 0) {
            dataEnded = true;
            break;
          }
          matchFrom = b1 | ((b2 & 0xF0) << 4);
          matchLeft = (b2 & 0x0F) + 3;
          continue;
        }
      }
      window[windowPos] = static_cast<unsigned char>(c);
      windowPos = (windowPos + 1) & (kWindowSize - 1);
      if (out) out[done] = static_cast<unsigned char>(c);
      ++done;
      ++decoded;
      if (decoded == nextCheckpoint) SaveCheckpoint();
    }
    return done;
  }
};

std::mutex g_mutex;
std::vector<std::unique_ptr<LzFile>> g_files;

LzFile* Find(INT handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (handle < 0 || static_cast<size_t>(handle) >= g_files.size()) return nullptr;
  return g_files[static_cast<size_t>(handle)].get();
}

INT Add(std::unique_ptr<LzFile> f) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (size_t i = 0; i < g_files.size(); ++i) {
    if (!g_files[i]) {
      g_files[i] = std::move(f);
      return static_cast<INT>(i);
    }
  }
  if (g_files.size() >= 0x7FFFFFFF) return LZERROR_GLOBALLOC;
  g_files.push_back(std::move(f));
  return static_cast<INT>(g_files.size() - 1);
}

}  // namespace

INT LZOpenFileA(LPCSTR name, LPOFSTRUCT of, WORD style) {
  if (of) {
    std::memset(of, 0, sizeof *of);
    of->cBytes = sizeof *of;
    of->fFixedDisk = 1;
    if (name) {
      size_t n = sys::Cp932PrefixLength(name, std::strlen(name), sizeof of->szPathName - 1);
      std::memcpy(of->szPathName, name, n);
    }
  }
  auto fail = [&](INT code, DWORD err) {
    SetLastError(err);
    if (of) of->nErrCode = static_cast<WORD>(err);
    return code;
  };
  if (style & (OF_WRITE | OF_READWRITE)) return fail(LZERROR_BADVALUE, ERROR_INVALID_PARAMETER);
  std::string host;
  if (!name || !sys::FindHostPath(name, &host)) return fail(LZERROR_BADINHANDLE, GetLastError());
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(LZERROR_BADINHANDLE, sys::ErrorFromErrno(errno));
  auto f = std::make_unique<LzFile>();
  f->fd = fd;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return fail(LZERROR_BADINHANDLE, ERROR_ACCESS_DENIED);
  uint64_t fileSize = static_cast<uint64_t>(st.st_size);

  unsigned char header[kHeaderSize];
  size_t got = 0;
  while (got < sizeof header) {
    ssize_t r = read(fd, header + got, sizeof header - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  if (got >= sizeof kMagic && std::memcmp(header, kMagic, sizeof kMagic) == 0) {
    if (got < sizeof header) {
      sys::Log("LZOpenFileA: %s: compressed header cut short", name);
      return fail(LZERROR_READ, ERROR_INVALID_DATA);
    }
    if (header[8] != 'A') {
      sys::Log("LZOpenFileA: %s: unknown compression mode 0x%02x", name, header[8]);
      return fail(LZERROR_UNKNOWNALG, ERROR_INVALID_DATA);
    }
    uint32_t size = static_cast<uint32_t>(header[10]) | (static_cast<uint32_t>(header[11]) << 8) |
                    (static_cast<uint32_t>(header[12]) << 16) |
                    (static_cast<uint32_t>(header[13]) << 24);
    // Every 17 bytes of data expand to at most 144 (a control byte and eight 18-byte matches).
    uint64_t data = fileSize - kHeaderSize;
    uint64_t most = data / 17 * 144 + 144;
    if (size > most || size > static_cast<uint32_t>(kMaxPosition)) {
      sys::Log("LZOpenFileA: %s: stated size %u cannot come from %llu bytes of data", name, size,
               static_cast<unsigned long long>(data));
      return fail(LZERROR_READ, ERROR_INVALID_DATA);
    }
    f->compressed = true;
    f->size = size;
    f->cacheKey = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
                  std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                  std::to_string(st.st_mtim.tv_nsec);
    f->Restart();
  } else {
    if (fileSize > static_cast<uint64_t>(kMaxPosition)) {
      sys::Log("LZOpenFileA: %s: file too large", name);
      return fail(LZERROR_BADVALUE, ERROR_INVALID_DATA);
    }
    f->size = static_cast<uint32_t>(fileSize);
    lseek(fd, 0, SEEK_SET);
  }
  INT h = Add(std::move(f));
  if (h < 0) return fail(h, ERROR_NOT_ENOUGH_MEMORY);
  SetLastError(ERROR_SUCCESS);
  return h;
}

INT LZRead(INT handle, CHAR* buffer, INT count) {
  LzFile* f = Find(handle);
  if (!f) return LZERROR_BADINHANDLE;
  if (count < 0 || (!buffer && count > 0)) return LZERROR_BADVALUE;
  uint32_t want = static_cast<uint32_t>(count);
  if (want > f->size - f->pos) want = f->size - f->pos;
  if (!f->compressed) {
    uint32_t done = 0;
    while (done < want) {
      ssize_t r = read(f->fd, buffer + done, want - done);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return LZERROR_READ;
      if (r == 0) break;  // the file shrank since it was opened
      done += static_cast<uint32_t>(r);
    }
    f->pos += done;
    return static_cast<INT>(done);
  }
  if (want == 0) return 0;
  // Seeks only move the position; the expansion catches up here, from a kept state when one
  // is nearer, else restarting for a step back.
  f->ResumeNear(f->pos);
  if (f->pos < f->decoded) f->Restart();
  if (f->pos > f->decoded) {
    uint32_t skip = f->pos - f->decoded;
    if (f->Expand(nullptr, skip) != skip) return LZERROR_READ;
  }
  uint32_t done = f->Expand(reinterpret_cast<unsigned char*>(buffer), want);
  f->pos += done;
  if (done == 0 && want > 0) return LZERROR_READ;  // the data ended before its stated size
  return static_cast<INT>(done);
}

LONG LZSeek(INT handle, LONG offset, INT origin) {
  LzFile* f = Find(handle);
  if (!f) return LZERROR_BADINHANDLE;
  int64_t base = origin == 0 ? 0 : origin == 1 ? f->pos : origin == 2 ? f->size : -1;
  if (base < 0) return LZERROR_BADVALUE;
  int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(f->size)) return LZERROR_BADVALUE;
  uint32_t t = static_cast<uint32_t>(target);
  if (!f->compressed) {
    if (lseek(f->fd, static_cast<off_t>(t), SEEK_SET) < 0) return LZERROR_READ;
    f->pos = t;
    return static_cast<LONG>(t);
  }
  f->pos = t;  // expanded lazily by the next read, so seeking to the end costs nothing
  return static_cast<LONG>(t);
}

namespace sys {

void SetLzCheckpointInterval(uint32_t bytes) {
  std::lock_guard<std::mutex> lock(g_checkpointMutex);
  g_interval = bytes;
  g_checkpoints.clear();
  g_checkpointBytes = 0;
}

}  // namespace sys

void LZClose(INT handle) {
  std::unique_ptr<LzFile> f;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (handle < 0 || static_cast<size_t>(handle) >= g_files.size()) return;
    f = std::move(g_files[static_cast<size_t>(handle)]);
  }
}

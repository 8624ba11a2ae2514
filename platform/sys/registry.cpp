// The registry store: one text file per product key, read for every query and rewritten
// atomically for every change, so that the file on disk is always the truth.
//
//   # comment
//   [Main]                       key below the product key ("[]": the product key itself)
//   FullScreen=dword:00000001    a 4-byte REG_DWORD
//   Title=sz:Quillon%20Plus      REG_SZ, stored without its terminator
//   WindowRect=hex(3):00,01,ff   any other type or size, by type number
//   @=...                        the key's unnamed value
//
// Names, key components and text are escaped (%XX for everything outside a safe printable
// set), so no value can break a line or the format, and only the maker and product names,
// escaped, take part in naming the store's folder.
#include "platform/sys/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/sys/files.h"
#include "platform/sys/text.h"

namespace {

// Counts the stored bytes, including the terminator of a REG_SZ.
constexpr size_t kMaxValueBytes = 1u << 20;
constexpr size_t kMaxStoreBytes = 16u << 20;
constexpr const char* kStoreFileName = "registry.txt";

// data holds the bytes exactly as the caller passed them: a REG_DWORD lowest byte first, a REG_SZ
// with its terminator.
struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};

struct Key {
  std::string name;  // path below the product key, as first created
  std::vector<Value> values;
};

// Keys by their folded path.
typedef std::map<std::string, Key> Store;

// What an HKEY points to. It holds names and no values, so a handle stays usable when the file
// changes, and each call looks its key up afresh.
struct RegKey {
  std::string maker, product;
  std::string rel;  // path below the product key; "" for the product key
};

// Guards g_keys, the function-local statics and each load, change and save as one step, so that
// two threads cannot lose each other's changes. The helpers expect it to be held and must not lock
// it again, as it is not recursive.
std::mutex g_mutex;
// The open handles. A handle is looked up here by address before it is dereferenced.
std::unordered_set<RegKey*> g_keys;

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// ASCII folding that never touches a trail byte.
std::string Fold(const std::string& s) {
  std::string r = s;
  for (size_t i = 0; i < r.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(r[i]);
    // Trail bytes can have the values of ASCII letters: in 0x83 0x41 the second byte looks like
    // 'A', and changing it would give another character.
    if (IsLead(c) && i + 1 < r.size()) {
      ++i;
      continue;
    }
    if (c >= 'A' && c <= 'Z') r[i] = static_cast<char>(c + 32);
  }
  return r;
}

// Splits at backslashes, but not at a trail byte 0x5C. Empty components are dropped, so doubled or
// trailing backslashes do not matter.
void SplitKeyPath(const char* path, std::vector<std::string>* out) {
  out->clear();
  if (!path) return;
  std::string cur;
  for (const char* p = path; *p;) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (IsLead(c) && p[1]) {
      cur.append(p, 2);
      p += 2;
      continue;
    }
    if (*p == '\\') {
      if (!cur.empty()) out->push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
    ++p;
  }
  if (!cur.empty()) out->push_back(cur);
}

// Joins the components from index `from` on: for Software, Maker, Product, Main and 3 it gives
// "Main", and with only three components "".
std::string JoinKey(const std::vector<std::string>& parts, size_t from) {
  std::string r;
  for (size_t i = from; i < parts.size(); ++i) {
    if (i > from) r += '\\';
    r += parts[i];
  }
  return r;
}

// Relative values are passed over, since the store would otherwise move with the current
// directory. The account database is the last resort, and "" means no place was found.
std::string ConfigHome() {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  if (x && x[0] == '/') return x;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config";
  if (passwd* pw = getpwuid(getuid()))
    if (pw->pw_dir && pw->pw_dir[0] == '/') return std::string(pw->pw_dir) + "/.config";
  return "";
}

// Creates each missing level, for /a/b/c first /a, then /a/b, then /a/b/c, open to the owner
// alone.
bool MakeDirs(const std::string& path) {
  std::string cur;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i + 1);
    if (j == std::string::npos) j = path.size();
    cur = path.substr(0, j);
    if (!cur.empty() && mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return false;
    i = j;
  }
  // EEXIST is also given for a plain file of that name, so the end result is checked to be a
  // folder.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Save and RegistryCanSave both name their temporary files with this, so RemoveLeftOverTemporaries
// recognises either kind.
constexpr const char* kTempPrefix = ".registry.";

// Temporary stores left by a run killed mid-write: a writer holds an flock on its file until
// it is renamed, and files younger than a few seconds are left alone, so only dead ones go.
void RemoveLeftOverTemporaries(const std::string& folder) {
  // Each folder is swept once a run, although FolderFor comes by on every registry call.
  static std::unordered_set<std::string> cleaned;
  if (!cleaned.insert(folder).second) return;
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  const time_t now = time(nullptr);
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, kTempPrefix, std::strlen(kTempPrefix)) != 0) continue;
    const std::string path = folder + "/" + e->d_name;
    struct stat st;
    // The age test covers the moment in Save between creating the file and locking it, when the
    // lock alone would not show it is in use.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || now - st.st_mtime < 5) continue;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // Getting the lock without waiting means no writer holds it. Closing the descriptor releases
    // it again.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && unlink(path.c_str()) == 0)
      sys::Log("registry store: removed %s, left by a run that ended while writing", e->d_name);
    close(fd);
  }
  closedir(d);
}

// Finds or creates the product's folder; "" means there is none to use. "Acme" and "Quillon Plus"
// give "Acme_Quillon%20Plus". An underscore inside either name is escaped, so the joining one is
// unambiguous.
std::string FolderFor(const std::string& maker, const std::string& product) {
  std::string home = ConfigHome();
  if (home.empty() || !MakeDirs(home)) return "";
  std::string name = sys::RegistryEscape(maker, true) + "_" + sys::RegistryEscape(product, true);
  std::string onDisk;
  // Registry names ignore case, so a folder already there in another spelling is reused.
  if (sys::FindEntryNoCase(home, name, &onDisk)) name = onDisk;
  std::string folder = home + "/" + name;
  if (!MakeDirs(folder)) return "";
  RemoveLeftOverTemporaries(folder);
  return folder;
}

std::string HexByte(uint8_t b) {
  char t[4];
  std::snprintf(t, sizeof t, "%02x", b);
  return t;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// RegistryEscape also escapes '@', so a value really named "@" is written as %40 and cannot be
// confused with the unnamed one.
std::string EscapeName(const std::string& name) {
  return name.empty() ? "@" : sys::RegistryEscape(name, false);
}

// Reads one line back into a value, the inverse of FormatValue. On false, v may be partly filled
// and must be dropped.
bool ParseValue(const std::string& line, Value* v) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  std::string rawName = line.substr(0, eq);
  if (rawName == "@")
    v->name.clear();
  else if (rawName.empty() || !sys::RegistryUnescape(rawName, &v->name) || v->name.empty())
    return false;
  std::string rest = line.substr(eq + 1);
  v->data.clear();
  if (rest.rfind("dword:", 0) == 0) {
    std::string h = rest.substr(6);
    if (h.size() != 8) return false;
    uint32_t x = 0;
    for (char c : h) {
      int d = HexDigit(c);
      if (d < 0) return false;
      x = (x << 4) | static_cast<uint32_t>(d);
    }
    v->type = REG_DWORD;
    // Stores the lowest byte first: "00000001" gives the bytes 01 00 00 00.
    for (int i = 0; i < 4; ++i) v->data.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return true;
  }
  if (rest.rfind("sz:", 0) == 0) {
    std::string text;
    // Uses >= because the terminator added below takes one more byte of the limit.
    if (!sys::RegistryUnescape(rest.substr(3), &text) || text.size() >= kMaxValueBytes) return false;
    v->type = REG_SZ;
    v->data.assign(text.begin(), text.end());
    v->data.push_back(0);
    return true;
  }
  if (rest.rfind("hex(", 0) == 0) {
    size_t close = rest.find("):");
    // Position 4 would mean no digits, and beyond 14 there are more than ten, the length of the
    // largest 32-bit number. Ten digits also cannot overflow the 64-bit sum.
    if (close == std::string::npos || close == 4 || close > 14) return false;
    uint64_t type = 0;
    for (size_t i = 4; i < close; ++i) {
      if (rest[i] < '0' || rest[i] > '9') return false;
      type = type * 10 + static_cast<uint64_t>(rest[i] - '0');
    }
    if (type > 0xFFFFFFFFull) return false;
    v->type = static_cast<DWORD>(type);
    std::string bytes = rest.substr(close + 2);
    for (size_t i = 0; i < bytes.size();) {
      if (i + 2 > bytes.size()) return false;
      int a = HexDigit(bytes[i]), b = HexDigit(bytes[i + 1]);
      if (a < 0 || b < 0) return false;
      v->data.push_back(static_cast<uint8_t>(a * 16 + b));
      if (v->data.size() > kMaxValueBytes) return false;
      i += 2;
      if (i < bytes.size()) {
        // A comma must be followed by another byte, so "00,01," is refused. An empty list is valid
        // and gives a value without data.
        if (bytes[i] != ',' || i + 1 == bytes.size()) return false;
        ++i;
      }
    }
    return true;
  }
  return false;
}

// Uses the readable forms only where ParseValue restores the identical bytes; everything else goes
// out as hex with its type number.
std::string FormatValue(const Value& v) {
  std::string line = EscapeName(v.name) + "=";
  if (v.type == REG_DWORD && v.data.size() == 4) {
    uint32_t x = static_cast<uint32_t>(v.data[0]) | (static_cast<uint32_t>(v.data[1]) << 8) |
                 (static_cast<uint32_t>(v.data[2]) << 16) | (static_cast<uint32_t>(v.data[3]) << 24);
    char t[16];
    std::snprintf(t, sizeof t, "%08x", x);
    return line + "dword:" + t;
  }
  // "sz:" can express just one terminator, at the very end. Text without one, or with a NUL in the
  // middle, would come back changed and so takes the hex form.
  if (v.type == REG_SZ && !v.data.empty() && v.data.back() == 0 &&
      std::memchr(v.data.data(), 0, v.data.size() - 1) == nullptr) {
    std::string text(v.data.begin(), v.data.end() - 1);
    return line + "sz:" + sys::RegistryEscape(text, false);
  }
  line += "hex(" + std::to_string(v.type) + "):";
  for (size_t i = 0; i < v.data.size(); ++i) {
    if (i) line += ',';
    line += HexByte(v.data[i]);
  }
  return line;
}

// Loads the store of a product. False when the file exists but cannot be read as a whole
// (the caller then refuses to overwrite it); damaged lines are logged and skipped.
bool Load(const std::string& file, Store* store) {
  store->clear();
  FILE* f = std::fopen(file.c_str(), "rb");
  // A missing file is a valid empty store, as for a new product. Other failures must not look
  // empty, or the next save would wipe the settings.
  if (!f) return errno == ENOENT;
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    text.append(buf, n);
    if (text.size() > kMaxStoreBytes) {
      std::fclose(f);
      sys::Log("registry store %s: larger than %zu bytes, not used", file.c_str(), kMaxStoreBytes);
      return false;
    }
  }
  // fread returns 0 at the end and on an error alike; only ferror separates them.
  bool readError = std::ferror(f);
  std::fclose(f);
  if (readError) {
    sys::Log("registry store %s: read error, not used", file.c_str());
    return false;
  }
  // Points into the map, whose entries stay where they are when others are added.
  Key* current = nullptr;
  size_t lineNo = 0;
  for (size_t i = 0; i < text.size();) {
    size_t e = text.find('\n', i);
    if (e == std::string::npos) e = text.size();
    std::string line = text.substr(i, e - i);
    i = e + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Cleared before the line is checked, so values below a bad key line are skipped instead of
      // landing in the previous key.
      current = nullptr;
      if (line.back() != ']') {
        sys::Log("registry store %s line %zu: bad key line, skipped", file.c_str(), lineNo);
        continue;
      }
      std::string inner = line.substr(1, line.size() - 2);
      std::vector<std::string> comps;
      std::string name;
      bool ok = true;
      size_t p = 0;
      // p may equal the size so that a trailing backslash yields an empty component and is
      // refused. "[]" skips the loop and means the product key.
      while (ok && p <= inner.size() && !inner.empty()) {
        // Splitting comes before unescaping: a trail byte 0x5C is written as %5C, so a plain
        // backslash here is a separator.
        size_t q = inner.find('\\', p);
        if (q == std::string::npos) q = inner.size();
        std::string comp;
        ok = sys::RegistryUnescape(inner.substr(p, q - p), &comp) && !comp.empty();
        if (ok) comps.push_back(comp);
        p = q + 1;
      }
      if (!ok) {
        sys::Log("registry store %s line %zu: bad key name, skipped", file.c_str(), lineNo);
        continue;
      }
      name = JoinKey(comps, 0);
      // A key that appears twice is merged into one entry under its first spelling.
      Key& k = (*store)[Fold(name)];
      if (k.name.empty()) k.name = name;
      current = &k;
      continue;
    }
    Value v;
    if (!current || !ParseValue(line, &v)) {
      sys::Log("registry store %s line %zu: unreadable value, skipped", file.c_str(), lineNo);
      continue;
    }
    // For a repeated name the later line wins but keeps the earlier one's place.
    bool replaced = false;
    for (Value& old : current->values)
      if (Fold(old.name) == Fold(v.name)) {
        old = v;
        replaced = true;
      }
    if (!replaced) current->values.push_back(v);
  }
  return true;
}

// Said once a run on standard error as well: the player's settings will not survive it.
void TellNotSaved(const std::string& folder) {
  static bool told = false;
  if (told) return;
  told = true;
  std::fprintf(stderr, "quillon: the settings cannot be saved in %s\n", folder.c_str());
}

// Writes the whole store to a temporary file and renames it over the old one, so a reader sees
// either the old or the new content. The temporary lies in the same folder because rename cannot
// cross file systems.
bool Save(const std::string& folder, const std::string& file, const Store& store) {
  std::string text = "# Settings store. Written by the game; keep it closed while editing.\n";
  for (const auto& entry : store) {
    const Key& k = entry.second;
    std::vector<std::string> comps;
    SplitKeyPath(k.name.c_str(), &comps);
    text += "[";
    for (size_t i = 0; i < comps.size(); ++i) {
      if (i) text += '\\';
      text += sys::RegistryEscape(comps[i], false);
    }
    text += "]\n";
    for (const Value& v : k.values) text += FormatValue(v) + "\n";
  }
  std::string tmpl = folder + "/" + kTempPrefix + "XXXXXX";
  // mkstemp writes the chosen name into its argument, so it needs a writable, terminated buffer.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    sys::Log("registry store %s: cannot create a temporary file", file.c_str());
    TellNotSaved(folder);
    return false;
  }
  flock(fd, LOCK_EX);  // marks it as being written (see RemoveLeftOverTemporaries)
  bool ok = true;
  size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t w = write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    // write may take only part of the text; the loop goes on from there.
    if (w <= 0)
      ok = false;
    else
      done += static_cast<size_t>(w);
  }
  // The data must be on disk before the rename, or a crash could leave the new name with
  // incomplete content.
  ok = ok && fchmod(fd, 0600) == 0 && fsync(fd) == 0;
  // close stands first so that it runs even after an earlier failure.
  ok = (close(fd) == 0) && ok;
  if (ok && rename(name.data(), file.c_str()) != 0) ok = false;
  if (!ok) {
    unlink(name.data());
    sys::Log("registry store %s: write failed, the old store is kept", file.c_str());
    TellNotSaved(folder);
    return false;
  }
  // Makes the rename itself durable. Failure is ignored, as the new store is already in place.
  int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

// Resolves (key, subKey) to a product and a path below it.
LONG Locate(HKEY key, LPCSTR subKey, RegKey* out) {
  std::vector<std::string> sub;
  SplitKeyPath(subKey, &sub);
  // The path must name at least Software, maker and product: "Software\Acme\Game\Main" gives rel
  // "Main". Anything shorter or outside Software is refused, since it has no store.
  if (key == HKEY_CURRENT_USER) {
    if (sub.size() < 3 || Fold(sub[0]) != "software") return ERROR_ACCESS_DENIED;
    out->maker = sub[1];
    out->product = sub[2];
    out->rel = JoinKey(sub, 3);
    return ERROR_SUCCESS;
  }
  // Only handles in g_keys pass, so other root keys such as HKEY_LOCAL_MACHINE end as
  // ERROR_INVALID_HANDLE.
  auto* k = reinterpret_cast<RegKey*>(key);
  if (!g_keys.count(k)) return ERROR_INVALID_HANDLE;
  *out = *k;
  std::string more = JoinKey(sub, 0);
  // "Main" with subKey "Video" gives "Main\Video"; a null or empty subKey means the handle's own
  // key.
  if (!more.empty()) out->rel = out->rel.empty() ? more : out->rel + "\\" + more;
  return ERROR_SUCCESS;
}

RegKey* Live(HKEY key) {
  auto* k = reinterpret_cast<RegKey*>(key);
  return g_keys.count(k) ? k : nullptr;
}

// A null name means the unnamed value. The pointer is valid only until k.values changes.
Value* FindValue(Key& k, const char* name) {
  std::string folded = Fold(name ? name : "");
  for (Value& v : k.values)
    if (Fold(v.name) == folded) return &v;
  return nullptr;
}

// Adds a key and its parents (the product key's own entry has the empty name).
void AddKey(Store* store, const std::string& rel) {
  std::vector<std::string> comps;
  SplitKeyPath(rel.c_str(), &comps);
  // Starts at 0 to include the product key: "Main\Video" adds "", "Main" and "Main\Video". Entries
  // already there keep their values and spelling.
  for (size_t n = 0; n <= comps.size(); ++n) {
    std::vector<std::string> prefix(comps.begin(), comps.begin() + static_cast<long>(n));
    std::string name = JoinKey(prefix, 0);
    Key& k = (*store)[Fold(name)];
    if (k.name.empty()) k.name = name;
  }
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, HKEY* out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  RegKey where;
  LONG r = Locate(key, subKey, &where);
  if (r != ERROR_SUCCESS) return r;
  std::string folder = FolderFor(where.maker, where.product);
  if (folder.empty()) return ERROR_ACCESS_DENIED;
  Store store;
  if (!Load(folder + "/" + kStoreFileName, &store)) return ERROR_BADDB;
  // A product without a store file loads as empty and so ends here.
  if (!store.count(Fold(where.rel))) return ERROR_FILE_NOT_FOUND;
  auto* k = new RegKey(where);
  g_keys.insert(k);
  *out = reinterpret_cast<HKEY>(k);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, void*, HKEY* out,
                     LPDWORD disposition) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  RegKey where;
  LONG r = Locate(key, subKey, &where);
  if (r != ERROR_SUCCESS) return r;
  std::string folder = FolderFor(where.maker, where.product);
  if (folder.empty()) return ERROR_ACCESS_DENIED;
  std::string file = folder + "/" + kStoreFileName;
  Store store;
  if (!Load(file, &store)) return ERROR_BADDB;
  bool existed = store.count(Fold(where.rel)) != 0;
  // The handle is made only after a successful save, so a failed create leaves nothing to close.
  // An existing key causes no write.
  if (!existed) {
    AddKey(&store, where.rel);
    if (!Save(folder, file, store)) return ERROR_WRITE_FAULT;
  }
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  auto* k = new RegKey(where);
  g_keys.insert(k);
  *out = reinterpret_cast<HKEY>(k);
  return ERROR_SUCCESS;
}

// With a null data pointer it only reports type and size, so a caller can ask first and then
// allocate.
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  std::lock_guard<std::mutex> lock(g_mutex);
  RegKey* k = Live(key);
  if (!k) return ERROR_INVALID_HANDLE;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  std::string folder = FolderFor(k->maker, k->product);
  if (folder.empty()) return ERROR_ACCESS_DENIED;
  Store store;
  if (!Load(folder + "/" + kStoreFileName, &store)) return ERROR_BADDB;
  auto it = store.find(Fold(k->rel));
  if (it == store.end()) return ERROR_FILE_NOT_FOUND;
  Value* v = FindValue(it->second, name);
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  DWORD len = static_cast<DWORD>(v->data.size());
  if (!data) {
    if (size) *size = len;
    return ERROR_SUCCESS;
  }
  // Nothing is copied in part: a 4-byte value with *size 2 sets *size to 4, leaves data alone and
  // returns ERROR_MORE_DATA. The type has been reported by then.
  if (*size < len) {
    *size = len;
    return ERROR_MORE_DATA;
  }
  if (len) std::memcpy(data, v->data.data(), len);
  *size = len;
  return ERROR_SUCCESS;
}

// Replaces or adds one value and rewrites the store. Type and size are not matched against each
// other; a REG_DWORD that is not 4 bytes long is kept in hex form.
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  if (size > kMaxValueBytes) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(g_mutex);
  RegKey* k = Live(key);
  if (!k) return ERROR_INVALID_HANDLE;
  std::string folder = FolderFor(k->maker, k->product);
  if (folder.empty()) return ERROR_ACCESS_DENIED;
  std::string file = folder + "/" + kStoreFileName;
  Store store;
  if (!Load(file, &store)) return ERROR_BADDB;
  AddKey(&store, k->rel);  // the key may have been removed from the file meanwhile
  Key& target = store[Fold(k->rel)];
  // An existing value keeps the spelling of its first name and its place in the file.
  Value* v = FindValue(target, name);
  if (!v) {
    target.values.push_back(Value());
    v = &target.values.back();
    v->name = name ? name : "";
  }
  v->type = type;
  v->data.assign(data, data + size);
  return Save(folder, file, store) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegDeleteValueA(HKEY key, LPCSTR name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  RegKey* k = Live(key);
  if (!k) return ERROR_INVALID_HANDLE;
  std::string folder = FolderFor(k->maker, k->product);
  if (folder.empty()) return ERROR_ACCESS_DENIED;
  std::string file = folder + "/" + kStoreFileName;
  Store store;
  if (!Load(file, &store)) return ERROR_BADDB;
  auto it = store.find(Fold(k->rel));
  if (it == store.end()) return ERROR_FILE_NOT_FOUND;
  std::string folded = Fold(name ? name : "");
  auto& values = it->second.values;
  for (auto v = values.begin(); v != values.end(); ++v) {
    if (Fold(v->name) == folded) {
      values.erase(v);
      // Returns at once, because erase has invalidated the loop's iterator.
      return Save(folder, file, store) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG RegCloseKey(HKEY key) {
  // The root keys are not allocated here, so closing them succeeds without effect.
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT)
    return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(g_mutex);
  RegKey* k = Live(key);
  if (!k) return ERROR_INVALID_HANDLE;
  // Erasing and deleting happen under one lock, so no other call can find the handle after its
  // memory is freed.
  g_keys.erase(k);
  delete k;
  return ERROR_SUCCESS;
}

namespace sys {

// Takes the path without a root key, "Software\maker\product"; further components are ignored. The
// folder is created if needed, and "" means a bad path or no usable folder.
std::string RegistryFolder(const char* productKey) {
  std::vector<std::string> comps;
  SplitKeyPath(productKey, &comps);
  if (comps.size() < 3 || Fold(comps[0]) != "software") return "";
  std::lock_guard<std::mutex> lock(g_mutex);
  return FolderFor(comps[1], comps[2]);
}

bool RegistryCanSave(std::string* folderOut, const char* productKey) {
  // Called before g_mutex is taken, because RegistryFolder locks it itself.
  std::string folder = RegistryFolder(productKey);
  bool ok = false;
  if (!folder.empty()) {
    std::string probe = folder + "/" + kTempPrefix + "XXXXXX";
    std::vector<char> name(probe.begin(), probe.end());
    name.push_back('\0');
    // Creating a real file answers the question more surely than permission bits, which say
    // nothing of a full or read-only disk.
    int fd = mkstemp(name.data());
    if (fd >= 0) {
      close(fd);
      unlink(name.data());
      ok = true;
    }
  }
  // Still gives the message and the caller a place to name.
  if (folder.empty()) folder = ConfigHome();
  if (folderOut) *folderOut = folder;
  if (!ok) {
    std::lock_guard<std::mutex> lock(g_mutex);
    TellNotSaved(folder);
  }
  return ok;
}

// Gives the path whether or not the file exists yet.
std::string RegistryFile(const char* productKey) {
  std::string folder = RegistryFolder(productKey);
  return folder.empty() ? "" : folder + "/" + kStoreFileName;
}

// Writes unsafe bytes as % and two hex digits, a space as %20. Folder names allow fewer
// characters, and a leading dot is escaped so that the result cannot be hidden, "." or "..".
std::string RegistryEscape(const std::string& raw, bool forFolderName) {
  std::string r;
  for (size_t i = 0; i < raw.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    bool safe;
    if (forFolderName)
      safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
             c == '-' || c == '+' || (c == '.' && i > 0);
    else
      safe = c > 0x20 && c < 0x7F && !std::strchr("%=[]\\#@", c);
    if (safe) {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += "0123456789ABCDEF"[c >> 4];
      r += "0123456789ABCDEF"[c & 15];
    }
  }
  return r;
}

// Reverses RegistryEscape and refuses bytes it would not have left bare, such as spaces. On
// failure *raw is unchanged.
bool RegistryUnescape(const std::string& escaped, std::string* raw) {
  std::string r;
  for (size_t i = 0; i < escaped.size(); ++i) {
    char c = escaped[i];
    if (c == '%') {
      // Both digits must be present: "%4" at the end of the text is refused.
      if (i + 2 >= escaped.size()) return false;
      int a = HexDigit(escaped[i + 1]), b = HexDigit(escaped[i + 2]);
      if (a < 0 || b < 0) return false;
      r += static_cast<char>(a * 16 + b);
      i += 2;
    } else if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      return false;
    } else {
      r += c;
    }
  }
  *raw = r;
  return true;
}

}  // namespace sys

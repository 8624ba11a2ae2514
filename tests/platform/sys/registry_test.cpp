// The registry store: round trips, missing keys and values, size queries, escaping, the file
// on disk and damaged stores.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/sys/registry.h"
#include "sys_fixtures.h"
#include "testkit/testdir.h"

namespace fs = std::filesystem;

namespace {

// Exercises the registry calls against a text store kept in one folder per maker and product,
// checking return codes, returned bytes and the file on disk. Most tests write through a handle
// from Create, close it, and read back through Open or ReadDword, which take a new handle. Every
// test that uses this path reaches the same registry.txt under testkit::ConfigDir(). The first
// test needs that store to lack the key when it starts, and the last needs the store not to have
// been used yet.
constexpr const char* kMain = "Software\\Tessaly\\Quillon+\\Main";

// The caller owns the returned handle and must close it. A failed create is recorded but does not
// stop the test, so callers that depend on the handle assert that it is not null.
HKEY Create(const char* path) {
  HKEY k = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  return k;
}

// Folds every failure into nullptr, so a test that cares about the error code calls RegOpenKeyExA
// itself.
HKEY Open(const char* path) {
  HKEY k = nullptr;
  LONG r = RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &k);
  return r == ERROR_SUCCESS ? k : nullptr;
}

// True only for a value that is a REG_DWORD of exactly four bytes; a missing key, a missing value
// and a wrong type all give false. The handle is closed before the result is judged, so no path
// leaks it.
bool ReadDword(const char* path, const char* name, DWORD* out) {
  HKEY k = Open(path);
  if (!k) return false;
  DWORD type = 0, size = 4;
  LONG r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
  RegCloseKey(k);
  return r == ERROR_SUCCESS && type == REG_DWORD && size == 4;
}

// A failed ASSERT returns from this helper only, not from the calling test, which carries on with
// the failure recorded.
void SetDword(HKEY k, const char* name, DWORD v) {
  ASSERT_EQ(RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
            ERROR_SUCCESS);
}

}  // namespace

TEST(Registry, FirstRunHasNoKeyAndTheFirstWriteCreatesThePath) {
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kMain, 0, KEY_ALL_ACCESS, &k), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(k, nullptr);
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kMain, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  SetDword(k, "SafetyQuit", 1);
  RegCloseKey(k);
  // The same call now finds the key and must report it as opened, although the handle that created
  // it is closed.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kMain, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
  RegCloseKey(k);
  // The parent, the product key, exists too; keys compare without regard to ASCII case.
  HKEY product = Open("Software\\Tessaly\\Quillon+");
  ASSERT_NE(product, nullptr);
  HKEY sub = nullptr;
  // The subkey path is relative to the product handle, not to HKEY_CURRENT_USER. The value name
  // below is also given in another case and must still find SafetyQuit.
  EXPECT_EQ(RegOpenKeyExA(product, "MAIN", 0, KEY_READ, &sub), ERROR_SUCCESS);
  DWORD v = 0, size = 4;
  EXPECT_EQ(RegQueryValueExA(sub, "safetyquit", nullptr, nullptr, reinterpret_cast<BYTE*>(&v),
                             &size),
            ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);
  RegCloseKey(sub);
  RegCloseKey(product);
  // The store lives under XDG_CONFIG_HOME, in a folder named from maker and product.
  std::string file = sys::RegistryFile();
  EXPECT_EQ(file, testkit::ConfigDir() + "/Tessaly_Quillon+/registry.txt");
  EXPECT_TRUE(fs::exists(file));
  // A path in other letter case must lead to the folder as first spelled; on a case-sensitive file
  // system a second spelling would split the store in two.
  EXPECT_EQ(sys::RegistryFolder("software\\TESSALY\\quillon+\\Main"),
            testkit::ConfigDir() + "/Tessaly_Quillon+");
}

TEST(Registry, TypedValuesRoundTripAndMissingValuesAreReported) {
  HKEY k = Create(kMain);
  ASSERT_NE(k, nullptr);
  SetDword(k, "WndColor", 0x808080);
  int32_t rect[4] = {-10, 20, 650, 500};
  ASSERT_EQ(RegSetValueExA(k, "WindowRect", 0, REG_BINARY, reinterpret_cast<const BYTE*>(rect), 16),
            ERROR_SUCCESS);
  // The size counts the terminator: seven letters and a zero byte make 8.
  ASSERT_EQ(RegSetValueExA(k, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>("Quillon"), 8),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(k, "Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>("ab"), 2),
            ERROR_SUCCESS);  // no terminator: kept as exactly these bytes
  // A null data pointer is acceptable here because the size is zero.
  ASSERT_EQ(RegSetValueExA(k, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(k, "", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\1\0\0\0"), 4),
            ERROR_SUCCESS);
  RegCloseKey(k);

  // Read back through a new key handle (the store is read from disk).
  k = Open(kMain);
  ASSERT_NE(k, nullptr);
  struct Expect {
    const char* name;
    DWORD type;
    std::vector<uint8_t> bytes;
  } expects[] = {
      {"WndColor", REG_DWORD, {0x80, 0x80, 0x80, 0}},
      {"WindowRect", REG_BINARY, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(rect),
                                                      reinterpret_cast<uint8_t*>(rect) + 16)},
      {"Name", REG_SZ, systest::Bytes(std::string("Quillon", 8))},
      {"Raw", REG_SZ, systest::Bytes("ab")},
      {"Empty", REG_BINARY, {}},
      {"", REG_DWORD, {1, 0, 0, 0}},
  };
  // Each value is queried twice: a null buffer first yields type and size, then a real buffer
  // receives the data.
  for (const Expect& e : expects) {
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExA(k, e.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << e.name;
    EXPECT_EQ(type, e.type) << e.name;
    ASSERT_EQ(size, e.bytes.size()) << e.name;
    // The extra byte keeps data() non-null for the empty value; a null pointer would turn the
    // second call into another size query.
    std::vector<uint8_t> got(size + 1, 0xEE);
    ASSERT_EQ(RegQueryValueExA(k, e.name, nullptr, &type, got.data(), &size), ERROR_SUCCESS);
    got.resize(size);
    EXPECT_EQ(got, e.bytes) << e.name;
  }
  // A destination smaller than the value: nothing copied, the size needed reported.
  uint8_t small[8];
  std::memset(small, 0x55, sizeof small);
  DWORD size = sizeof small;
  // The buffer holds 8 bytes and the value needs 16, so size goes in as 8 and comes back as 16.
  EXPECT_EQ(RegQueryValueExA(k, "WindowRect", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(small[0], 0x55);
  size = 4;
  DWORD v = 7;
  EXPECT_EQ(RegQueryValueExA(k, "Missing", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(v, 7u);
  // Deleting a value, then a second time.
  EXPECT_EQ(RegDeleteValueA(k, "wndcolor"), ERROR_SUCCESS);
  // The delete above used another letter case, so this proves that it removed the same value.
  EXPECT_EQ(RegDeleteValueA(k, "WndColor"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
  EXPECT_FALSE(ReadDword(kMain, "WndColor", &v));
  // Overwriting keeps one value.
  k = Open(kMain);
  SetDword(k, "FullScreen", 1);
  // Names differing only in case are one value: this replaces the 1 with 0, which the read below
  // must see.
  SetDword(k, "FULLSCREEN", 0);
  RegCloseKey(k);
  ASSERT_TRUE(ReadDword(kMain, "FullScreen", &v));
  EXPECT_EQ(v, 0u);
}

TEST(Registry, NamesAndTextThatCouldBreakTheFormatAreEscaped) {
  HKEY k = Create("Software\\Tessaly\\Quillon+\\Main");
  ASSERT_NE(k, nullptr);
  // Several names hold characters with a meaning in the file, such as the equals sign, brackets,
  // percent, hash and newline. The bytes 0x95 0x5C are one CP932 character whose second byte
  // equals a backslash.
  const char* names[] = {"a=b", "[Main]", "line\nbreak", "100%", "#comment", "@", " lead",
                         "back\\slash", "\x95\x5C", "semi;colon"};
  DWORD i = 0;
  // Each name gets its own number, 1 to 10, so the read loop below, in the same order, notices two
  // names being mixed up.
  for (const char* n : names) SetDword(k, n, ++i);
  // The explicit length 33 covers the whole literal, and the terminator added next makes 34 stored
  // bytes. An unescaped %41 would come back as the letter A.
  std::string text = std::string("x\r\n[Evil]\nEvil=dword:00000001\n%41", 33);
  text.push_back('\0');
  ASSERT_EQ(RegSetValueExA(k, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                           static_cast<DWORD>(text.size())),
            ERROR_SUCCESS);
  RegCloseKey(k);

  // The file keeps one line per value and no key or value that was not written.
  std::string file = systest::ReadHost(sys::RegistryFile());
  size_t lines = 0;
  for (char c : file) lines += c == '\n';
  // With ten names this is 1 + 2 + 10 + 1 = 14 lines; a raw newline from a name or from the text
  // would raise the count.
  EXPECT_EQ(lines, 1u + 2u + std::size(names) + 1u);  // comment, two keys, the values
  EXPECT_EQ(file.find("[Evil]"), std::string::npos);
  EXPECT_EQ(Open("Software\\Tessaly\\Quillon+\\Evil"), nullptr);

  i = 0;
  for (const char* n : names) {
    DWORD v = 0;
    ASSERT_TRUE(ReadDword(kMain, n, &v)) << n;
    EXPECT_EQ(v, ++i) << n;
  }
  k = Open(kMain);
  char got[64] = {};
  DWORD size = sizeof got;
  ASSERT_EQ(RegQueryValueExA(k, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(got), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(got, size), text);
  RegCloseKey(k);

  // Escaping round trips every byte; the folder form keeps only a safe file-name alphabet.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string back;
  ASSERT_TRUE(sys::RegistryUnescape(sys::RegistryEscape(all, false), &back));
  EXPECT_EQ(back, all);
  for (const char* hostile : {"..", ".", "a/b", "../../x", ""}) {
    std::string f = sys::RegistryEscape(hostile, true);
    EXPECT_EQ(f.find('/'), std::string::npos) << hostile;
    // Searching backwards from position 0 can match only there, so this looks at the first
    // character alone.
    EXPECT_NE(f.rfind('.', 0), 0u) << hostile;  // never starts with a dot
  }
  std::string folder = sys::RegistryFolder("Software\\..\\..");
  // Only the leading dot of each part is escaped: \"..\" becomes \"%2E.\", and an underscore joins
  // maker and product.
  EXPECT_EQ(folder, testkit::ConfigDir() + "/%2E._%2E.");
  // A path that stops at the maker names no product, so it has no folder.
  EXPECT_EQ(sys::RegistryFolder("Software\\OnlyMaker"), "");
}

TEST(Registry, StoreIsWrittenAtomicallyAndDamageIsSkipped) {
  HKEY k = Create(kMain);
  ASSERT_NE(k, nullptr);
  SetDword(k, "MusicMode", 2);
  RegCloseKey(k);
  std::string folder = sys::RegistryFolder();
  std::string file = sys::RegistryFile();
  // No temporary file stays behind.
  int entries = 0;
  for (auto& e : fs::directory_iterator(folder)) {
    ++entries;
    EXPECT_EQ(e.path().filename(), "registry.txt");
  }
  EXPECT_EQ(entries, 1);

  // A store edited by hand with damaged lines: the good values are read, the rest ignored.
  std::string text =
      "# hand edited\r\n"
      "[Main]\r\n"
      "MusicMode=dword:00000001\r\n"
      "Broken=dword:12\r\n"
      "NoEquals\r\n"
      "Bad%Escape=dword:00000001\r\n"
      "Hex=hex(3):01,02,zz\r\n"
      "Good=hex(4):05,00,00,00\r\n"
      "[Unclosed\r\n"
      "Orphan=dword:00000001\r\n"
      "[Voice]\n"
      "male=dword:00000000";
  // Replaces the file behind the store's back while the test holds no open key; the next read must
  // give 1, not the 2 written earlier.
  ASSERT_TRUE(testkit::WriteHostFile(file, systest::Bytes(text)));
  DWORD v = 9;
  ASSERT_TRUE(ReadDword(kMain, "MusicMode", &v));
  EXPECT_EQ(v, 1u);
  // The number in hex(4) is the value type, 4 being REG_DWORD, and the bytes 05,00,00,00 are
  // little-endian 5.
  ASSERT_TRUE(ReadDword(kMain, "Good", &v));
  EXPECT_EQ(v, 5u);
  // The last line has no newline and must still be read.
  ASSERT_TRUE(ReadDword("Software\\Tessaly\\Quillon+\\Voice", "male", &v));
  EXPECT_EQ(v, 0u);
  for (const char* name : {"Broken", "NoEquals", "Hex", "Orphan"})
    EXPECT_FALSE(ReadDword(kMain, name, &v)) << name;

  // A store that cannot be used as a whole is not overwritten by a write.
  std::string huge(17u << 20, 'x');
  ASSERT_TRUE(testkit::WriteHostFile(file, systest::Bytes(huge)));
  k = nullptr;
  // The error differs from ERROR_FILE_NOT_FOUND, so an unusable store of 17 MiB is not mistaken
  // for a first run.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kMain, 0, KEY_ALL_ACCESS, &k), ERROR_BADDB);
  EXPECT_EQ(fs::file_size(file), huge.size());
}

TEST(Registry, BadHandlesAndKeysOutsideAProduct) {
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tessaly", 0, KEY_READ, &k),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Other\\A\\B", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &k, nullptr),
            ERROR_ACCESS_DENIED);
  HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234));
  DWORD size = 4, v;
  EXPECT_EQ(RegQueryValueExA(bogus, "x", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
  k = Create(kMain);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  // The handle was valid a moment ago, so closing has to retire it.
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
}

TEST(Registry, FailedWriteKeepsTheOldStore) {
  HKEY k = Create(kMain);
  ASSERT_NE(k, nullptr);
  SetDword(k, "SoundVolume", 40);
  // Read while the key is still open, so the value must reach the disk without waiting for
  // RegCloseKey.
  std::string before = systest::ReadHost(sys::RegistryFile());
  // A file-size limit just above the current store makes writing a larger one fail midway.
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process; when it is ignored, the write returns an error instead.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit drops, so it can be raised again. Eight spare bytes cannot hold the
  // 201-byte value.
  small.rlim_cur = before.size() + 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string longText(200, 'x');
  LONG r = RegSetValueExA(k, "Long", 0, REG_SZ, reinterpret_cast<const BYTE*>(longText.c_str()),
                          static_cast<DWORD>(longText.size() + 1));
  // The limit and handler are restored before any check, so no early return can leave them in
  // force for later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r, ERROR_WRITE_FAULT);
  EXPECT_EQ(systest::ReadHost(sys::RegistryFile()), before);
  int entries = 0;
  for (auto& e : fs::directory_iterator(sys::RegistryFolder())) entries += !e.path().empty();
  EXPECT_EQ(entries, 1);  // the temporary file is gone
  RegCloseKey(k);
  DWORD v = 0;
  ASSERT_TRUE(ReadDword(kMain, "SoundVolume", &v));
  EXPECT_EQ(v, 40u);
}

// A run killed while writing leaves its temporary store behind; the next run removes it, but
// never one that a live writer still holds or that was made a moment ago.
TEST(Registry, TemporaryStoresOfAKilledRunGoAtTheNextStart) {
  const std::string folder = testkit::ConfigDir() + "/Tessaly_Quillon+";
  fs::create_directories(folder);
  auto make = [&](const char* name, bool old) {
    const std::string path = folder + "/" + name;
    { std::ofstream(path) << "[Software\\Tessaly\\Quillon+\\Main]\n"; }
    // The stream is closed in its own block first, since a later flush would set the modification
    // time back to now.
    if (old) fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    return path;
  };
  // The other three files each differ from this one in a single respect: a held lock, a recent
  // time or an unrelated name.
  const std::string dead = make(".registry.k1lled", true);
  const std::string held = make(".registry.wr1tes", true);
  const std::string fresh = make(".registry.n0wnow", false);
  const std::string other = make("notes.txt", true);
  int writer = open(held.c_str(), O_RDONLY);
  ASSERT_GE(writer, 0);
  // A flock lock belongs to the open file description, so it conflicts with another open of the
  // file even within this process.
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  DWORD v;
  EXPECT_FALSE(ReadDword(kMain, "SoundVolume", &v));  // the first use of the store
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(other));
  close(writer);
}

// The virtual drive C:: case-insensitive lookup, CP932 names on disk, trail bytes, writes that
// replace a file spelled in another case, searches and the relative-name check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "sys_fixtures.h"

namespace fs = std::filesystem;
using systest::DosInGame;
using systest::Utf8ToSjis;

namespace {

// Checks the Win32-style file calls against a real host folder that the program sees under drive
// C:. Files are laid out and inspected on the host side through Game, and reached from the
// program's side through DosInGame, so a mapping rule can be seen from both ends. ReadThrough and
// WriteThrough bundle open, transfer and close for tests that care only about contents. The reason
// for a failure is in GetLastError, which has to be read before another call can change it.
std::string Game(const std::string& rel) { return testkit::GameDir() + "/" + rel; }

// Gives back at most 256 bytes, enough for the short texts used here. A failed open returns a
// marker that no test writes as contents, and the caller can still read the error of the open.
std::string ReadThrough(const std::string& dos) {
  HANDLE h = CreateFileA(dos.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buf[256];
  DWORD n = 0;
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_TRUE(CloseHandle(h));
  return std::string(buf, n);
}

// CREATE_ALWAYS empties a file that exists and creates one that does not. A short write counts as
// failure.
bool WriteThrough(const std::string& dos, const std::string& text) {
  HANDLE h = CreateFileA(dos.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) &&
            n == text.size();
  // CloseHandle stands first so that the handle is closed even when the write failed.
  return CloseHandle(h) && ok;
}

}  // namespace

TEST(Paths, FindsFilesWhateverTheAsciiCaseOfEachComponent) {
  fs::create_directories(Game("Script/Sub"));
  ASSERT_TRUE(testkit::WriteHostFile(Game("Script/Sub/Start.SCR"), systest::Bytes("start")));
  // The last spelling goes through a folder that does not exist: \"missing\\..\" has to cancel out
  // in the text of the path before the disk is consulted.
  const char* spellings[] = {"Script\\Sub\\Start.SCR", "script\\sub\\start.scr",
                             "SCRIPT/SUB/START.scr", "script\\.\\sub\\..\\Sub\\start.scr",
                             "missing\\..\\script\\SUB\\start.scr"};
  for (const char* s : spellings) EXPECT_EQ(ReadThrough(DosInGame(s)), "start") << s;
  EXPECT_EQ(ReadThrough(DosInGame("script\\sub\\stop.scr")), "<missing>");
  // The folders were found and only the last name was not, which is why this is not
  // ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Paths, ExactNameWinsOverAnotherCase) {
  // The two names can stand side by side only on a case-sensitive host file system.
  ASSERT_TRUE(testkit::WriteHostFile(Game("a.txt"), systest::Bytes("lower")));
  ASSERT_TRUE(testkit::WriteHostFile(Game("A.TXT"), systest::Bytes("upper")));
  EXPECT_EQ(ReadThrough(DosInGame("A.TXT")), "upper");
  EXPECT_EQ(ReadThrough(DosInGame("a.txt")), "lower");
  // Neither file matches exactly; 'A' (0x41) sorts before 'a' (0x61), so A.TXT is chosen.
  EXPECT_EQ(ReadThrough(DosInGame("A.txt")), "upper");  // the first in byte order
}

TEST(Paths, WriteReplacesTheFileSpelledInAnotherCase) {
  fs::create_directories(Game("Save"));
  ASSERT_TRUE(testkit::WriteHostFile(Game("Save/Save01.DAT"), systest::Bytes("old")));
  ASSERT_TRUE(WriteThrough(DosInGame("save\\SAVE01.dat"), "new"));
  EXPECT_EQ(systest::ReadHost(Game("Save/Save01.DAT")), "new");
  // A lookup that missed the old spelling would leave Save01.DAT and SAVE01.dat next to each
  // other, and the count would be 2.
  int files = 0;
  for (auto& e : fs::directory_iterator(Game("Save"))) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  // A new name is created as written.
  ASSERT_TRUE(WriteThrough(DosInGame("save\\Save02.dat"), "two"));
  EXPECT_EQ(systest::ReadHost(Game("Save/Save02.dat")), "two");
}

TEST(Paths, Cp932NamesMapToUtf8OnDiskAndTrailBackslashDoesNotSplit) {
  // U+8868 is 0x95 0x5C and U+30BD is 0x83 0x5C in CP932: both end in the backslash byte.
  std::string folderUtf8 = "\xE8\xA1\xA8";           // the first
  std::string fileUtf8 = "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.txt";  // the second, then two more
  fs::create_directories(Game(folderUtf8));
  ASSERT_TRUE(testkit::WriteHostFile(Game(folderUtf8 + "/" + fileUtf8), systest::Bytes("sjis")));
  std::string folder = Utf8ToSjis(folderUtf8), file = Utf8ToSjis(fileUtf8);
  ASSERT_EQ(folder, "\x95\x5C");
  ASSERT_EQ(file.substr(0, 2), "\x83\x5C");
  EXPECT_EQ(ReadThrough(DosInGame(folder + "\\" + file)), "sjis");

  std::string drive;
  bool rooted = false;
  std::vector<std::string> comps;
  sys::SplitDosPath(("C:\\" + folder + "\\" + file).c_str(), &drive, &rooted, &comps);
  EXPECT_EQ(drive, "C:");
  EXPECT_TRUE(rooted);
  // A split at every 0x5C byte would cut both names after their first byte; the splitter has to
  // step over two-byte characters whole.
  EXPECT_EQ(comps, (std::vector<std::string>{folder, file}));

  // The host path and the program's view of it convert both ways.
  std::string host, back;
  ASSERT_TRUE(sys::FindHostPath(DosInGame(folder + "\\" + file).c_str(), &host));
  EXPECT_EQ(host, Game(folderUtf8 + "/" + fileUtf8));
  ASSERT_TRUE(sys::DosPathFromHost(host, &back));
  // The way back yields backslashes and CP932 bytes, so the round trip restores the very string it
  // began with.
  EXPECT_EQ(back, DosInGame(folder + "\\" + file));

  // Searches report the CP932 name as it is on disk.
  WIN32_FIND_DATAA fd;
  // The pattern is matched without regard to case as well: *.TXT finds a name ending in .txt.
  HANDLE f = FindFirstFileA(DosInGame(folder + "\\*.TXT").c_str(), &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(fd.cFileName, file.c_str());
  // The four bytes of \"sjis\".
  EXPECT_EQ(fd.nFileSizeLow, 4u);
  EXPECT_FALSE(FindNextFileA(f, &fd));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(f));
}

// Covers both directions: a program name that cannot be decoded fails with an error, while a host
// name that cannot be encoded is silently left out of the search.
TEST(Paths, NamesWithoutACp932FormAreRefused) {
  // A lead byte followed by a byte that is no trail byte.
  EXPECT_EQ(ReadThrough(DosInGame("\x81\x20x.txt")), "<missing>");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  // A host name that has no CP932 form is not reported by searches.
  ASSERT_TRUE(testkit::WriteHostFile(Game("\xF0\x9F\x98\x80.txt"), systest::Bytes("x")));
  ASSERT_TRUE(testkit::WriteHostFile(Game("plain.txt"), systest::Bytes("x")));
  WIN32_FIND_DATAA fd;
  HANDLE f = FindFirstFileA(DosInGame("*.txt").c_str(), &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(fd.cFileName, "plain.txt");
  // Skipping the other file must not end up as a second, empty result.
  EXPECT_FALSE(FindNextFileA(f, &fd));
  FindClose(f);
}

TEST(Paths, SearchesAndAttributes) {
  fs::create_directories(Game("Bmp"));
  ASSERT_TRUE(testkit::WriteHostFile(Game("Bmp/b.bmp"), systest::Bytes("b")));
  ASSERT_TRUE(testkit::WriteHostFile(Game("Bmp/A.BMP"), systest::Bytes("aa")));
  ASSERT_TRUE(testkit::WriteHostFile(Game("Bmp/c.txt"), systest::Bytes("c")));
  WIN32_FIND_DATAA fd;
  std::vector<std::string> seen;
  HANDLE f = FindFirstFileA(DosInGame("bmp\\*.bmp").c_str(), &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  do seen.push_back(fd.cFileName);
  while (FindNextFileA(f, &fd));
  FindClose(f);
  // Results come sorted by byte value, 'A' (0x41) before 'b' (0x62), not in the order the files
  // were written. c.txt is filtered out by the pattern.
  EXPECT_EQ(seen, (std::vector<std::string>{"A.BMP", "b.bmp"}));

  // A folder is found with its attribute; a trailing backslash is never searched.
  f = FindFirstFileA(DosInGame("BMP").c_str(), &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  FindClose(f);
  EXPECT_EQ(FindFirstFileA(DosInGame("bmp\\").c_str(), &fd), INVALID_HANDLE_VALUE);
  // The question mark stands for one character, so A.BMP and b.bmp both fit and the first in order
  // is returned.
  f = FindFirstFileA(DosInGame("bmp\\?.bmp").c_str(), &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(fd.cFileName, "A.BMP");
  FindClose(f);
  EXPECT_EQ(GetFileAttributesA(DosInGame("bmp\\c.TXT").c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA(DosInGame("bmp\\none").c_str()), INVALID_FILE_ATTRIBUTES);
  // Closing a handle of the wrong kind or twice is refused, not a crash.
  f = FindFirstFileA(DosInGame("bmp\\b.bmp").c_str(), &fd);
  // The refusal has to leave the search open, because FindClose on the next line must still
  // succeed.
  EXPECT_FALSE(CloseHandle(f));
  EXPECT_TRUE(FindClose(f));
  EXPECT_FALSE(FindClose(f));
}

TEST(Paths, OtherDrivesAndRelativePaths) {
  WIN32_FIND_DATAA fd;
  EXPECT_EQ(FindFirstFileA("D:\\music\\bgm01a.wav", &fd), INVALID_HANDLE_VALUE);
  // No folder stands behind D:, so the path fails as a whole rather than just its last name.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Relative names start at the current directory (the program folder in tests).
  ASSERT_TRUE(testkit::WriteHostFile(Game("Rel.txt"), systest::Bytes("rel")));
  EXPECT_EQ(ReadThrough("rel.TXT"), "rel");
  char cwd[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
  ASSERT_GT(n, 0u);
  // The current directory is reported without a trailing backslash, while DosInGame(\"\") ends in
  // one.
  EXPECT_EQ(std::string(cwd) + "\\", DosInGame(""));
  // On success the result is the length without the terminator; for a short buffer it is the size
  // to allocate, terminator included, hence n + 1.
  EXPECT_EQ(GetCurrentDirectoryA(3, cwd), n + 1);  // too small: the size needed
  // ".." never climbs above the root.
  std::string host;
  ASSERT_TRUE(sys::HostPathFromDos("C:\\..\\..\\tmp", &host));
  // The root of C: is the root of the host file system.
  EXPECT_EQ(host, "/tmp");
}

TEST(Paths, ModuleFileNameIsInTheProgramFolder) {
  char name[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, name, sizeof name);
  ASSERT_GT(n, 0u);
  std::string s(name, n);
  std::string folder = sys::ProgramFolderDos();
  // Drops the trailing backslash of DosInGame(\"\"), as the program folder is given without one.
  EXPECT_EQ(folder, DosInGame("").substr(0, DosInGame("").size() - 1));
  ASSERT_GT(s.size(), folder.size() + 1);
  EXPECT_EQ(s.substr(0, folder.size() + 1), folder + "\\");
  // Something follows the folder and holds no further backslash, so the module lies directly in
  // the folder.
  EXPECT_EQ(s.find('\\', folder.size() + 1), std::string::npos);
  // A short buffer gets a cut, terminated name.
  char small[8];
  // A cut name returns the full buffer size, 8, though only 7 characters and the terminator fit.
  // That return value and the error are how a caller notices the cut.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
  EXPECT_EQ(std::strlen(small), sizeof small - 1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Paths, NormalizeRelativeNameKeepsNamesInsideTheirFolder) {
  // Names are resolved as text, without a disk lookup. Slashes and doubled separators become one
  // backslash, and \"..\" removes the component before it. In \"a\\..\\..\\c\" the first \"..\"
  // uses up \"a\" and the second would leave the folder, so the name is refused, as are rooted
  // names and names with a drive.
  struct Case {
    const char* name;
    bool ok;
    const char* result;
  } cases[] = {
      {"start.scr", true, "start.scr"},
      {"a\\.\\b\\..\\c.txt", true, "a\\c.txt"},
      {"a/b\\\\c", true, "a\\b\\c"},
      {"a\\..\\..\\c", false, nullptr},
      {"..\\x", false, nullptr},
      {"\\x", false, nullptr},
      {"/x", false, nullptr},
      {"C:\\x", false, nullptr},
      {"c:x", false, nullptr},
      {"\x95\x5C..\\x", true, "\x95\x5C..\\x"},  // a trail 0x5C followed by dots is a name
      {"", true, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(sys::NormalizeRelativeName(c.name, &out), c.ok) << c.name;
    // A refused name has no expected result, and comparing with the null pointer would not be
    // valid.
    if (c.ok) {
      EXPECT_EQ(out, c.result) << c.name;
    }
  }
}

TEST(Paths, MoveDeleteAndDirectories) {
  ASSERT_TRUE(CreateDirectoryA(DosInGame("Save").c_str(), nullptr));
  // The existing folder is spelled Save, so creation has to compare names without case too.
  EXPECT_FALSE(CreateDirectoryA(DosInGame("SAVE").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(WriteThrough(DosInGame("save\\tmp.dat"), "data"));
  ASSERT_TRUE(WriteThrough(DosInGame("save\\Target.DAT"), "old"));
  // Without the replace flag an existing target stops the move, and tmp.dat has to survive for the
  // second try.
  EXPECT_FALSE(MoveFileExA(DosInGame("save\\tmp.dat").c_str(),
                           DosInGame("save\\target.dat").c_str(), 0));
  ASSERT_TRUE(MoveFileExA(DosInGame("save\\tmp.dat").c_str(),
                          DosInGame("save\\target.dat").c_str(), MOVEFILE_REPLACE_EXISTING));
  // The replaced file keeps the spelling it had on disk, Target.DAT, not the one given to the
  // move; the checks below rule out a second file.
  EXPECT_EQ(systest::ReadHost(Game("Save/Target.DAT")), "data");
  EXPECT_FALSE(fs::exists(Game("Save/tmp.dat")));
  EXPECT_FALSE(fs::exists(Game("Save/target.dat")));
  EXPECT_FALSE(DeleteFileA(DosInGame("save").c_str()));  // a folder
  ASSERT_TRUE(DeleteFileA(DosInGame("SAVE\\TARGET.DAT").c_str()));
  EXPECT_FALSE(DeleteFileA(DosInGame("save\\target.dat").c_str()));
  // Removing a folder works only when it is empty, so this also shows that nothing was left behind
  // in it.
  EXPECT_TRUE(RemoveDirectoryA(DosInGame("save").c_str()));
}

TEST(Paths, FilePointerSizeAndDispositions) {
  std::string name = DosInGame("f.bin");
  HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(GetFileSize(h, nullptr), 10u);
  // Ten bytes less 4 gives position 6, leaving \"6789\" to read.
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
  char buf[8] = {};
  // Asks for 8 bytes with 4 left: a short read at the end is a success, and n tells how much
  // arrived.
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "6789");
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_BEGIN), 3u);
  // Cuts the file at the current pointer, which the line above put at 3.
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 3u);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // CREATE_NEW insists on a new file, and name is still on disk from the first part.
  EXPECT_EQ(CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // With OPEN_ALWAYS this code does not mean failure: the handle is valid, and the code only tells
  // that the file was there already.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Still 3 bytes, so opening this way did not empty the file.
  EXPECT_EQ(GetFileSize(h, nullptr), 3u);
  CloseHandle(h);
  // A folder does not open as a file.
  fs::create_directories(Game("dir"));
  EXPECT_EQ(CreateFileA(DosInGame("DIR").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                        nullptr),
            INVALID_HANDLE_VALUE);
}

TEST(Paths, ProgramFolderFollowsQuillonGameDirElseTheExecutable) {
  std::string game = testkit::GameDir();
  // The reported folder is canonical, with links and dots resolved, so the expected value is put
  // through the same step.
  EXPECT_EQ(sys::ProgramFolderHost(), fs::canonical(game).string());
  // A relative setting is taken from the working directory (the program folder here).
  fs::create_directories(Game("sub/inner"));
  // The \"./\" and the closing slash must both be gone from the result.
  setenv("QUILLON_GAME_DIR", "sub/./inner/", 1);
  EXPECT_EQ(sys::ProgramFolderHost(), fs::canonical(Game("sub/inner")).string());
  // Unset: the folder of the running executable.
  unsetenv("QUILLON_GAME_DIR");
  std::string exeFolder = fs::canonical("/proc/self/exe").parent_path().string();
  EXPECT_EQ(sys::ProgramFolderHost(), exeFolder);
  std::string dos;
  ASSERT_TRUE(sys::DosPathFromHost(exeFolder, &dos));
  EXPECT_EQ(sys::ProgramFolderDos(), dos);
  // The environment belongs to the whole process, so the setting is put back for whatever runs
  // next.
  setenv("QUILLON_GAME_DIR", game.c_str(), 1);
}

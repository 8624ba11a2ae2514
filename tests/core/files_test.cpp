// Data-file paths, LoadFile from disk and archives, hostile archives and atomic whole-file
// writes, each in the test's own program folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "core/log.h"
#include "platform/sys/files.h"
#include "platform/sys/heap.h"
#include "testkit/archive.h"
#include "testkit/szdd.h"
#include "testkit/testdir.h"

namespace {

namespace fs = std::filesystem;
using testkit::ArchiveFile;

// Each test lays out files on the host side with HostGame and WriteHost, then reaches them as the
// program does, through DOS paths from Dos or ResolvePath, and compares the bytes that Load copies
// out. The code under test keeps state between calls, such as the data root and the archive
// directories it has read, so the Files fixture resets it before and after each test. Loops that
// replace an archive call ResetFileState again in every round. Where a check needs the log lines
// of one step alone, RestartLog comes before that step.
std::string HostGame(const std::string& rel) { return testkit::GameDir() + "/" + rel; }

// The assertion ends only this helper, not the calling test. A failed write is reported with its
// path, and the test then runs on into its own checks.
void WriteHost(const std::string& hostPath, const std::string& bytes) {
  ASSERT_TRUE(testkit::WriteArchiveFile(hostPath, bytes)) << hostPath;
}

// Binary mode keeps CR LF pairs as they are on disk. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string ReadHost(const std::string& hostPath) {
  std::ifstream f(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string LogText() { return ReadHost(HostGame("qlon.log")); }

// Zero bytes at the end of an archive's directory; the data and its offsets move behind them.
void Pad(testkit::ArchiveLayout* l, uint32_t bytes) {
  l->directoryLength += bytes;
  l->data = std::string(bytes, '\0') + l->data;
  // Without this shift an entry would read its bytes too early: after Pad(l, 40) the data starts
  // 40 bytes later, so each offset has to grow by 40 as well.
  for (testkit::ArchiveEntryLayout& e : l->entries) e.offset += bytes;
}

// Gives each test a fresh file state and the program folder as a DOS path. The reset in TearDown
// keeps a data root or an archive directory from one test out of the next.
class Files : public testing::Test {
 protected:
  void SetUp() override {
    ResetFileState();
    exe = sys::ProgramFolderDos();
  }
  void TearDown() override { ResetFileState(); }
  // The program's view of a path below the program folder.
  std::string Dos(const std::string& rel) { return exe + "\\" + rel; }
  // Loads a path and returns its bytes ("<null>" when LoadFile fails).
  std::string Load(const std::string& path, int32_t limit = 0) {
    // The odd starting value exposes a LoadFile that succeeds without setting the size, since the
    // string below would then take a wildly wrong length.
    DWORD size = 0xDEADBEEF;
    BYTE* block = LoadFile(path.c_str(), &size, limit);
    if (!block) return "<null>";
    std::string s(reinterpret_cast<char*>(block), size);
    // A block from LoadFile belongs to the caller and is released with LocalFree, so the bytes are
    // copied into the string first.
    LocalFree(block);
    return s;
  }
  std::string exe;
};

// Results of ResolvePath live in a ring of 32 buffers shared by all kinds of path. A pointer stays
// good for 31 more calls on the same thread, and the 32nd overwrites it, so code that keeps a path
// longer must copy it.
TEST_F(Files, TheThirtyThirdResultReusesTheFirstBuffer) {
  const char* first = ResolvePath(PATH_SCRIPT, "first");
  // The text is copied now because the pointer's contents are due to change; the later comparison
  // is between this copy and what the buffer still holds.
  std::string firstText = first;
  // The set keeps distinct addresses, so a size of 32 means that no buffer was handed out twice in
  // the first 32 calls.
  std::set<const char*> buffers{first};
  for (int i = 1; i < 32; ++i) buffers.insert(ResolvePath(PATH_DATA, "x"));
  EXPECT_EQ(buffers.size(), 32u);
  EXPECT_EQ(first, firstText);  // still valid after 31 further calls
  const char* thirtyThird = ResolvePath(PATH_BMP, "later");
  EXPECT_EQ(thirtyThird, first);
  EXPECT_EQ(std::string(first), Dos("bmp\\later.bmp"));
}

// The music streamer resolves and loads while the main thread does: neither overwrites the
// other's results, and the archive directory is read once for both.
TEST_F(Files, TwoThreadsResolveAndLoadIndependently) {
  std::vector<ArchiveFile> files;
  for (int i = 0; i < 50; ++i) files.push_back({"sound\\s" + std::to_string(i) + ".wav", "wave" + std::to_string(i)});
  WriteHost(HostGame("game00.dat"), testkit::ArchiveBytes(files));
  // This pointer is held, uncopied, while the workers run. Each of them makes 20 rounds of 25
  // lookups, 500 calls, which would go round a shared ring of 32 many times over.
  const char* mine = ResolvePath(PATH_SCRIPT, "main");
  std::string expected = Dos("script\\main.scr");

  // One worker takes the even numbers and the other the odd ones, so a result that leaks across
  // threads names a different file and shows up as wrong bytes. Mismatches are counted in an int
  // owned by one thread and read only after the join.
  auto worker = [&](int first, int* failures) {
    for (int round = 0; round < 20; ++round)
      for (int i = first; i < 50; i += 2) {
        std::string got = Load(ResolvePath(PATH_SOUND, ("s" + std::to_string(i)).c_str()));
        if (got != "wave" + std::to_string(i)) ++*failures;
      }
  };
  int failA = 0, failB = 0;
  std::thread a(worker, 0, &failA), b(worker, 1, &failB);
  a.join();
  b.join();
  EXPECT_EQ(failA, 0);
  EXPECT_EQ(failB, 0);
  EXPECT_EQ(std::string(mine), expected);  // no other thread's call reused this buffer
}

// For a flagged kind the program folder is tried first and the data root is the answer when the
// file is not there, even if the root lacks it too. Other kinds resolve to the program folder
// whether the file exists or not, so a path by itself does not prove that there is a file.
TEST_F(Files, KindsFallBackToTheDataRootOnlyWhereFlagged) {
  std::string altHost = testkit::TestDir() + "/alt";
  fs::create_directories(altHost);
  std::string altDos;
  ASSERT_TRUE(sys::DosPathFromHost(altHost, &altDos));
  SetDataRoot(altDos.c_str());  // the backslash is added

  struct Case {
    int kind;
    const char* name;  // null: the number 3
    const char* rel;
    bool flagged;
  } cases[] = {
      {PATH_ROOT, "qlon.txt", "qlon.txt", true},        {PATH_ARCHIVE, nullptr, "game03.dat", true},
      {PATH_DATA, "player.dat", "data\\player.dat", false}, {PATH_SPRITE, "a.spk", "sprite\\a.spk", false},
      {PATH_BMP, "bg", "bmp\\bg.bmp", false},             {PATH_SCRIPT, "start", "script\\start.scr", false},
      {PATH_MUSIC, nullptr, "music\\bgm03a.wav", true},    {PATH_SOUND, "se001", "sound\\se001.wav", false},
      {PATH_MOVIE, "op", "movie\\op.avi", true},           {PATH_SAVE, nullptr, "save\\save03.dat", true},
      {PATH_ANTIALIAS, "bg", "bmp\\bg.ant", false},       {PATH_VOICE, "v1", "voice\\v1.mp3", false},
      {PATH_MAP, "m1", "map\\m1.map", false},              {PATH_TEXTURE, "t.bmp", "texture\\t.bmp", false},
      {PATH_MODEL, "mod", "model\\mod", false},            {PATH_VOICE2, "v2", "voice\\v2.mp3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    // A null name picks the overload that takes a number, which is written with two digits: 3
    // gives game03.dat, bgm03a.wav and save03.dat.
    auto resolve = [&] { return std::string(c.name ? ResolvePath(c.kind, c.name) : ResolvePath(c.kind, 3)); };
    EXPECT_EQ(resolve(), c.flagged ? altDos + "\\" + c.rel : Dos(c.rel));  // missing everywhere
    std::string host = HostGame(c.rel);
    // The table holds DOS paths, while the host file has to be created with forward slashes.
    for (char& ch : host)
      if (ch == '\\') ch = '/';
    WriteHost(host, "x");
    EXPECT_EQ(resolve(), Dos(c.rel));  // present in the program folder
  }

  // Clearing the root leaves a missing file of a flagged kind with nowhere to go, while a kind
  // without the flag still gets its program-folder path.
  SetDataRoot("");
  EXPECT_EQ(std::string(ResolvePath(PATH_MOVIE, "missing")), "");
  EXPECT_EQ(std::string(ResolvePath(PATH_SPRITE, "missing")), Dos("sprite\\missing"));
  // A result ending in a backslash is never searched for, so never redirected.
  EXPECT_EQ(std::string(ResolvePath(PATH_ROOT, "")), exe + "\\");
}

// QUILLON_DATA_DIR names the data root: the big data lies there (read-only, say) and the game
// folder holds only what the game writes; the log stays in the game folder.
TEST_F(Files, TheDataRootIsASettingOfTheEnvironment) {
  const std::string dataHost = testkit::TestDir() + "/data copy";
  fs::create_directories(dataHost);
  ASSERT_EQ(setenv("QUILLON_DATA_DIR", dataHost.c_str(), 1), 0);
  // The fixture's reset ran before the variable was set, so the state is reset again for the new
  // setting to take hold.
  ResetFileState();
  std::string dataDos;
  ASSERT_TRUE(sys::DosPathFromHost(dataHost, &dataDos));
  struct Case {
    int kind;
    const char* name;  // null: the number 4
    const char* hostRel;
  } flagged[] = {
      {PATH_ROOT, "readme.txt", "readme.txt"},  {PATH_ARCHIVE, nullptr, "game04.dat"},
      {PATH_MUSIC, nullptr, "music/bgm04a.wav"}, {PATH_MOVIE, "op", "movie/op.avi"},
      {PATH_SAVE, nullptr, "save/save04.dat"},
  };
  for (const Case& c : flagged) {
    SCOPED_TRACE(c.hostRel);
    WriteHost(dataHost + "/" + c.hostRel, std::string("data ") + c.hostRel);
    // Keeping the result in a string copies it out of the ring, so the later lookups in this loop
    // cannot change it.
    std::string path = c.name ? ResolvePath(c.kind, c.name) : ResolvePath(c.kind, 4);
    // Searching backwards from position 0 can match only at the start, so this tests that the path
    // begins with the data root.
    EXPECT_EQ(path.rfind(dataDos + "\\", 0), 0u) << path;
    EXPECT_EQ(Load(path), std::string("data ") + c.hostRel);
    WriteHost(HostGame(c.hostRel), "game copy");  // the game folder's own file comes first
    path = c.name ? ResolvePath(c.kind, c.name) : ResolvePath(c.kind, 4);
    EXPECT_EQ(Load(path), "game copy");
  }
  // Kinds without the fall-back never leave the game folder.
  WriteHost(dataHost + "/data/player.dat", "x");
  // The file exists only below the data root at this point, yet the result still names the game
  // folder.
  EXPECT_EQ(std::string(ResolvePath(PATH_DATA, "player.dat")), Dos("data\\player.dat"));

  // Makes the next WriteLog start the file afresh, so the exact comparison below sees one line and
  // nothing logged earlier.
  RestartLog();
  WriteLog("a line");
  EXPECT_EQ(LogText(), "a line\r\n");
  EXPECT_FALSE(fs::exists(dataHost + "/qlon.log"));
  unsetenv("QUILLON_DATA_DIR");
}

// A path with a drive passes through unchanged and a relative one gets the program folder in
// front. The result is written to the caller's buffer of MAX_PATH bytes, and one that does not fit
// becomes an empty string, not a shortened path.
TEST_F(Files, MakeExePathKeepsDrivesAndRefusesOverlongResults) {
  char out[MAX_PATH];
  EXPECT_STREQ(MakeExePath(out, "D:\\music\\x.wav"), "D:\\music\\x.wav");
  EXPECT_EQ(std::string(MakeExePath(out, "data\\a.txt")), Dos("data\\a.txt"));
  std::string longName(MAX_PATH, 'n');
  EXPECT_STREQ(MakeExePath(out, longName.c_str()), "");
}

// A refusal is an empty string, never null. What counts is where the name ends up, not whether it
// contains dots: a\..\b goes down one level and back up, so it stays inside, while a\..\..\x
// climbs one level above its folder and is refused. Rooted names and names with a drive are
// refused in either slash style.
TEST_F(Files, NamesThatLeaveTheirFolderAndOverlongPathsGiveEmpty) {
  struct Case {
    const char* name;
    bool refused;
  } cases[] = {
      {"C:\\etc\\passwd", true}, {"\\etc\\passwd", true}, {"..\\bmp\\x", true}, {"a\\..\\..\\x", true},
      {"/etc/passwd", true},     {"D:x", true},           {"a\\..\\b", false},  {"sub\\name", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* r = ResolvePath(PATH_SPRITE, c.name);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0] == 0, c.refused);
  }
  EXPECT_NE(LogText().find("Refused data file name: ..\\bmp\\x\r\n"), std::string::npos);

  std::string longName(300, 'n');
  EXPECT_EQ(std::string(ResolvePath(PATH_DATA, longName.c_str())), "");
  // MAX_PATH is 260 with the terminator, so 259 characters is the longest path that fits. The name
  // fills what the folder prefix leaves over, and one more character tips the result to empty.
  std::string fits(259 - Dos("data\\").size(), 'f');
  EXPECT_EQ(std::string(ResolvePath(PATH_DATA, fits.c_str())), Dos("data\\") + fits);
  std::string oneMore = fits + "f";
  EXPECT_EQ(std::string(ResolvePath(PATH_DATA, oneMore.c_str())), "");
}

TEST_F(Files, LoadFileLimitsAndZeroFills) {
  std::string thirty = "0123456789abcdefghijklmnopqrst";
  WriteHost(HostGame("data/thirty.bin"), thirty);
  std::string path = ResolvePath(PATH_DATA, "thirty.bin");

  DWORD size = 0;
  // A limit above the file's length sets the size of the block: 30 bytes are read, the block has
  // 58, and the last 28 are zero. The reported size stays at the bytes read, so callers must not
  // take it for the block's size.
  BYTE* block = LoadFile(path.c_str(), &size, 58);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 30u);
  EXPECT_EQ(LocalSize(block), 58u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 30), thirty);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 30, 28), std::string(28, '\0'));
  LocalFree(block);

  EXPECT_EQ(Load(path), thirty);
  EXPECT_EQ(Load(path, 10), thirty.substr(0, 10));
  // Zero and negative limits both mean the whole file.
  EXPECT_EQ(Load(path, -5), thirty);
  BYTE* noSize = LoadFile(path.c_str(), nullptr, 0);  // the size out is optional
  EXPECT_NE(noSize, nullptr);
  LocalFree(noSize);
  EXPECT_EQ(Load(Dos("data\\absent.bin")), "<null>");

  WriteHost(HostGame("data/empty.bin"), "");
  // An empty file still yields a block, with size 0. Load returns an empty string here and
  // "<null>" for a failure, which keeps the two apart.
  EXPECT_EQ(Load(Dos("data\\empty.bin")), "");
}

TEST_F(Files, MissingFilesComeFromTheFirstArchiveThatHoldsThem) {
  WriteHost(HostGame("game00.dat"), testkit::ArchiveBytes({{"script\\start.scr", "from00"},
                                                          {"data\\only00.txt", "zero"}}));
  WriteHost(HostGame("game01.dat"), testkit::ArchiveBytes({{"SCRIPT\\Start.scr", "from01"},
                                                          {"data\\only01.txt", "one"}}));
  // Both archives hold this name, differing only in case, and the lower-numbered archive wins.
  EXPECT_EQ(Load(Dos("script\\start.scr")), "from00");
  EXPECT_EQ(Load(Dos("Data\\ONLY01.txt")), "one");  // names compare without regard to case
  DWORD size = 0;
  // The limit works on an archive entry as on a disk file: 4 bytes are reported in a block of 8
  // with a zeroed tail.
  BYTE* block = LoadFile(Dos("data\\only00.txt").c_str(), &size, 8);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 4u);
  // The length is given explicitly because the literal contains zero bytes and would otherwise end
  // at the first one.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), LocalSize(block)), std::string("zero\0\0\0\0", 8));
  LocalFree(block);
  EXPECT_TRUE(FileExists(Dos("data\\only01.txt").c_str()));
  EXPECT_FALSE(FileExists(Dos("data\\nowhere.txt").c_str()));

  // The disk wins over the archives; a folder of that name sends the lookup to them.
  WriteHost(HostGame("script/start.scr"), "disk");
  EXPECT_EQ(Load(Dos("script\\start.scr")), "disk");
  fs::create_directories(HostGame("data/only00.txt"));
  EXPECT_EQ(Load(Dos("data\\only00.txt")), "zero");

  // A path outside the program folder is never looked up in the archives.
  EXPECT_EQ(Load("D:\\data\\only00.txt"), "<null>");
  std::string outside = testkit::TestDir() + "/data";
  std::string outsideDos;
  fs::create_directories(outside);
  ASSERT_TRUE(sys::DosPathFromHost(outside, &outsideDos));
  // The tail of this path equals an entry name in game00.dat, so only the comparison with the
  // program folder keeps the lookup from matching it.
  EXPECT_EQ(Load(outsideDos + "\\only00.txt"), "<null>");
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Callers see the expanded bytes without asking for them. The limit counts expanded bytes too, so
// 100 gives the first 100 characters of the text.
TEST_F(Files, CompressedFilesAndArchivesReadAsTheirExpandedBytes) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i % 7) + " of a repeating text\r\n";
  fs::create_directories(HostGame("data"));
  ASSERT_TRUE(testkit::WriteSzddFile(HostGame("data/packed.txt"), Bytes(text)));
  EXPECT_EQ(Load(Dos("data\\packed.txt")), text);
  EXPECT_EQ(Load(Dos("data\\packed.txt"), 100), text.substr(0, 100));

  std::string archive = testkit::ArchiveBytes({{"data\\first.txt", "1st"}, {"data\\long.txt", text}});
  // The whole archive is compressed, so its directory offsets refer to positions in the expanded
  // bytes.
  ASSERT_TRUE(testkit::WriteSzddFile(HostGame("game00.dat"), Bytes(archive)));
  EXPECT_EQ(Load(Dos("data\\long.txt")), text);
  // This entry lies before the one just read, so the read has to go back in the compressed stream.
  EXPECT_EQ(Load(Dos("data\\first.txt")), "1st");

  // A damaged compressed file fails cleanly.
  testkit::SzddOptions cut;
  cut.truncateTo = 40;
  ASSERT_TRUE(testkit::WriteSzddFile(HostGame("data/cut.txt"), Bytes(text), cut));
  EXPECT_EQ(Load(Dos("data\\cut.txt")), "<null>");
  testkit::SzddOptions lying;
  // The header claims 1 GiB for a text of a few kilobytes. The load has to fail when the data runs
  // out, not hand back a mostly unfilled block.
  lying.statedSize = 1 << 30;
  ASSERT_TRUE(testkit::WriteSzddFile(HostGame("data/lying.txt"), Bytes(text), lying));
  EXPECT_EQ(Load(Dos("data\\lying.txt")), "<null>");
}

TEST_F(Files, ArchivesAreLookedForAgainWhileNoneExists) {
  // This miss must not be remembered as "no archives", or the file written next would stay
  // invisible until a reset.
  EXPECT_EQ(Load(Dos("data\\later.txt")), "<null>");
  WriteHost(HostGame("game00.dat"), testkit::ArchiveBytes({{"data\\later.txt", "arrived"}}));
  EXPECT_EQ(Load(Dos("data\\later.txt")), "arrived");
}

// The archive's location and the path it serves are separate matters: the archive is found through
// the data root, while its entries stand for files below the program folder.
TEST_F(Files, ArchivesBelowTheDataRootServeTheProgramFolder) {
  std::string altHost = testkit::TestDir() + "/alt";
  std::string altDos;
  fs::create_directories(altHost);
  ASSERT_TRUE(sys::DosPathFromHost(altHost, &altDos));
  SetDataRoot(altDos.c_str());
  WriteHost(altHost + "/game00.dat", testkit::ArchiveBytes({{"bmp\\bg.bmp", "picture"}}));
  EXPECT_EQ(Load(Dos("bmp\\bg.bmp")), "picture");
}

// Each damage makes its archive skipped with a log line; the sound archive after it still serves.
TEST_F(Files, DamagedArchivesAreSkippedAndLogged) {
  using Layout = testkit::ArchiveLayout;
  const std::vector<ArchiveFile> files = {{"data\\a.txt", "AAAA"}, {"data\\b.txt", "BBBBBB"}};
  struct Case {
    const char* name;
    void (*damage)(Layout*);
    // Holds the wanted length plus one, so that 0 can mean no cut while an empty file can still be
    // asked for: 30 leaves 29 bytes, 3 leaves 2 and 1 leaves none.
    size_t cutTo;  // 0: whole
  } cases[] = {
      {"directory larger than the file", [](Layout* l) { l->directoryLength = 0x7FFFFFF0; }, 0},
      {"directory cut off", [](Layout*) {}, 30},
      {"no directory word", [](Layout*) {}, 3},
      {"empty file", [](Layout*) {}, 1},
      {"entry length past the directory", [](Layout* l) { l->entries[1].length = 200; }, 0},
      {"entry length below its header", [](Layout* l) { l->entries[0].length = 8; }, 0},
      {"damaged entry before a zero one", [](Layout* l) { l->entries[1].length = 8; Pad(l, 40); }, 0},
      {"name without terminator", [](Layout* l) { l->entries[1].name.back() = 'x'; }, 0},
      {"offset outside the file", [](Layout* l) { l->entries[0].offset = 0x10000; }, 0},
      {"size outside the file", [](Layout* l) { l->entries[1].size = 7; }, 0},
      {"offset and size wrap around", [](Layout* l) { l->entries[0].offset = 0xFFFFFFF0u; l->entries[0].size = 0x20; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the reset, the directories read in the previous round would answer and the new
    // damage would never be looked at.
    ResetFileState();
    Layout layout = testkit::MakeArchiveLayout(files);
    c.damage(&layout);
    std::string bytes = testkit::ArchiveBytes(layout);
    if (c.cutTo) bytes.resize(c.cutTo - 1);
    WriteHost(HostGame("game00.dat"), bytes);
    WriteHost(HostGame("game01.dat"), testkit::ArchiveBytes({{"data\\good.txt", "good"}}));
    RestartLog();
    // Several cases damage just one of the two entries, yet both must be missing: one bad entry
    // rules out the whole archive. In the wrap-around case 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits,
    // which would pass a bounds test made on the plain sum.
    EXPECT_EQ(Load(Dos("data\\a.txt")), "<null>");
    EXPECT_EQ(Load(Dos("data\\b.txt")), "<null>");
    EXPECT_EQ(Load(Dos("data\\good.txt")), "good");
    EXPECT_NE(LogText().find("game00.dat"), std::string::npos) << LogText();
  }
}

TEST_F(Files, AZeroEntryLengthEndsTheListAndKeepsTheEntriesBeforeIt) {
  using Layout = testkit::ArchiveLayout;
  const std::vector<ArchiveFile> files = {{"data\a.txt", "AAAA"}, {"data\b.txt", "BBBBBB"}};
  struct Case {
    const char* name;
    void (*shape)(Layout*);
    // Whether the second entry is still reached; the first one is in every case.
    bool bFound;
  } cases[] = {
      {"zero padding after the entries", [](Layout* l) { Pad(l, 40); }, true},
      {"padding too short for a length word", [](Layout* l) { Pad(l, 3); }, true},
      {"a zero length ends the list early", [](Layout* l) { l->entries[1].length = 0; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetFileState();
    Layout layout = testkit::MakeArchiveLayout(files);
    c.shape(&layout);
    WriteHost(HostGame("game00.dat"), testkit::ArchiveBytes(layout));
    WriteHost(HostGame("game01.dat"), testkit::ArchiveBytes({{"data\next.txt", "next"}}));
    RestartLog();
    EXPECT_EQ(Load(Dos("data\a.txt")), "AAAA");
    EXPECT_EQ(Load(Dos("data\b.txt")), c.bFound ? "BBBBBB" : "<null>");
    EXPECT_EQ(Load(Dos("data\next.txt")), "next");
    // A zero length is a regular end of the list and not damage, so the archive stays in use and
    // nothing about it is logged.
    EXPECT_EQ(LogText().find("game00.dat"), std::string::npos) << LogText();
  }
}

// The new bytes go to a temporary file named after the target with .tmp added, which takes the
// target's place once it is complete.
TEST_F(Files, WriteWholeFileReplacesOnlyWhenComplete) {
  std::string path = Dos("save\\save00.dat");
  fs::create_directories(HostGame("save"));
  EXPECT_TRUE(WriteWholeFile(path.c_str(), "first", 5));
  EXPECT_EQ(ReadHost(HostGame("save/save00.dat")), "first");
  EXPECT_TRUE(WriteWholeFile(path.c_str(), "second!", 7));
  EXPECT_EQ(ReadHost(HostGame("save/save00.dat")), "second!");
  EXPECT_TRUE(WriteWholeFile(path.c_str(), "", 0));
  EXPECT_EQ(ReadHost(HostGame("save/save00.dat")), "");
  // A name in another case replaces the file on disk instead of adding a second one.
  EXPECT_TRUE(WriteWholeFile(Dos("SAVE\\Save00.DAT").c_str(), "kept", 4));
  EXPECT_EQ(ReadHost(HostGame("save/save00.dat")), "kept");

  // A write that cannot complete leaves the old file whole and no temporary behind.
  fs::create_directories(HostGame("save/save00.dat.tmp"));
  EXPECT_FALSE(WriteWholeFile(path.c_str(), "lost", 4));
  EXPECT_EQ(ReadHost(HostGame("save/save00.dat")), "kept");
  // A missing folder is a failure; WriteWholeFile does not create it.
  EXPECT_FALSE(WriteWholeFile(Dos("nofolder\\x.dat").c_str(), "x", 1));
  // The listing also shows that the write under the other spelling of the name left no second
  // file.
  for (const auto& e : fs::directory_iterator(HostGame("save")))
    EXPECT_TRUE(e.path().filename() == "save00.dat" || e.path().filename() == "save00.dat.tmp") << e.path();
}

}  // namespace

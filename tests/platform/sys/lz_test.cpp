// LZ expand calls over SZDD-compressed and plain files, and hostile compressed files.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sys/lz.h"
#include "sys_fixtures.h"

using systest::DosInGame;

namespace {

// Text with repeats (window matches), a long run (overlapping matches), leading blanks
// (matches into the initial window) and every byte value.
std::vector<uint8_t> SampleData() {
  std::vector<uint8_t> d;
  for (int i = 0; i < 20; ++i) d.push_back(' ');
  const char* words = "the quick brown fox jumps over the lazy dog; ";
  for (int i = 0; i < 60; ++i) d.insert(d.end(), words, words + std::strlen(words));
  for (int i = 0; i < 300; ++i) d.push_back('z');
  for (int i = 0; i < 512; ++i) d.push_back(static_cast<uint8_t>(i * 7));
  for (int i = 0; i < 3000; ++i) d.push_back(static_cast<uint8_t>((i * i) >> 3));
  return d;
}

std::string Host(const char* name) { return testkit::GameDir() + "/" + name; }

std::vector<uint8_t> ReadAllThroughLz(const char* dosName, LONG* sizeOut) {
  OFSTRUCT of;
  INT h = LZOpenFileA(DosInGame(dosName).c_str(), &of, OF_READ);
  EXPECT_GE(h, 0) << dosName;
  if (h < 0) return {};
  LONG size = LZSeek(h, 0, 2);
  *sizeOut = size;
  EXPECT_EQ(LZSeek(h, 0, 0), 0);
  std::vector<uint8_t> out(static_cast<size_t>(size > 0 ? size : 0));
  // Odd-sized reads cross the reader's internal buffers and matches.
  size_t done = 0;
  while (done < out.size()) {
    INT want = static_cast<INT>(std::min<size_t>(777, out.size() - done));
    INT n = LZRead(h, reinterpret_cast<CHAR*>(out.data() + done), want);
    EXPECT_EQ(n, want);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  char extra;
  EXPECT_EQ(LZRead(h, &extra, 1), 0);  // at the end
  LZClose(h);
  return out;
}

}  // namespace

TEST(Lz, CompressedAndPlainFilesReadTheSameThroughTheLzCalls) {
  std::vector<uint8_t> data = SampleData();
  std::vector<uint8_t> packed = testkit::SzddCompress(data);
  ASSERT_LT(packed.size(), data.size());  // the fixture really uses matches
  ASSERT_TRUE(testkit::WriteHostFile(Host("packed.da_"), packed));
  ASSERT_TRUE(testkit::WriteHostFile(Host("plain.dat"), data));
  testkit::SzddOptions literal;
  literal.literalsOnly = true;
  ASSERT_TRUE(testkit::WriteSzddFile(Host("literal.da_"), data, literal));
  for (const char* name : {"PACKED.DA_", "plain.dat", "literal.da_"}) {
    LONG size = -1;
    std::vector<uint8_t> got = ReadAllThroughLz(name, &size);
    EXPECT_EQ(size, static_cast<LONG>(data.size())) << name;
    EXPECT_TRUE(got == data) << name;
  }
}

TEST(Lz, SeeksForwardBackwardAndToTheEnd) {
  std::vector<uint8_t> data = SampleData();
  ASSERT_TRUE(testkit::WriteSzddFile(Host("packed.da_"), data));
  ASSERT_TRUE(testkit::WriteHostFile(Host("plain.dat"), data));
  for (const char* name : {"packed.da_", "plain.dat"}) {
    INT h = LZOpenFileA(DosInGame(name).c_str(), nullptr, OF_READ);
    ASSERT_GE(h, 0);
    LONG offsets[] = {1500, 10, 2900, 2899, 0, static_cast<LONG>(data.size()) - 5};
    for (LONG off : offsets) {
      ASSERT_EQ(LZSeek(h, off, 0), off);
      char buf[5];
      ASSERT_EQ(LZRead(h, buf, 5), 5) << name << " " << off;
      EXPECT_EQ(std::memcmp(buf, data.data() + off, 5), 0) << name << " " << off;
    }
    EXPECT_EQ(LZSeek(h, -3, 1), static_cast<LONG>(data.size()) - 3);
    char tail[8];
    EXPECT_EQ(LZRead(h, tail, 8), 3);  // short read at the end
    EXPECT_EQ(LZSeek(h, 1, 2), LZERROR_BADVALUE);
    EXPECT_EQ(LZSeek(h, -1, 0), LZERROR_BADVALUE);
    EXPECT_EQ(LZSeek(h, 0, 7), LZERROR_BADVALUE);
    LZClose(h);
    EXPECT_EQ(LZRead(h, tail, 1), LZERROR_BADINHANDLE);
  }
}

TEST(Lz, EmptyAndMissingFiles) {
  ASSERT_TRUE(testkit::WriteSzddFile(Host("empty.da_"), {}));
  ASSERT_TRUE(testkit::WriteHostFile(Host("empty.dat"), {}));
  for (const char* name : {"empty.da_", "empty.dat"}) {
    INT h = LZOpenFileA(DosInGame(name).c_str(), nullptr, OF_READ);
    ASSERT_GE(h, 0);
    EXPECT_EQ(LZSeek(h, 0, 2), 0);
    char c;
    EXPECT_EQ(LZRead(h, &c, 1), 0);
    LZClose(h);
  }
  OFSTRUCT of;
  EXPECT_EQ(LZOpenFileA(DosInGame("none.dat").c_str(), &of, OF_READ), LZERROR_BADINHANDLE);
  EXPECT_EQ(of.nErrCode, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(LZOpenFileA(DosInGame("").c_str(), &of, OF_READ), LZERROR_BADINHANDLE);  // a folder
  EXPECT_EQ(LZOpenFileA(DosInGame("empty.dat").c_str(), &of, OF_WRITE), LZERROR_BADVALUE);
  LZClose(-1);
  LZClose(12345);
}

TEST(Lz, HostileCompressedFilesFailCleanly) {
  std::vector<uint8_t> data = SampleData();
  size_t packedSize = testkit::SzddCompress(data).size();
  struct Case {
    const char* what;
    testkit::SzddOptions options;
    INT open;       // LZOpenFileA result class: 0 opens, else the error
    bool readsAll;  // reading the stated size succeeds completely
  };
  auto with = [](auto f) {
    testkit::SzddOptions o;
    f(o);
    return o;
  };
  Case cases[] = {
      {"header only", with([](auto& o) { o.truncateTo = 14; }), LZERROR_READ, false},
      {"header cut", with([](auto& o) { o.truncateTo = 12; }), LZERROR_READ, false},
      {"magic only", with([](auto& o) { o.truncateTo = 8; }), LZERROR_READ, false},
      {"unknown mode", with([](auto& o) { o.mode = 'B'; }), LZERROR_UNKNOWNALG, false},
      {"stated size beyond any expansion", with([](auto& o) { o.statedSize = 0x7FFFFFFF; }),
       LZERROR_READ, false},
      {"stated size above 2 GB", with([](auto& o) { o.statedSize = 0xFFFFFFF0; }), LZERROR_READ,
       false},
      {"data cut in the middle", with([&](auto& o) { o.truncateTo = packedSize / 2; }), 0, false},
      {"data cut inside a match", with([&](auto& o) { o.truncateTo = packedSize - 1; }), 0, false},
      {"stated size larger than the data", with([&](auto& o) { o.statedSize = data.size() + 50; }),
       0, false},
      {"stated size smaller than the data", with([&](auto& o) { o.statedSize = 100; }), 0, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(testkit::WriteSzddFile(Host("bad.da_"), data, c.options)) << c.what;
    INT h = LZOpenFileA(DosInGame("bad.da_").c_str(), nullptr, OF_READ);
    if (c.open != 0) {
      EXPECT_EQ(h, c.open) << c.what;
      continue;
    }
    ASSERT_GE(h, 0) << c.what;
    LONG size = LZSeek(h, 0, 2);
    ASSERT_GE(size, 0) << c.what;
    ASSERT_EQ(LZSeek(h, 0, 0), 0);
    std::vector<char> buf(static_cast<size_t>(size) + 16, '\x7f');
    INT n = LZRead(h, buf.data(), size);
    if (c.readsAll) {
      EXPECT_EQ(n, size) << c.what;
      EXPECT_EQ(std::memcmp(buf.data(), data.data(), static_cast<size_t>(size)), 0) << c.what;
    } else {
      EXPECT_LT(n, size) << c.what;
      // What did arrive is the true prefix; nothing is invented.
      if (n > 0) {
        EXPECT_EQ(std::memcmp(buf.data(), data.data(), static_cast<size_t>(n)), 0) << c.what;
      }
      EXPECT_EQ(LZRead(h, buf.data(), 16), LZERROR_READ) << c.what;
      // A seek past the end of the real data fails at the read, not with garbage.
      EXPECT_EQ(LZSeek(h, size - 1, 0), size - 1);
      EXPECT_EQ(LZRead(h, buf.data(), 1), LZERROR_READ) << c.what;
    }
    LZClose(h);
  }
  // A spoiled signature is simply a plain file.
  ASSERT_TRUE(testkit::WriteSzddFile(Host("bad.da_"), data, with([](auto& o) { o.badMagic = true; })));
  INT h = LZOpenFileA(DosInGame("bad.da_").c_str(), nullptr, OF_READ);
  ASSERT_GE(h, 0);
  EXPECT_EQ(LZSeek(h, 0, 2), static_cast<LONG>(testkit::SzddCompress(data).size()));
  LZClose(h);
}

TEST(Lz, MatchesReachTheWholeWindow) {
  // Distinct 4-byte groups 4000 bytes apart: the repeat can only come from far back in the
  // window, and a match across the window's wrap-around.
  std::vector<uint8_t> data;
  for (int i = 0; i < 9000; ++i) data.push_back(static_cast<uint8_t>((i % 4000) * 37 % 251));
  ASSERT_TRUE(testkit::WriteSzddFile(Host("far.da_"), data));
  ASSERT_LT(testkit::SzddCompress(data).size(), data.size());
  LONG size = 0;
  EXPECT_TRUE(ReadAllThroughLz("far.da_", &size) == data);
}

TEST(Lz, ReadsResumeFromKeptStatesAtAnyOffset) {
  // Kept states every 1000 bytes (not a multiple of anything in the data), so that reads of
  // archive entries in any order resume inside matches and control groups.
  sys::SetLzCheckpointInterval(1000);
  std::vector<uint8_t> data = SampleData();
  ASSERT_TRUE(testkit::WriteSzddFile(Host("archive.da_"), data));
  LONG offsets[] = {5000, 200, 4100, 999, 1000, 1001, 6000, 2500, 0, 5999, 3000};
  for (int pass = 0; pass < 2; ++pass) {  // the first pass keeps states, the second uses them
    for (LONG off : offsets) {
      INT h = LZOpenFileA(DosInGame("archive.da_").c_str(), nullptr, OF_READ);
      ASSERT_GE(h, 0);
      ASSERT_EQ(LZSeek(h, off, 0), off);
      char buf[300];
      INT want = static_cast<INT>(std::min<size_t>(sizeof buf, data.size() - off));
      ASSERT_EQ(LZRead(h, buf, want), want) << pass << " " << off;
      EXPECT_EQ(std::memcmp(buf, data.data() + off, static_cast<size_t>(want)), 0)
          << pass << " " << off;
      LZClose(h);
    }
  }
  // The same file rewritten in place with other literal bytes (so of the same size) is not
  // read through the states kept for the old bytes.
  std::vector<uint8_t> packed = testkit::SzddCompress(data);
  for (size_t at = 14; at < packed.size();) {
    uint8_t control = packed[at++];
    for (int bit = 0; bit < 8 && at < packed.size(); ++bit) {
      if (control & (1u << bit)) {
        if (at > 200) packed[at] ^= 0x5A;
        at += 1;
      } else {
        at += 2;
      }
    }
  }
  ASSERT_TRUE(testkit::WriteHostFile(Host("archive.da_"), packed));
  LONG size = 0;
  std::vector<uint8_t> now = ReadAllThroughLz("archive.da_", &size);  // from the start
  ASSERT_EQ(now.size(), data.size());
  ASSERT_NE(std::memcmp(now.data() + 5000, data.data() + 5000, 100), 0);
  INT h = LZOpenFileA(DosInGame("archive.da_").c_str(), nullptr, OF_READ);
  ASSERT_GE(h, 0);
  ASSERT_EQ(LZSeek(h, 5000, 0), 5000);
  char buf[100];
  ASSERT_EQ(LZRead(h, buf, 100), 100);
  EXPECT_EQ(std::memcmp(buf, now.data() + 5000, 100), 0);
  LZClose(h);
  sys::SetLzCheckpointInterval(256u << 10);
}

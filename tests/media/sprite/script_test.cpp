// Animation scripts: numbers, the compiled code words, and playback timing with its carry-over,
// rewinds, callbacks and moves.
#include <cstring>
#include <string>
#include <vector>

#include "tests/media/sprite/fixture.h"

using spritetest::FromBytes;
using spritetest::SpriteTest;
using testkit::SpriteWriter;

namespace {

// The code words of the animation at index i, after its label, up to and including the end word.
std::vector<WORD> Codes(const SpriteFile* f, int index) {
  const WORD* rec = f->animations;
  for (int i = 0; i < index; ++i) rec += rec[0] / 2;
  const char* label = (const char*)(rec + 1);
  const WORD* w = rec + 1 + ((strlen(label) + 2) & ~size_t(1)) / 2;
  return std::vector<WORD>(w, rec + rec[0] / 2);
}

WORD F(float f, int half) {
  WORD w[2];
  memcpy(w, &f, 4);
  return w[half];
}

}  // namespace

TEST(SpriteNumber, ReadsSignDigitsAndPoint) {
  struct Case {
    const char* text;
    float value;
    int consumed;
  } cases[] = {
      {"120p", 120, 3},    {"-3.25x", -3.25f, 5}, {".5", 0.5f, 2}, {"-", 0, 1},
      {"abc", 0, 0},       {" 5", 0, 0},          {"007", 7, 3},
      {"1.x", 8.2f, 3},  // the byte after the point counts as a digit whatever it is
      {"4.", 4, 2},      // a point at the end of the text reads nothing more
  };
  for (const Case& c : cases) {
    const char* p = c.text;
    EXPECT_FLOAT_EQ(ParseSpriteNumber(&p), c.value) << c.text;
    EXPECT_EQ(p - c.text, c.consumed) << c.text;
  }
}

TEST_F(SpriteTest, CompilesScriptsToCodeWords) {
  struct Case {
    const char* script;
    std::vector<WORD> codes;
  } cases[] = {
      {"s120p1-4,6m40,0",
       {0xFFFE, 120, 0xFFFD, 1, 2, 3, 4, 6, 0xFF01, 0xFFFC, 40, 0, 0xFFFF}},
      {"p5a6", {0xFFFD, 5, 0xFF03, 0, 6, 0xFF01, 0xFFFF}},
      {"p-3", {0xFFFD, 1, 2, 3, 0xFF01, 0xFFFF}},
      {"p5-3", {0xFFFD, 5, 0xFF01, 0xFFFF}},
      {"p1-3-5", {0xFFFD, 1, 2, 3, 4, 5, 0xFF01, 0xFFFF}},
      {"S20P1,B C", {0xFFFE, 20, 0xFFFD, 1, 0xFF03, 1, 0xFF03, 2, 0xFF01, 0xFFFF}},
      {"m-10 , ,5\r\np2", {0xFFFC, WORD(-10), 5, 0xFFFD, 2, 0xFF01, 0xFFFF}},
      {"s99.9p65279", {0xFFFE, 99, 0xFFFD, 65279, 0xFF01, 0xFFFF}},
      {"p1p2", {0xFFFD, 1, 0xFF01, 0xFFFD, 2, 0xFF01, 0xFFFF}},
      {"", {0xFFFF}},
      // Whole animations discarded: a byte of no item, and a pattern that would read as a code.
      {"s 100p1", {0xFFFF}},  // the s reads 0, then "100" belongs to no item
      {"p1\t2", {0xFFFF}},    // a tab ends the list, and "2" belongs to no item
      {"p1x", {0xFFFF}},
      {"p65280", {0xFFFF}},
      {"p1-65280", {0xFFFF}},
  };
  for (const Case& c : cases) {
    SpriteWriter w;
    w.Anim("A", c.script);
    ISprite* s = FromBytes(w.Build());
    ASSERT_NE(s, nullptr) << c.script;
    EXPECT_EQ(Codes(s->file, 0), c.codes) << c.script;
    s->Release();
  }
}

TEST_F(SpriteTest, SoundCuesThatCannotLoadAreLoggedAndLeftOut) {
  std::string longName(64, 'x');
  SpriteWriter w;
  w.Anim("HIT", "p5a(se010)6").Anim("LONG", "p1(" + longName + ")2").Anim("OPEN", "p1(se001");
  ISprite* s = FromBytes(w.Build());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Codes(s->file, 0), (std::vector<WORD>{0xFFFD, 5, 0xFF03, 0, 6, 0xFF01, 0xFFFF}));
  EXPECT_EQ(Codes(s->file, 1), (std::vector<WORD>{0xFFFD, 1, 2, 0xFF01, 0xFFFF}));
  EXPECT_EQ(Codes(s->file, 2), (std::vector<WORD>{0xFFFD, 1, 0xFF01, 0xFFFF}));
  EXPECT_EQ(s->file->waveCount, 0);
  std::string log = spritetest::ReadLog();
  EXPECT_NE(log.find("ISprite::LoadSprite: Wave loading failed: Label=HIT, \"se010\"\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Label=LONG"), std::string::npos);
  EXPECT_NE(log.find("Label=OPEN, \"se001\""), std::string::npos);
}

TEST_F(SpriteTest, WorldMovesCompileToThreeFloats) {
  SpriteWriter w(true);
  w.Anim("A", "m1.5,-2 0.25p1");
  ISprite* s = FromBytes(w.Build(), "w.spx");
  ASSERT_NE(s, nullptr);
  std::vector<WORD> want = {0xFFFC, F(1.5f, 0), F(1.5f, 1), F(-2, 0), F(-2, 1), F(0.25f, 0),
                            F(0.25f, 1), 0xFFFD, 1, 0xFF01, 0xFFFF};
  EXPECT_EQ(Codes(s->file, 0), want);
}

TEST_F(SpriteTest, RecordsKeepLabelsWholeAndEvenAfterDiscard) {
  SpriteWriter w;
  w.Anim("AB", "p1").Anim("ABC", "zz").Anim("stand", "p7");
  ISprite* s = FromBytes(w.Build());
  ASSERT_NE(s, nullptr);
  const WORD* rec = s->file->animations;
  EXPECT_EQ(rec[0], 2 + 4 + 6 + 2);  // "AB\0" padded to 4, a list of one pattern, the end
  EXPECT_STREQ((const char*)(rec + 1), "AB");
  rec += rec[0] / 2;
  EXPECT_EQ(rec[0], 2 + 4 + 2);  // "ABC\0", no codes
  EXPECT_EQ(s->file->animBytes, 14u + 8u + (2 + 6 + 6 + 2));
  // The discarded animation is still found, and has nothing to show.
  EXPECT_EQ(s->SetAnimation("abc", 0x19, 0), 1);
  EXPECT_EQ(s->pattern, -1);
  EXPECT_EQ(s->SetAnimation("STAND", 0x19, 0), 1);
  EXPECT_EQ(s->pattern, 7);
  EXPECT_STREQ(s->GetAnimName(), "STAND");
}

namespace {

ISprite* Play(const char* script, DWORD flags, bool world = false) {
  SpriteWriter w(world);
  w.Anim("RUN", script);
  ISprite* s = FromBytes(w.Build(), world ? "t.spx" : "t.spk");
  if (s && !s->SetAnimation("run", flags, 0)) return nullptr;
  return s;
}

struct Step {
  DWORD ms;
  INT pattern;
};

void ExpectSteps(ISprite* s, const std::vector<Step>& steps, const char* what) {
  DWORD total = 0;
  for (const Step& st : steps) {
    s->Animate(st.ms);
    total += st.ms;
    EXPECT_EQ(s->pattern, st.pattern) << what << " after " << total << " ms";
  }
}

}  // namespace

TEST_F(SpriteTest, PatternTimingCarriesOverWithAndWithoutLoop) {
  ISprite* s = Play("s100p1-3", 0x19);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->pattern, 1);
  ExpectSteps(s, {{50, 1}, {50, 1}, {1, 2}, {99, 2}, {1, 3}, {99, 3}, {1, 1}, {99, 1}, {1, 2}},
              "loop");
  EXPECT_TRUE(s->IsAnimating());

  // One update over several patterns and across the end carries the excess into the next pass.
  ISprite* big = Play("s100p1-3", 0x19);
  big->Animate(250);
  EXPECT_EQ(big->pattern, 3);
  big->Animate(175);  // 425 ms: 125 into the second pass
  EXPECT_EQ(big->pattern, 2);
  EXPECT_EQ(big->GetAnimTime(), 125u);

  ISprite* once = Play("s100p1-3", 0x09);
  ExpectSteps(once, {{150, 2}, {150, 3}, {1, 1}}, "once");
  EXPECT_FALSE(once->IsAnimating());
  ExpectSteps(once, {{500, 1}, {500, 1}}, "stopped");
}

TEST_F(SpriteTest, ListsAndSpeedsFollowInScriptOrder) {
  ISprite* s = Play("s100p1-2s50p7-8", 0x09);
  ExpectSteps(s, {{230, 7}, {20, 7}, {1, 8}}, "second list");
  EXPECT_EQ(s->msPerPattern, 50u);

  // Lists passed over inside one update show nothing and fire nothing.
  int events = 0;
  ISprite* skip = Play("s100p1p2ap3", 0x09);
  skip->SetEventCallback([](ISprite*, BYTE, DWORD_PTR p) -> BOOL { ++*(int*)p; return 1; },
                         (DWORD_PTR)&events);
  skip->Animate(250);
  EXPECT_EQ(skip->pattern, 3);
  EXPECT_EQ(events, 0);

  // Without a speed a pattern lasts 20 ms; an update of 0 takes the next step at once.
  ISprite* d = Play("p4-5p9", 0x09);
  ExpectSteps(d, {{20, 4}, {1, 5}, {0, 9}}, "default speed");
}

TEST_F(SpriteTest, EventsFireAsTheirPatternShows) {
  struct Log {
    std::vector<std::pair<int, int>> seen;  // event, pattern at that moment
  } log;
  ISprite* s = Play("s100p5a6c", 0x19);
  s->SetEventCallback(
      [](ISprite* sp, BYTE ev, DWORD_PTR p) -> BOOL {
        ((Log*)p)->seen.push_back({ev, sp->pattern});
        return 1;
      },
      (DWORD_PTR)&log);
  s->Animate(100);
  EXPECT_TRUE(log.seen.empty());
  s->Animate(1);
  EXPECT_EQ(s->pattern, 6);
  ASSERT_EQ(log.seen.size(), 1u);
  EXPECT_EQ(log.seen[0], std::make_pair(0, 5));

  // An event callback that returns 0 releases the instance.
  ISprite* r = Play("s100p1a2", 0x19);
  SpriteFile* file = r->file;
  EXPECT_EQ(file->refCount, 1);
  r->SetEventCallback([](ISprite*, BYTE, DWORD_PTR) -> BOOL { return 0; }, 0);
  r->Animate(150);
  EXPECT_EQ(r->file, nullptr);
  EXPECT_LE(file->refCount, 0);
}

TEST_F(SpriteTest, EndCallbackSeesTheOverrunAndCanHold) {
  std::vector<DWORD> ends;
  ISprite* s = Play("s100p1-2", 0x09);
  s->SetEndCallback(
      [](ISprite*, DWORD over, DWORD_PTR p) -> BOOL {
        ((std::vector<DWORD>*)p)->push_back(over);
        return 1;
      },
      (DWORD_PTR)&ends);
  s->Animate(250);
  EXPECT_EQ(ends, std::vector<DWORD>{50});
  EXPECT_EQ(s->pattern, 1);
  EXPECT_FALSE(s->IsAnimating());

  // Returning 0 holds the last pattern and asks again at every update while animating.
  int calls = 0;
  ISprite* h = Play("s100p1-2", 0x09);
  h->SetEndCallback([](ISprite*, DWORD, DWORD_PTR p) -> BOOL { ++*(int*)p; return 0; },
                    (DWORD_PTR)&calls);
  for (int i = 0; i < 13; ++i) h->Animate(16);  // 208 ms
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(h->pattern, 2);
  h->Animate(16);
  h->Animate(16);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(h->pattern, 2);
  EXPECT_TRUE(h->IsAnimating());

  // An end callback that starts another animation hands over to it, held or not.
  struct HandOver {
    BOOL result;
    int calls;
  };
  for (BOOL result : {0, 1}) {
    SpriteWriter w;
    w.Anim("DAMAGE", "s100p8-9").Anim("STAND", "s50p1-3");
    ISprite* d = FromBytes(w.Build(), result ? "a.spk" : "b.spk");
    ASSERT_NE(d, nullptr);
    HandOver h{result, 0};
    d->SetAnimation("DAMAGE", 0x09, 0);
    d->SetEndCallback(
        [](ISprite* sp, DWORD, DWORD_PTR p) -> BOOL {
          HandOver* ho = (HandOver*)p;
          ++ho->calls;
          sp->SetAnimation("STAND", 0x19, 0);
          return ho->result;
        },
        (DWORD_PTR)&h);
    for (int i = 0; i < 13; ++i) d->Animate(16);  // 208 ms: the end of DAMAGE
    EXPECT_EQ(h.calls, 1) << result;
    EXPECT_STREQ(d->GetAnimName(), "STAND") << result;
    EXPECT_EQ(d->pattern, 1) << result;
    EXPECT_EQ(d->GetAnimTime(), 0u) << result;
    // From here STAND keeps its own 50 ms timing and reaches its own end after 150 ms.
    for (int i = 0; i < 3; ++i) d->Animate(16);
    EXPECT_EQ(d->pattern, 1) << result;
    d->Animate(16);
    EXPECT_EQ(d->pattern, 2) << result;
    for (int i = 0; i < 5; ++i) d->Animate(16);  // 144 ms
    EXPECT_EQ(h.calls, 1) << result;
    d->Animate(16);
    EXPECT_EQ(h.calls, 2) << result;
  }

  // The one-shot end callback releases its sprite.
  ISprite* o = Play("s100p1", 0x09);
  o->SetEndCallback(ReleaseSpriteCallback, 0);
  o->Animate(101);
  EXPECT_EQ(o->file, nullptr);
}

TEST_F(SpriteTest, UpdateCallbackCanWithholdTheStep) {
  bool allow = false;
  ISprite* s = Play("s100p1-3", 0x19);
  s->SetUpdateCallback([](ISprite*, DWORD, DWORD_PTR p) -> BOOL { return *(bool*)p; },
                       (DWORD_PTR)&allow);
  s->Animate(150);
  EXPECT_EQ(s->pattern, 1);
  allow = true;
  s->Animate(1);
  EXPECT_EQ(s->pattern, 2);
}

TEST_F(SpriteTest, MovesSpreadOverTheListsPatterns) {
  struct Case {
    const char* script;
    DWORD flags;
    float x;  // after all four patterns, from 100
  } cases[] = {
      {"s100p1-4m20,0", 0x09, 120},
      {"s100p1-4m20,0", 0x0B, 80},  // mirrored left-right
      {"s100p1-4m10,0", 0x09, 108},  // 2.5 a pattern, truncated
      {"m10,0s100p1-4", 0x09, 100},  // a move before any list moves nothing
  };
  for (const Case& c : cases) {
    ISprite* s = Play(c.script, 0);
    s->SetScreenPos(100, 50, 0);
    s->SetAnimation("RUN", c.flags, 0);
    for (int i = 0; i < 19; ++i) s->Animate(16);  // 304 ms: the fourth pattern
    EXPECT_EQ(s->pattern, 4) << c.script;
    EXPECT_FLOAT_EQ(s->screenPos.x, c.x) << c.script << " flags " << c.flags;
    EXPECT_FLOAT_EQ(s->screenPos.y, 50) << c.script;
    s->Release();
  }

  ISprite* w = Play("s100p1-2m1,2,-4", 0, true);
  w->SetPos(0, 0, 0);
  w->SetAnimation("RUN", 0x09, 0);
  w->Animate(101);
  float x, y, z;
  w->GetPosXYZ(&x, &y, &z);
  EXPECT_FLOAT_EQ(x, 1);
  EXPECT_FLOAT_EQ(y, 2);
  EXPECT_FLOAT_EQ(z, -4);
}

TEST_F(SpriteTest, AnimationsOfNoTimeDoNotHang) {
  for (const char* script : {"s0p1-3", "", "zz", "s100", "pa", "m4,4"}) {
    ISprite* s = Play(script, 0x19);
    ASSERT_NE(s, nullptr) << script;
    for (int i = 0; i < 4; ++i) s->Animate(16);
    EXPECT_TRUE(s->IsAnimating()) << script;
    s->Release();
  }
}

TEST_F(SpriteTest, SetAnimationFindsLabelsAnyCaseAndKeepsStateOnMiss) {
  SpriteWriter w;
  w.Anim("STAND", "s100p1-2").Anim("DAMAGE", "p9");
  ISprite* s = FromBytes(w.Build());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->SetAnimation("damage", 0x19, 0), 1);
  EXPECT_STREQ(s->GetAnimName(), "damage");
  EXPECT_EQ(s->pattern, 9);
  EXPECT_EQ(s->SetAnimation("WALK", 0x09, 0), 0);
  EXPECT_STREQ(s->GetAnimName(), "damage");
  EXPECT_EQ(s->flags, 0x19u);

  // Paused, time passes without effect; resumed, it goes on.
  EXPECT_EQ(s->SetAnimation("Stand", 0x19, 0), 1);
  s->SetAnimating(0);
  s->Animate(500);
  EXPECT_EQ(s->pattern, 1);
  s->SetAnimating(1);
  s->Animate(101);
  EXPECT_EQ(s->pattern, 2);

  // UpdateAllSprites(0) clears drawn flags and changes no animation.
  s->drawnFlag = 1;
  UpdateAllSprites(0);
  EXPECT_EQ(s->drawnFlag, 0u);
  EXPECT_EQ(s->pattern, 2);
  UpdateAllSprites(100);
  EXPECT_EQ(s->pattern, 1);
}

// Sprite animation scripts: the compiler from script text to code words, and the playback of
// compiled animations on an instance (SetAnimation, Animate).
#include <cmath>
#include <cstring>
#include <vector>

#include "media/sprite.h"
#include "media/sprite_link.h"

namespace {

constexpr size_t kCueNameMax = 63;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Truncation toward zero that stays defined for values outside the integer range.
int32_t TruncInt(float f) {
  if (!(f == f)) return 0;
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return (int32_t)f;
}
WORD TruncU16(float f) { return (WORD)(uint32_t)TruncInt(f); }

void PushFloat(std::vector<WORD>& codes, float f) {
  WORD w[2];
  memcpy(w, &f, sizeof f);
  codes.push_back(w[0]);
  codes.push_back(w[1]);
}

float ReadFloat(const WORD* p) {
  float f;
  memcpy(&f, p, sizeof f);
  return f;
}

// Compiles the script's codes; false when the script holds a byte that belongs to no item.
bool CompileCodes(SpriteFile* file, const char* label, const char* p, const char* end,
                  std::vector<WORD>& codes) {
  while (p < end) {
    char c = Lower(*p);
    if ((unsigned char)c <= 32 || c == ',') {
      ++p;
    } else if (c == 's') {
      ++p;
      codes.push_back(SPRITE_CODE_SPEED);
      codes.push_back(TruncU16(ParseSpriteNumberN(&p, end)));
    } else if (c == 'm') {
      ++p;
      int count = file->isSPX ? 3 : 2;
      float v[3] = {0, 0, 0};
      for (int i = 0; i < count; ++i) {
        if (i > 0)
          while (p < end && (*p == ',' || *p == ' ')) ++p;
        v[i] = ParseSpriteNumberN(&p, end);
      }
      codes.push_back(SPRITE_CODE_MOVE);
      if (file->isSPX) {
        for (int i = 0; i < 3; ++i) PushFloat(codes, v[i]);
      } else {
        codes.push_back((WORD)(int16_t)(uint16_t)(uint32_t)TruncInt(v[0]));
        codes.push_back((WORD)(int16_t)(uint16_t)(uint32_t)TruncInt(v[1]));
      }
    } else if (c == 'p') {
      ++p;
      codes.push_back(SPRITE_CODE_LIST);
      uint32_t prev = 0;
      while (p < end) {
        char d = Lower(*p);
        if (d == ',' || d == ' ') {
          ++p;
        } else if (IsDigit(d)) {
          WORD n = TruncU16(ParseSpriteNumberN(&p, end));
          if (n >= SPRITE_CODE_FIRST) return false;  // would read as a code word
          codes.push_back(n);
          prev = n;
        } else if (d == '-') {
          ++p;
          WORD n = TruncU16(ParseSpriteNumberN(&p, end));
          if (n >= SPRITE_CODE_FIRST) return false;
          for (uint32_t k = prev + 1; k <= n; ++k) {
            codes.push_back((WORD)k);
            // A range this long cannot fit any work block; stop before it eats memory.
            if (codes.size() > kSpriteWorkBlock) return true;
          }
          prev = n;
        } else if (d == 'a' || d == 'b' || d == 'c') {
          ++p;
          codes.push_back(SPRITE_CODE_EVENT);
          codes.push_back((WORD)(d - 'a'));
        } else if (d == '(') {
          ++p;
          const char* close = (const char*)memchr(p, ')', size_t(end - p));
          size_t len = close ? size_t(close - p) : size_t(end - p);
          char name[kCueNameMax + 1];
          memcpy(name, p, len < kCueNameMax ? len : kCueNameMax);
          name[len < kCueNameMax ? len : kCueNameMax] = 0;
          p = close ? close + 1 : end;
          if (!close || len > kCueNameMax) {
            SpriteLog("%s:LoadSprite: Wave loading failed: Label=%s, \"%s\"", "ISprite:", label, name);
            continue;
          }
          if (file->waveCount >= kSpriteMaxWaves) continue;  // cue table full: dropped
          IDirectSoundBuffer* buffer = SpriteCueLoad(name);
          if (!buffer) {
            SpriteLog("%s:LoadSprite: Wave loading failed: Label=%s, \"%s\"", "ISprite:", label, name);
            continue;
          }
          file->waves[file->waveCount] = buffer;
          codes.push_back(SPRITE_CODE_SOUND);
          codes.push_back((WORD)file->waveCount);
          ++file->waveCount;
        } else {
          break;
        }
      }
      codes.push_back(SPRITE_CODE_LIST_END);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

float ParseSpriteNumberN(const char** cursor, const char* end) {
  const char* p = *cursor;
  bool negative = false;
  if (p < end && *p == '-') {
    negative = true;
    ++p;
  }
  double value = 0;
  int fraction = 0;
  bool afterPoint = false;
  while (p < end && (IsDigit(*p) || *p == '.')) {
    if (*p == '.') {
      afterPoint = true;
      ++p;
      if (p >= end) break;
      // The byte right after the point counts as a digit whatever it is.
      value = value * 10 + (*p - '0');
      ++fraction;
      ++p;
      continue;
    }
    value = value * 10 + (*p - '0');
    if (afterPoint) ++fraction;
    ++p;
  }
  for (int i = 0; i < fraction; ++i) value /= 10;
  *cursor = p;
  return (float)(negative ? -value : value);
}

float ParseSpriteNumber(const char** cursor) {
  return ParseSpriteNumberN(cursor, *cursor + strlen(*cursor));
}

size_t CompileSpriteAnimation(SpriteFile* file, const char* label, const BYTE* text, size_t len,
                              WORD* out, size_t cap) {
  size_t labelLen = strnlen(label, 31);
  size_t labelBytes = (labelLen + 2) & ~size_t(1);  // label, its NUL, padded to even
  std::vector<WORD> codes;
  const char* p = (const char*)text;
  if (!CompileCodes(file, label, p, p + len, codes)) codes.clear();
  size_t bytes = 2 + labelBytes + codes.size() * 2 + 2;
  if (bytes > cap || bytes > 0xFFFF) return 0;
  out[0] = (WORD)bytes;
  char* l = (char*)(out + 1);
  memset(l, 0, labelBytes);
  memcpy(l, label, labelLen);
  WORD* w = out + 1 + labelBytes / 2;
  if (!codes.empty()) memcpy(w, codes.data(), codes.size() * 2);
  w[codes.size()] = SPRITE_CODE_END;
  return bytes;
}

BOOL ISprite::SetAnimation(const char* label, DWORD newFlags, DWORD elapsedMs) {
  if (!file || !file->animations || !label) return 0;
  const WORD* rec = file->animations;
  const WORD* blockEnd = file->animations + file->animBytes / 2;
  const WORD* found = nullptr;
  for (INT i = 0; i < file->animCount && rec < blockEnd; ++i) {
    WORD bytes = rec[0];
    if (bytes < 4 || rec + bytes / 2 > blockEnd) break;
    const char* name = (const char*)(rec + 1);
    if (strcasecmp(name, label) == 0) {
      size_t labelBytes = (strlen(name) + 2) & ~size_t(1);
      found = rec + 1 + labelBytes / 2;
      break;
    }
    rec += bytes / 2;
  }
  if (!found) return 0;
  memset(animName, 0, sizeof animName);
  strncpy(animName, label, sizeof animName - 1);
  nextCode = firstCode = found;
  // A new animation shows nothing until it has read one of its own pattern lists.
  listPos = nullptr;
  pattern = -1;
  msPerPattern = 20;
  move.x = move.y = move.z = 0;
  totalMs = listMs = listElapsed = stepAcc = 0;
  flags = newFlags;
  Animate(elapsedMs);
  return 1;
}

void ISprite::Animate(DWORD ms) {
  if (!file) return;
  drawnFlag = 0;
  if (!firstCode || !(flags & SPRITE_ANIMATING)) return;
  totalMs += ms;
  listElapsed += ms;
  stepAcc += ms;

  bool stepped = false;
  DWORD t = ms;
  // Whether the time of the pass since the last rewind was spent in any list: an animation
  // whose lists last no time must not loop here forever.
  bool rewound = false;
  DWORD passMs = 0;
  do {
    if (t > 0 && listElapsed <= listMs) break;
    if (t > 0) {
      listElapsed -= listMs;
      stepAcc = listElapsed;
    }
    if (*nextCode == SPRITE_CODE_END) {
      if (rewound && passMs == 0) {
        // A whole pass of the animation lasted no time: one pass per update is enough.
        listElapsed = stepAcc = 0;
        break;
      }
      const WORD* atEnd = nextCode;
      DWORD over = listElapsed;
      if (endProc && !endProc(this, over, endParam)) {
        // Held at its end: the time stays counted past the end, so the callback is asked again
        // at the next update with the overrun grown by that update. A callback that started
        // another animation left its own timing, which stays as it is.
        if (file && t > 0 && nextCode == atEnd && listElapsed == over) listElapsed += listMs;
        return;
      }
      if (!file) return;  // the callback released the instance
      nextCode = firstCode;
      msPerPattern = 20;
      totalMs = listElapsed;
      listMs = 0;
      stepAcc = listElapsed;
      t = listElapsed;
      if (!(flags & SPRITE_LOOP)) flags &= ~(DWORD)SPRITE_ANIMATING;
      rewound = true;
      passMs = 0;
    }
    if (*nextCode == SPRITE_CODE_SPEED) {
      msPerPattern = nextCode[1];
      nextCode += 2;
    }
    DWORD n = 0;
    if (*nextCode == SPRITE_CODE_LIST) {
      const WORD* w = nextCode + 1;
      listPos = w;
      while (*w != SPRITE_CODE_LIST_END) {
        if (*w == SPRITE_CODE_EVENT || *w == SPRITE_CODE_SOUND) {
          w += 2;
        } else {
          ++n;
          ++w;
        }
      }
      nextCode = w + 1;
      listMs = n * msPerPattern;
      passMs += listMs;
    }
    if (*nextCode == SPRITE_CODE_MOVE) {
      // A move that follows no list in its step has no patterns to spread over: it stops.
      float div = n ? (float)n : 0.0f;
      if (file->isSPX) {
        float x = ReadFloat(nextCode + 1), y = ReadFloat(nextCode + 3), z = ReadFloat(nextCode + 5);
        move.x = div ? x / div : 0;
        move.y = div ? y / div : 0;
        move.z = div ? z / div : 0;
        nextCode += 7;
      } else {
        move.x = div ? (float)(int16_t)nextCode[1] / div : 0;
        move.y = div ? (float)(int16_t)nextCode[2] / div : 0;
        move.z = 0;
        nextCode += 3;
      }
    }
    stepped = true;
  } while (t != 0);

  if (ms > 0 && updateProc && !updateProc(this, ms, updateParam)) return;
  if (!file || !listPos) return;

  bool first = stepped;
  while (first || stepAcc > msPerPattern) {
    while (*listPos >= SPRITE_CODE_FIRST && *listPos != SPRITE_CODE_LIST_END) {
      WORD code = *listPos;
      if (code == SPRITE_CODE_EVENT) {
        BYTE ev = (BYTE)listPos[1];
        listPos += 2;
        if (eventProc && !eventProc(this, ev, eventParam)) {
          Release();
          return;
        }
        if (!file) return;
      } else if (code == SPRITE_CODE_SOUND) {
        WORD cue = listPos[1];
        listPos += 2;
        if (cue < kSpriteMaxWaves && file->waves[cue]) SpriteCuePlay(file->waves[cue]);
      } else {
        ++listPos;
      }
    }
    // The list is used up (also a list of no patterns, or of no time): nothing more to show.
    if (*listPos == SPRITE_CODE_LIST_END) break;
    if (!first) stepAcc -= msPerPattern;
    pattern = *listPos++;
    if (file->isSPX) {
      worldPos.x += move.x;
      worldPos.y += move.y;
      worldPos.z += move.z;
    } else {
      float dx = (float)TruncInt(move.x), dy = (float)TruncInt(move.y);
      screenPos.x += (flags & SPRITE_MIRROR_X) ? -dx : dx;
      screenPos.y += (flags & SPRITE_MIRROR_Y) ? -dy : dy;
    }
    first = false;
  }
}

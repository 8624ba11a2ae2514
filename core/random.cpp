// Random: the generator's 0..32767 modulo n, the first draw seeding it from timeGetTime; or the
// values of a test's script.
#include "core/random.h"

#include <vector>

#include "platform/sys/clock.h"
#include "platform/sys/random.h"

BOOL g_RandomSeeded = FALSE;

namespace {

struct RandomScript {
  bool active = false;
  bool broken = false;
  std::vector<int> values;
  size_t next = 0;
  std::vector<int> asked;
};

RandomScript& Script() {
  static RandomScript s;
  return s;
}

// Records n before anything else, so the calls that draw no value are counted too. A value outside
// the range sets broken but is still returned.
int ScriptedRandom(int n) {
  RandomScript& s = Script();
  s.asked.push_back(n);
  if (n == 0) return 0;
  if (s.next >= s.values.size()) {
    s.broken = true;
    return 0;
  }
  int v = s.values[s.next++];
  // Widened before negation, because the negative of the smallest int does not fit an int.
  long long limit = n < 0 ? -static_cast<long long>(n) : n;
  if (v < 0 || v >= limit) s.broken = true;
  return v;
}

}  // namespace

int Random(int n) {
  if (Script().active) return ScriptedRandom(n);
  if (n == 0) return 0;
  // Seeding waits for the first real draw; scripted calls and Random(0) return earlier and leave
  // the flag alone.
  if (!g_RandomSeeded) {
    sys::SeedRandom(timeGetTime());
    g_RandomSeeded = TRUE;
  }
  // The remainder takes the sign of the dividend, so n = -5 gives 0 to 4 just as 5 does.
  return sys::NextRandom() % n;
}

void RandomScript_Begin(const int* values, int count) {
  RandomScript& s = Script();
  // Starting from a fresh record drops the values, the asked ranges and the broken mark of an
  // earlier script.
  s = RandomScript();
  s.active = true;
  for (int i = 0; i < count; i++) s.values.push_back(values[i]);
}

void RandomScript_Push(int value) { Script().values.push_back(value); }

void RandomScript_End() { Script() = RandomScript(); }

BOOL RandomScript_Active() { return Script().active; }

int RandomScript_AskedCount() { return static_cast<int>(Script().asked.size()); }

int RandomScript_Asked(int i) {
  const RandomScript& s = Script();
  return i >= 0 && i < static_cast<int>(s.asked.size()) ? s.asked[i] : 0x7fffffff;
}

int RandomScript_Remaining() {
  const RandomScript& s = Script();
  return static_cast<int>(s.values.size() - s.next);
}

BOOL RandomScript_Broken() { return Script().broken; }

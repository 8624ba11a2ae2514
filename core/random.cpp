// Random: the generator's 0..32767 modulo n; the first draw seeds it from timeGetTime.
#include "core/random.h"

#include "platform/sys/clock.h"
#include "platform/sys/random.h"

BOOL g_RandomSeeded = FALSE;

int Random(int n) {
  if (n == 0) return 0;
  if (!g_RandomSeeded) {
    sys::SeedRandom(timeGetTime());
    g_RandomSeeded = TRUE;
  }
  return sys::NextRandom() % n;
}

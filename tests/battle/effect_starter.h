// A technique effect for the battle's tests: a task that keeps the effect-running flag set for a
// given time and reports a given number of hits through EffectImpact, spread over that time, and
// the starters of the effect table that record how the battle called them.
#pragma once

#include <cstdlib>
#include <vector>

#include "battle/effect_calls.h"
#include "core/task.h"
#include "media/sprite.h"

namespace effect_starter {

struct Call {
  int slot;  // the table entry
  int nTargets, targetIndex, nCasters, casterPair;
  std::vector<ISprite*> targets, casters;
};

struct Plan {
  DWORD ms = 1000;  // how long the flag stays set
  int hits = 0;     // EffectImpact calls, at equal steps within the time
  bool refuse = false;
};

inline Plan g_Plan;
inline std::vector<Call> g_Calls;

struct Work {
  DWORD elapsed;
  DWORD ms;
  int hits, done;
};

inline int Proc(TaskSlot* task, UINT message, DWORD ms) {
  Work* w = reinterpret_cast<Work*>(task->user);
  if (message == TASK_DESTROY) {
    std::free(w);
    task->user = 0;
    g_FxRunning = 0;
    return 0;
  }
  if (message != TASK_UPDATE || !w) return 1;
  w->elapsed += ms;
  while (w->done < w->hits && w->elapsed * (DWORD)w->hits >= (DWORD)(w->done + 1) * w->ms) {
    w->done += 1;
    EffectImpact();
  }
  return w->elapsed < w->ms ? 1 : 0;
}

// The task of the plan, or null when the plan refuses or an effect runs.
inline TaskSlot* Start() {
  if (g_Plan.refuse || g_FxRunning) return nullptr;
  TaskSlot* t = Task_Alloc();
  if (!t) return nullptr;
  Work* w = static_cast<Work*>(std::calloc(1, sizeof(Work)));
  w->ms = g_Plan.ms ? g_Plan.ms : 1;
  w->hits = g_Plan.hits;
  t->user = reinterpret_cast<DWORD_PTR>(w);
  t->proc = Proc;
  g_FxRunning = 1;
  return t;
}

template <int Slot>
TaskSlot* Six(ISprite** targets, int n, int index, ISprite** casters, int nc, int pair) {
  g_Calls.push_back({Slot, n, index, nc, pair, std::vector<ISprite*>(targets, targets + n),
                     std::vector<ISprite*>(casters, casters + nc)});
  return Start();
}

template <int Slot>
TaskSlot* Two(ISprite** units, int n) {
  g_Calls.push_back({Slot, n, 0, 0, 0, std::vector<ISprite*>(units, units + n), {}});
  return Start();
}

// Installs the recording starters in the table entries of the ids; Restore puts the table back.
class Installed {
 public:
  Installed() {
    for (int i = 0; i < TECHNIQUE_TABLE_SIZE; ++i) saved_[i] = g_TechniqueEffectTable[i];
    Restore();
  }
  ~Installed() { Restore(); }
  // The table as it was, no calls, the default plan.
  void Restore() {
    for (int i = 0; i < TECHNIQUE_TABLE_SIZE; ++i) g_TechniqueEffectTable[i] = saved_[i];
    g_Calls.clear();
    g_Plan = Plan();
  }
  // Entries of the ids 1 to 21 and 100 to 120 all record and start the plan.
  void All() { Fill<0>(); }

 private:
  template <int I>
  void Fill() {
    if constexpr (I < TECHNIQUE_TABLE_SIZE) {
      if (I < 21) g_TechniqueEffectTable[I].six = Six<I>;
      else g_TechniqueEffectTable[I].two = Two<I>;
      Fill<I + 1>();
    }
  }
  TechniqueEffectEntry saved_[TECHNIQUE_TABLE_SIZE];
};

}  // namespace effect_starter

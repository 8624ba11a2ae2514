// The rules the primitive files share: the task procedure of the types with a task of their own,
// and the pools' slots taken first-free, their update pass that ages each record with an update
// function, and their draw pass grouped by texture table entry.
#pragma once

#include <cstdlib>
#include <type_traits>

#include "core/task.h"
#include "effects/toolkit/fx_prim.h"

// The procedure of a primitive with a task of its own: its function decides each update (none
// ends it); with `pauses` a paused update gives its milliseconds back and a paused draw does
// nothing; destroy frees the record.
template <class R>
int FxPrim_OwnTaskProc(TaskSlot* task, UINT message, DWORD argument, bool pauses, void (*draw)(R*), void (*free)(R*)) {
  R* r = reinterpret_cast<R*>(task->user);
  if (!r) return 0;
  switch (message) {
    case TASK_UPDATE:
      if (pauses && FxPrim_PausedGiveBack(task, argument)) return 1;
      return r->fn ? r->fn(task, r, argument) : 0;
    case TASK_DRAW:
      if (draw && !(pauses && Fx_IsPaused())) draw(r);
      return 1;
    case TASK_DESTROY:
      free(r);
      task->user = 0;
      return 0;
    default: return 1;
  }
}

template <class Slot, size_t N>
struct FxPool {
  using Record = std::remove_pointer_t<decltype(Slot::record)>;
  Slot (&slots)[N];
  DWORD& count;
  FxPrimTextureEntry (&textures)[FX_PRIM_TEXTURES];
  TaskSlot*& task;
  DWORD firstFree = 0;  // no slot below it is free
  FxPrimRef last{};     // the creation the shared task's user word names

  // A zero-filled record in the first free slot with age 0; null when the pool is full.
  Record* Alloc() {
    if (count >= N) return nullptr;
    DWORD i = firstFree;
    while (i < N && slots[i].record) ++i;
    if (i == N) return nullptr;
    Record* r = static_cast<Record*>(std::calloc(1, sizeof(Record)));
    if (!r) return nullptr;
    r->slot = i;
    r->serial = FxPrim_NextSerial();
    slots[i].record = r;
    slots[i].age = 0;
    firstFree = i + 1;
    ++count;
    return r;
  }

  // Takes a record out of its slot (when it holds one) and frees it with its user data and texture.
  void Remove(Record* r) {
    if (!r) return;
    if (r->slot < N && slots[r->slot].record == r) {
      slots[r->slot].record = nullptr;
      if (r->slot < firstFree) firstFree = r->slot;
      --count;
    }
    Free(r);
  }

  static void Free(Record* r) {
    if (!r) return;
    FxPrim_FreeUser(&r->params.user);
    SafeReleaseSurface(&r->texture);
    std::free(r);
  }

  // Gives the texture use back, then removes the record.
  void Undo(Record* r) {
    if (r->grouped) FxPrim_TableRelease(textures, r->texture);
    r->grouped = 0;
    Remove(r);
  }

  // The record as a creator finishes it: registered in the table, with its function and tag,
  // under the shared task (taken when none runs). False when no task slot is free (then undone).
  bool Finish(Record* r, FxPrimFn fn, DWORD type, TaskProc proc) {
    r->grouped = FxPrim_TableAdd(textures, r->texture);
    r->fn = fn;
    r->type = type;
    if (!task) {
      TaskSlot* t = Task_Alloc();
      if (!t) {
        Undo(r);
        return false;
      }
      t->proc = proc;
      task = t;
    }
    task->user = (DWORD_PTR)r;
    last = FxPrimRef{r->serial, (uint16_t)r->type, (uint16_t)r->slot};
    return true;
  }

  // The last creation while the shared task's user word still names it, else a zero ref.
  FxPrimRef LastRef(const TaskSlot* t) const {
    if (!t || t != task || !t->active || last.serial == 0) return FxPrimRef{};
    const Record* r = slots[last.slot].record;
    return r && r->serial == last.serial && t->user == (DWORD_PTR)r ? last : FxPrimRef{};
  }

  // One update pass; false (the shared task ends) when it visited no record with a function.
  bool Update(TaskSlot* t, DWORD dt, bool readBackAge) {
    t->elapsed = 0;
    DWORD kept = 0, visited = 0;
    for (DWORD i = 0; i < N && kept < count; ++i) {
      Record* r = slots[i].record;
      if (!r) continue;
      if (!r->fn) {
        ++kept;
        continue;
      }
      ++visited;
      slots[i].age += dt;
      t->elapsed = slots[i].age;
      if (r->fn(t, r, dt)) {
        ++kept;
        // The function may have moved its record's age through the elapsed word.
        if (readBackAge && slots[i].record == r) slots[i].age = t->elapsed;
      } else if (slots[i].record == r) {
        Undo(r);
      }
    }
    return visited > 0;
  }

  // Per texture entry in table order: first(record) for the group's first record, build(record)
  // for each, then draw(entry); stops once every live record was seen.
  template <class First, class Build, class Draw>
  void DrawGroups(First first, Build build, Draw draw) {
    DWORD seen = 0;
    for (const FxPrimTextureEntry& e : textures) {
      if (e.uses == 0) continue;
      DWORD found = 0;
      for (DWORD i = 0; i < N && found < e.uses; ++i) {
        Record* r = slots[i].record;
        if (!r || !r->grouped || r->texture != e.texture) continue;
        if (found++ == 0) first(r);
        build(r);
      }
      draw(e);
      seen += found;
      if (seen >= count) break;
    }
  }

  // Every record freed, as the shared task's destroy message does.
  void DestroyAll(TaskSlot* t) {
    for (Slot& s : slots)
      if (Record* r = s.record) {
        if (r->grouped) FxPrim_TableRelease(textures, r->texture);
        s.record = nullptr;
        Free(r);
      }
    count = 0;
    firstFree = 0;
    if (task == t) task = nullptr;
  }
};

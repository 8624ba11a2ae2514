// Task pool: message order per pass, the 0 ms frame, ending by result, a full pool and
// procedures that change the pool while a pass runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/task.h"

namespace {

// Each task's user word points at its script: what to return for update and draw.
struct Script {
  int updateResult = 1;
  int drawResult = 1;
  std::vector<std::string>* events = nullptr;
  int name = 0;
  void (*onUpdate)(TaskSlot*) = nullptr;
  int destroys = 0;
};

int ScriptProc(TaskSlot* t, UINT msg, DWORD arg) {
  Script* s = reinterpret_cast<Script*>(t->user);
  const char* kinds[] = {"update", "draw", "destroy"};
  if (s->events) s->events->push_back(std::to_string(s->name) + ":" + kinds[msg] + ":" + std::to_string(arg));
  if (msg == TASK_DESTROY) {
    ++s->destroys;
    return 0;
  }
  if (msg == TASK_UPDATE) {
    if (s->onUpdate) s->onUpdate(t);
    return s->updateResult;
  }
  return s->drawResult;
}

TaskSlot* Start(Script* s) {
  TaskSlot* t = Task_Alloc();
  if (t) {
    t->proc = ScriptProc;
    t->user = reinterpret_cast<DWORD_PTR>(s);
  }
  return t;
}

// Tests end their own tasks before the scripts they point at go away.
class TaskPool : public testing::Test {
 protected:
  void SetUp() override {
    for (const TaskSlot& slot : g_TaskPool) ASSERT_EQ(slot.active, 0u);
  }
};

TEST_F(TaskPool, ZeroMillisecondFrameDrawsButDoesNotUpdate) {
  std::vector<std::string> ev;
  Script a{.events = &ev, .name = 1};
  TaskSlot* t = Start(&a);
  Task_UpdateAll(0);
  Task_DrawAll();
  EXPECT_EQ(t->elapsed, 0u);
  Task_UpdateAll(16);
  Task_UpdateAll(17);
  EXPECT_EQ(t->elapsed, 33u);
  EXPECT_EQ(ev, (std::vector<std::string>{"1:draw:0", "1:update:16", "1:update:17"}));
  Task_DestroyAll();
}

TEST_F(TaskPool, ZeroResultEndsTheTaskWithOneDestroy) {
  std::vector<std::string> ev;
  Script ending{.updateResult = 0, .events = &ev, .name = 1};
  Script drawEnding{.drawResult = 0, .events = &ev, .name = 2};
  Script staying{.events = &ev, .name = 3};
  TaskSlot* t1 = Start(&ending);
  TaskSlot* t2 = Start(&drawEnding);
  Start(&staying);
  Task_UpdateAll(5);
  Task_DrawAll();
  Task_UpdateAll(5);
  EXPECT_EQ(ev, (std::vector<std::string>{"1:update:5", "1:destroy:0", "2:update:5", "3:update:5", "2:draw:0",
                                          "2:destroy:0", "3:draw:0", "3:update:5"}));
  EXPECT_EQ(t1->active, 0u);
  EXPECT_EQ(t2->active, 0u);
  EXPECT_EQ(ending.destroys, 1);
  EXPECT_EQ(drawEnding.destroys, 1);
  Task_DestroyAll();
}

TEST_F(TaskPool, FullPoolRefusesAndDestroyAllFreesEverySlotOnce) {
  std::vector<Script> scripts(TASK_POOL_SIZE);
  for (Script& s : scripts) ASSERT_NE(Start(&s), nullptr);
  EXPECT_EQ(Task_Alloc(), nullptr);
  Task_DestroyAll();
  for (const Script& s : scripts) EXPECT_EQ(s.destroys, 1);
  for (const TaskSlot& slot : g_TaskPool) EXPECT_EQ(slot.active, 0u);
  TaskSlot* again = Task_Alloc();
  EXPECT_EQ(again, &g_TaskPool[0]);
  EXPECT_EQ(again->elapsed, 0u);
  EXPECT_EQ(again->user, 0u);
  again->active = 0;  // a slot that never ran is given back this way
}

Script g_spawned;
void SpawnIntoLowerSlot(TaskSlot*) {
  g_spawned = Script{};
  Start(&g_spawned);
}
void EndWholePool(TaskSlot*) { Task_DestroyAll(); }

TEST_F(TaskPool, ProceduresMayChangeThePoolDuringAPass) {
  // A task spawned into a slot the pass has passed runs next frame; a freed slot is reusable.
  Script first{.updateResult = 0};
  Script spawner{.onUpdate = SpawnIntoLowerSlot};
  Start(&first);
  Start(&spawner);
  Task_UpdateAll(10);
  EXPECT_EQ(first.destroys, 1);
  ASSERT_EQ(g_TaskPool[0].user, reinterpret_cast<DWORD_PTR>(&g_spawned));
  EXPECT_EQ(g_TaskPool[0].elapsed, 0u);
  Task_DestroyAll();

  // A task that ends the whole pool and then returns 0 is not destroyed a second time.
  Script ender{.updateResult = 0, .onUpdate = EndWholePool};
  Script other;
  Start(&ender);
  Start(&other);
  Task_UpdateAll(10);
  EXPECT_EQ(ender.destroys, 1);
  EXPECT_EQ(other.destroys, 1);
  for (const TaskSlot& slot : g_TaskPool) EXPECT_EQ(slot.active, 0u);
}

}  // namespace

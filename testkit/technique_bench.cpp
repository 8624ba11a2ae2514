// The technique bench: units on the effect stage, starts by effect id, the traced task and the
// sound and hit observers, frame snapshots, settling and the leak check.
#include "testkit/technique_bench.h"

#include <cstdio>
#include <cstring>

#include "battle/battle.h"
#include "battle/effect_calls.h"
#include "battle/stage.h"
#include "core/app_globals.h"
#include "core/task.h"
#include "effects/techniques/protocol.h"
#include "effects/toolkit/fx_core.h"
#include "media/movie.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "platform/win/win.h"
#include "testkit/sprite_writer.h"
#include "testkit/testdir.h"

namespace testkit {

namespace {

TechniqueBench* g_bench = nullptr;
EffectFrameProc g_inner = nullptr;
EffectTiming g_lastTiming = {};
int g_lastUpdateResult = 1;

std::vector<LPDIRECTSOUNDBUFFER> g_held;

constexpr int kFigureW = 20, kFigureH = 36;

// A standing figure in four poses (stand, act, hurt, faded), its colour by sprite number.
SpritePicture UnitPicture(int number) {
  static const uint32_t kBody[11] = {0x3060E0, 0xE06030, 0x30C060, 0xC0C030, 0xA040C0, 0x40B0B0,
                                     0xE0E0E0, 0x806040, 0x909090, 0x602080, 0x208060};
  int k = 0;
  for (int i = 0; i < 11; ++i)
    if (kBenchUnitNumbers[i] == number) k = i;
  SpritePicture p{kFigureW * 4, kFigureH, std::vector<uint32_t>((size_t)kFigureW * 4 * kFigureH, 0)};
  for (int pose = 0; pose < 4; ++pose) {
    uint32_t body = kBody[k];
    if (pose == 1) body = (body >> 1 & 0x7F7F7F) + 0x7F7F7F;  // lit
    if (pose == 2) body = 0xF02020;
    if (pose == 3) body = body >> 2 & 0x3F3F3F;
    for (int y = 0; y < kFigureH; ++y)
      for (int x = 0; x < kFigureW; ++x) {
        const bool head = y < 10 && (x - 10) * (x - 10) + (y - 5) * (y - 5) <= 20;
        const bool torso = y >= 10 && x >= 4 && x < 16;
        if (head || torso) p.pixels[(size_t)y * p.width + pose * kFigureW + x] = head ? 0xF0D0B0 : body;
      }
  }
  return p;
}

bool WriteUnitSprite(int number) {
  const std::string file = BenchUnitFile(number);
  const std::string image = file.substr(0, file.size() - 4) + ".bmp";
  SpriteWriter w(true);
  w.Image(image, 0).Picture(image, UnitPicture(number));
  for (int i = 0; i < 4; ++i)
    w.Frame({0, (uint16_t)(i + 1), (int16_t)(i * kFigureW), 0, kFigureW, kFigureH, -kFigureW / 2, -kFigureH});
  const bool plain = number == 9;  // the unit without "BAKE" and "FADEOUT"
  w.Anim("STAND", "s200p1,1");
  for (const char* l : {"DAMAGE", "FAINT", "FREEZE", "STONE"}) w.Anim(l, "s300p3");
  if (!plain) {
    w.Anim("BAKE", "s300p3");
    w.Anim("FADEOUT", "s300p4");
  }
  w.Anim("FADEIN", "s300p1");
  for (int i = 1; i <= 10; ++i) {
    w.Anim("ARIA" + std::to_string(i), "s300p2");
    w.Anim("CAST" + std::to_string(i), "s300p2");
  }
  return w.WriteAll(GameDir() + "/sprite", file);
}

EffectTiming* Timing(TaskSlot* t) { return reinterpret_cast<EffectTiming*>(t->user); }

int TracedProc(TaskSlot* t, UINT message, DWORD ms) {
  TechniqueBench* b = g_bench;
  EffectTiming* r = Timing(t);
  const DWORD before = r ? r->step : g_lastTiming.step;
  if (message == TASK_UPDATE && b) b->trace.updateMs.push_back(ms);
  if (message == TASK_DESTROY) {
    if (b) {
      b->trace.ended = g_lastUpdateResult == 0;
      b->trace.endMs = r ? r->totalMs : g_lastTiming.totalMs;
      b->task = nullptr;
    }
    return g_inner(t, message, ms);
  }
  const int result = g_inner(t, message, ms);
  if (message == TASK_UPDATE) g_lastUpdateResult = result;
  r = Timing(t);
  if (r) {
    if (b && r->step != before) b->trace.steps.push_back({r->step, r->totalMs});
    g_lastTiming = *r;
  }
  return result;
}

// The time of the running effect: its record while it lives, else the last seen.
EffectTiming Now() {
  if (g_bench && g_bench->task && g_bench->task->active && Timing(g_bench->task)) return *Timing(g_bench->task);
  return g_lastTiming;
}

void OnImpact() {
  if (!g_bench) return;
  const EffectTiming now = Now();
  g_bench->trace.impacts.push_back({now.totalMs, now.step});
}

std::string SoundName(const char* path) {
  if (!path) return "";
  std::string s = path;
  const size_t slash = s.find_last_of("\\/");
  if (slash != std::string::npos) s = s.substr(slash + 1);
  if (s.size() > 4 && s.compare(s.size() - 4, 4, ".wav") == 0) s.resize(s.size() - 4);
  return s;
}

void OnSoundFile(int event, const char* path, LONG volume, LPDIRECTSOUNDBUFFER buffer, int result) {
  if (event == SOUND_FILE_PLAY && buffer) g_held.push_back(buffer);
  if (event != SOUND_FILE_PLAY)
    for (size_t i = 0; i < g_held.size(); ++i)
      if (g_held[i] == buffer) {
        g_held.erase(g_held.begin() + (long)i);
        break;
      }
  if (!g_bench) return;
  const EffectTiming now = Now();
  g_bench->trace.sounds.push_back({event, SoundName(path), volume, buffer != nullptr && event == SOUND_FILE_PLAY,
                                   result, now.totalMs, now.step, buffer});
}

BenchUnitState UnitState(ISprite* s) {
  BenchUnitState u{};
  u.visible = s->IsVisible() != 0;
  u.blend = s->blend;
  u.alpha = s->alpha;
  u.label = s->animName;
  s->GetPosition(&u.position);
  return u;
}

void PumpMessages() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

}  // namespace

std::string BenchUnitFile(int spriteNumber) {
  char name[32];
  std::snprintf(name, sizeof name, "unit%02d.spk", spriteNumber);
  return name;
}

// Takes away the technique files a bench before may have left in the folder.
void RemoveTechniqueFiles() {
  const EffectAssetManifest toolkit = ToolkitAssetManifest();
  auto kept = [&](const std::string& name) {
    for (const EffectSpriteSpec& s : toolkit.sprites)
      if (s.file == name) return true;
    for (const EffectTextureSpec& t : toolkit.textures)
      if (t.name == name) return true;
    for (const EffectSoundSpec& s : toolkit.sounds)
      if (s.name == name) return true;
    return false;
  };
  for (const TechniqueAssetRow& row : TechniqueAssetRows()) {
    for (const std::string& f : row.sprites)
      if (!kept(f)) {
        std::remove((GameDir() + "/sprite/" + f).c_str());
        std::remove((GameDir() + "/sprite/" + f.substr(0, f.find('.')) + ".bmp").c_str());
      }
    for (const std::string& t : row.textures)
      if (!kept(t)) std::remove((GameDir() + "/texture/" + t).c_str());
    for (const std::string& n : row.sounds)
      if (!kept(n)) std::remove((GameDir() + "/sound/" + n + ".wav").c_str());
    for (const std::string& n : row.models) std::remove((GameDir() + "/model/" + n).c_str());
    for (const std::string& e : row.movies) {
      std::string name = TechniqueMovieSpec(e).name;
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".avi") != 0) name += ".avi";
      std::remove((GameDir() + "/movie/" + name).c_str());
    }
  }
}

bool TechniqueBench::Open(const TechniqueBenchOptions& options) {
  EffectStageOptions o = options.stage;
  o.assets = options.writeAssets ? TechniqueAssetManifest() : ToolkitAssetManifest();
  if (!options.writeAssets) RemoveTechniqueFiles();
  if (!stage.Open(o)) return false;
  for (int n : kBenchUnitNumbers)
    if (!WriteUnitSprite(n)) return false;
  g_bench = this;
  g_held.clear();
  DS_SetFileObserver(OnSoundFile);
  Tech_SetImpactObserver(OnImpact);
  AVI_Init();  // the combination techniques' movies
  stage.Run(160);  // the camera settles on the stage's default
  return Place({1}, {2});
}

void TechniqueBench::Close() {
  stage.EndBattle();
  for (ISprite* s : placed_) s->Release();
  placed_.clear();
  casters.clear(), targets.clear();
  DS_SetFileObserver(nullptr);
  Tech_SetImpactObserver(nullptr);
  g_bench = nullptr;
  g_held.clear();
  stage.Close();
  AVI_Exit();
}

bool TechniqueBench::Place(const std::vector<int>& casterNumbers, const std::vector<int>& targetNumbers) {
  for (ISprite* s : placed_) s->Release();
  placed_.clear();
  casters.clear(), targets.clear();
  for (ISprite* u : stage.units)
    if (u) u->SetVisible(0);
  // Rows of up to four across the side's line, two units apart, further rows behind.
  auto place = [&](const std::vector<int>& numbers, float x0, float back, std::vector<ISprite*>* out) {
    const int n = (int)numbers.size();
    for (int i = 0; i < n; ++i) {
      ISprite* s = LoadSprite(BenchUnitFile(numbers[(size_t)i]).c_str(), 1);
      if (!s) return false;
      placed_.push_back(s);
      const int row = i / 4, inRow = n - row * 4 < 4 ? n - row * 4 : 4;
      const float z = -5.0f + ((1.0f - (float)inRow) / 2.0f + (float)(i % 4)) * 2.0f;
      s->SetPosition(Vec3(x0 + back * (float)row, 0.0f, z));
      s->SetAnimation("STAND", FX_FLAGS_LOOP, 0);
      s->user = (DWORD_PTR)(intptr_t)numbers[(size_t)i];
      out->push_back(s);
    }
    return true;
  };
  return place(casterNumbers, 9.0f, 1.5f, &casters) && place(targetNumbers, 5.0f, -1.5f, &targets);
}

TaskSlot* TechniqueBench::Start(int effectId, int colour, bool combination) {
  trace = BenchTrace();
  benchMs_ = 0;
  g_lastTiming = {};
  g_lastUpdateResult = 1;
  baseline_ = stage.Counts();
  // The battle's block: the targets, then the casters.
  block_.assign(targets.begin(), targets.end());
  block_.insert(block_.end(), casters.begin(), casters.end());
  ISprite** t = block_.empty() ? nullptr : block_.data();
  ISprite** c = t ? t + targets.size() : nullptr;
  const int nt = (int)targets.size(), nc = (int)casters.size();
  TaskSlot* task = nullptr;
  if (effectId >= 1 && effectId <= 21) {
    TechStart6 f = g_TechniqueEffectTable[effectId - 1].six;
    task = f ? f(nt ? t : nullptr, nt, 0, c, nc, combination ? 0x10000 : 0) : nullptr;
  } else if (effectId >= 100 && effectId <= 120) {
    TechStart2 f = g_TechniqueEffectTable[21 + effectId - 100].two;
    task = f ? f(nt ? t : nullptr, nt) : nullptr;
  } else if (effectId == kBenchSpellHit || effectId == kBenchHitSpark) {
    ISprite* at = targets.empty() ? nullptr : targets[0];
    if (effectId == kBenchHitSpark) {
      Fx_HitSparkAtUnit(at, colour);
      return nullptr;
    }
    Vec3 p = Tech_UnitPosition(at);
    const int number = TechSpriteNumber(at);
    task = TechSpellHit_Start(p.x, p.y + (number == 66 || number == 68 ? 1.5f : 0.5f), p.z, colour);
  }
  if (!task) return nullptr;
  g_inner = task->proc;
  task->proc = TracedProc;
  this->task = task;
  // The first step as the starter left it (a combination may begin past its cut-in).
  trace.steps.push_back({task->user ? reinterpret_cast<const EffectTiming*>(task->user)->step : 0, 0});
  return task;
}

void TechniqueBench::Step(DWORD dt) {
  stage.Step(dt);
  benchMs_ += dt;
  Snapshot();
}

DWORD TechniqueBench::RunToEnd(DWORD dt, DWORD limitMs) {
  for (DWORD t = 0; task && t < limitMs; t += dt) Step(dt);
  return benchMs_;
}

void TechniqueBench::Settle(DWORD ms, DWORD dt) {
  for (DWORD t = 0; t < ms; t += dt) {
    Step(dt);
    PumpMessages();
  }
}

std::string TechniqueBench::Leaks() const {
  const EffectStageCounts now = stage.Counts();
  std::string out;
  auto check = [&](const char* what, int before, int after) {
    if (before != after) out += std::string(what) + " " + std::to_string(before) + " -> " + std::to_string(after) + "; ";
  };
  check("tasks", baseline_.tasks, now.tasks);
  check("sprites", baseline_.sprites, now.sprites);
  check("surfaces", baseline_.surfaces, now.surfaces);
  check("sound slots", baseline_.soundSlots, now.soundSlots);
  check("3D sounds", baseline_.sounds3D, now.sounds3D);
  check("listener", baseline_.listener, now.listener);
  if (Fx_CountOwnedSprites() != 0) out += "owned sprites " + std::to_string(Fx_CountOwnedSprites()) + "; ";
  if (!g_held.empty()) out += "held buffers " + std::to_string(g_held.size()) + "; ";
  return out;
}

void TechniqueBench::Snapshot() {
  BenchFrame f{};
  f.benchMs = benchMs_;
  f.effectLive = task != nullptr;
  const EffectTiming now = Now();
  f.totalMs = now.totalMs, f.step = now.step;
  f.running = g_FxRunning, f.paused = g_FxPaused, f.movie = g_FxMoviePlaying;
  f.lookAt = g_BattleLookAt;
  f.yaw = g_BattleCamYaw, f.pitch = g_BattleCamPitch, f.distance = g_BattleCamDistance;
  for (int i = 0; i < 4; ++i) f.colour[i] = g_BattleColorScale[i];
  f.nearZ = g_BattleNearZ, f.farZ = g_BattleFarZ, f.fov = g_BattleFov;
  for (LPDIRECTSOUNDBUFFER b : g_held) {
    LONG v = 0;
    b->GetVolume(&v);
    f.loopVolumes.push_back(v);
  }
  for (ISprite* s : casters) f.casters.push_back(UnitState(s));
  for (ISprite* s : targets) f.targets.push_back(UnitState(s));
  trace.frames.push_back(std::move(f));
}

std::vector<std::string> BenchTrace::SoundsInStep(DWORD step) const {
  std::vector<std::string> out;
  for (const BenchSound& s : sounds)
    if (s.event == SOUND_FILE_PLAY && s.step == step) out.push_back(s.name);
  return out;
}

int BenchTrace::CountSound(const std::string& name) const {
  int n = 0;
  for (const BenchSound& s : sounds) n += s.event == SOUND_FILE_PLAY && s.name == name;
  return n;
}

const BenchStepMark* BenchTrace::Step(DWORD step) const {
  for (const BenchStepMark& m : steps)
    if (m.step == step) return &m;
  return nullptr;
}

std::string BenchTrace::Dump() const {
  std::string out;
  char line[256];
  for (const BenchStepMark& m : steps) {
    std::snprintf(line, sizeof line, "step %u at %u ms\n", m.step, m.startMs);
    out += line;
  }
  for (const BenchImpact& i : impacts) {
    std::snprintf(line, sizeof line, "impact at %u ms (step %u)\n", i.totalMs, i.step);
    out += line;
  }
  static const char* const kEvents[3] = {"play", "stop", "release"};
  for (const BenchSound& s : sounds) {
    std::snprintf(line, sizeof line, "%s %s%s at %ld (result %d) at %u ms (step %u)\n", kEvents[s.event % 3],
                  s.name.c_str(), s.held ? " held" : "", (long)s.volume, s.result, s.totalMs, s.step);
    out += line;
  }
  std::snprintf(line, sizeof line, "%s at %u ms\n", ended ? "ended" : "destroyed", endMs);
  out += line;
  return out;
}

}  // namespace testkit

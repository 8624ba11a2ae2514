// Positional sound of effects: the 3D listener at the effect camera's eye, and ISound3D, one
// positioned sound holding the buffers the sound library hands it.
#include "core/files.h"
#include "core/settings.h"
#include "effects/toolkit/fx_core.h"
#include "media/sound.h"

// Keeps a DirectSound listener at the effect camera and wraps single positioned sounds. Moves of
// sounds and listener are deferred, and the commit in FxSnd_UpdateListener applies them together,
// so it has to run after positions are set. Velocities for the Doppler effect come from the
// difference between the new position and the one last stored.
LPDIRECTSOUND3DLISTENER g_FxListener = nullptr;

namespace {
// When set, the next listener update uses zero velocity, so a camera cut is not heard as a very
// fast movement.
BOOL g_resetVelocity = 0;
float g_distanceFactor = 30.0f, g_rolloffFactor = 1.0f, g_dopplerFactor = 10.0f;
int g_live = 0;
}  // namespace

LPDIRECTSOUND3DLISTENER FxSnd_CreateListener() {
  if (!g_DirectSound) return nullptr;
  // The old listener is let go first, so calling this again does not leak it.
  FxSnd_ReleaseListener();
  g_FxListener = DS_CreateListener();
  if (g_FxListener) g_resetVelocity = 1;
  return g_FxListener;
}

void FxSnd_ReleaseListener() {
  if (!g_FxListener) return;
  g_FxListener->Release();
  g_FxListener = nullptr;
}

int FxSnd_UpdateListener() {
  if (!g_FxListener) return 0;
  Vec3 eye, target;
  FxCam_GetEye(&eye);
  FxCam_GetTarget(&target);
  Vec3 v(0, 0, 0);
  if (!g_resetVelocity) {
    D3DVECTOR at = {};
    g_FxListener->GetPosition(&at);
    // The distance moved since the last update, not a speed per second, so it depends on how often
    // this is called.
    v = eye - Vec3(at.x, at.y, at.z);
  }
  g_resetVelocity = 0;
  const Vec3 front = target - eye;
  g_FxListener->SetVelocity(v.x, v.y, v.z, DS3D_DEFERRED);
  g_FxListener->SetPosition(eye.x, eye.y, eye.z, DS3D_DEFERRED);
  g_FxListener->SetOrientation(front.x, front.y, front.z, 0, 1, 0, DS3D_DEFERRED);
  g_FxListener->SetDistanceFactor(g_distanceFactor, DS3D_DEFERRED);
  g_FxListener->SetRolloffFactor(g_rolloffFactor, DS3D_DEFERRED);
  g_FxListener->SetDopplerFactor(g_dopplerFactor, DS3D_DEFERRED);
  g_FxListener->CommitDeferredSettings();
  return 1;
}

void FxSnd_ResetVelocity() { g_resetVelocity = 1; }
void FxSnd_SetDistanceFactor(float value) { g_distanceFactor = value; }
void FxSnd_SetRolloffFactor(float value) { g_rolloffFactor = value; }
void FxSnd_SetDopplerFactor(float value) { g_dopplerFactor = value; }
void FxSnd_SetFactors(float distance, float rolloff, float doppler) {
  g_distanceFactor = distance;
  g_rolloffFactor = rolloff;
  g_dopplerFactor = doppler;
}

// Scales the global volume by percent and maps it to hundredths of a decibel: 80 at 50 percent
// gives 40, then 4000, then -6000. The cast comes before the subtraction so that the result can go
// negative.
LONG FxSnd_Volume(DWORD percent) { return (LONG)(((g_SoundVolume * percent) / 100 * 10000) / 100) - 10000; }

// The minimum distance is copied from the distance factor at this moment; changing the factor
// later does not alter existing sounds.
ISound3D::ISound3D()
    : buffer(nullptr), buffer3D(nullptr), minDistance(g_distanceFactor), maxDistance(1.0e9f), volume(100), positionReset(0) {
  ++g_live;
}

// Succeeds only with both the plain and the 3D buffer. The distances set before loading are
// applied here, as their setters could only store them.
int ISound3D::Load(const char* name) {
  if (!name) return 0;
  if (!DS_PlayFile(ResolvePath(PATH_SOUND, name), FxSnd_Volume(volume), &buffer, &buffer3D)) return 0;
  if (buffer3D) {
    buffer3D->SetMinDistance(minDistance, DS3D_IMMEDIATE);
    buffer3D->SetMaxDistance(maxDistance, DS3D_IMMEDIATE);
  }
  return buffer && buffer3D ? 1 : 0;
}

void ISound3D::Play(BOOL loop) {
  if (!buffer) return;
  buffer->SetVolume(FxSnd_Volume(volume));
  DS_Play(buffer, loop ? DSBPLAY_LOOPING : 0);
  // Makes the next SetPosition use zero velocity, so moving a replayed sound to a new place causes
  // no Doppler jump.
  positionReset = 1;
}

void ISound3D::SetPosition(const Vec3* p) {
  if (!buffer3D || !p) return;
  Vec3 v(0, 0, 0);
  if (positionReset) {
    positionReset = 0;
  } else {
    D3DVECTOR at = {};
    buffer3D->GetPosition(&at);
    v = *p - Vec3(at.x, at.y, at.z);
  }
  buffer3D->SetVelocity(v.x, v.y, v.z, DS3D_DEFERRED);
  buffer3D->SetPosition(p->x, p->y, p->z, DS3D_DEFERRED);
}

void ISound3D::SetPositionXYZ(float x, float y, float z) {
  const Vec3 p(x, y, z);
  SetPosition(&p);
}

void ISound3D::SetVolume(DWORD percent) {
  volume = percent;
  if (buffer) buffer->SetVolume(FxSnd_Volume(volume));
}

void ISound3D::SetMinDistance(float value) {
  minDistance = value;
  if (buffer3D) buffer3D->SetMinDistance(value, DS3D_DEFERRED);
}

void ISound3D::SetMaxDistance(float value) {
  maxDistance = value;
  if (buffer3D) buffer3D->SetMaxDistance(value, DS3D_DEFERRED);
}

// Leaves the stored volume alone, so the next Play or SetVolume brings the sound back.
void ISound3D::Silence() {
  if (buffer) buffer->SetVolume(DSBVOLUME_MIN);
}

// Deletes the object, so the pointer is dead after this call. A buffer still held is stopped
// first.
int ISound3D::Release() {
  if (buffer) DS_StopFile(buffer);
  buffer = nullptr;
  buffer3D = nullptr;
  --g_live;
  delete this;
  return 0;
}

// The object is handed out even when loading fails and 0 is returned, so the caller has to release
// it in both cases.
int FxSnd_Create(const char* name, ISound3D** out) {
  if (!out) return 0;
  *out = new ISound3D();
  return (*out)->Load(name);
}

void FxSnd_PlayAt(const char* name, const Vec3* position) {
  ISound3D* s = new ISound3D();
  if (s->Load(name)) {
    s->SetPosition(position);
    s->Play(0);
    // The slot keeps the buffer until it has played; the object lets go of it.
    DS_ReleaseHolder(s->buffer);
    // Release stops any buffer the object still holds, so without clearing it the sound would be
    // cut off at once.
    s->buffer = nullptr;
    s->buffer3D = nullptr;
  }
  s->Release();
}

int FxSnd_LiveCount() { return g_live; }

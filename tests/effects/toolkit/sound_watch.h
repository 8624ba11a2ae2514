// Tells which of the effect files' sounds started since the last look: each new buffer in the
// sound library's slots is named by its length, which the manifest gives every sound apart.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "media/sound.h"
#include "testkit/effect_assets.h"

class SoundWatch {
 public:
  explicit SoundWatch(const std::vector<std::string>& names) : names_(names) { Poll(); }
  // The sounds started since the last call, in slot order.
  std::vector<std::string> Poll() {
    std::vector<std::string> started;
    const testkit::EffectAssetManifest m = testkit::ToolkitAssetManifest();
    for (const SoundSlot& s : g_SoundSlots) {
      if (!s.buffer || seen_.count(s.buffer)) continue;
      seen_.insert(s.buffer);
      DSBCAPS caps = {};
      caps.dwSize = sizeof caps;
      s.buffer->GetCaps(&caps);
      for (const std::string& n : names_)
        if ((DWORD)(22050 * testkit::EffectSoundMs(m, n) / 1000) * 2 == caps.dwBufferBytes) started.push_back(n);
    }
    return started;
  }

 private:
  std::vector<std::string> names_;
  std::set<LPDIRECTSOUNDBUFFER> seen_;
};

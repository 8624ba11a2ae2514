// A page of the effect gallery: what it starts on the settled stage and the milliseconds after
// the start at which it dumps frames. Pages of later pieces live in files of their own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/sys/types.h"
#include "testkit/effect_stage.h"

struct FxGalleryPage {
  const char* name;
  std::function<void()> start;
  std::vector<DWORD> shots;  // ms after the start
};

// The toolkit's ready-made parts (see fx_gallery_parts.cpp).
std::vector<FxGalleryPage> FxGalleryPartsPages();
// The screen and strike pieces (see fx_gallery_screen.cpp).
std::vector<FxGalleryPage> FxGalleryScreenPages();

// The technique effects' pages, each on the technique bench (see fx_gallery_techniques.cpp):
// the page's exit code, or -1 when the name is no technique page.
int FxGalleryTechniquePage(const testkit::EffectStageOptions& options, const std::string& pageName,
                           const std::string& prefix);
std::vector<std::string> FxGalleryTechniquePageNames();

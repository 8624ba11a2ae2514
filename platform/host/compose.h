// The main window's frame as both hosts build it: the client picture below the menu bar rows
// (or under them in full screen), with the window layer's overlay drawn on top.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/host.h"

namespace host {

class FrameCompositor {
 public:
  void SetClient(const PixelView& picture);  // converted to XRGB8888 and kept
  void SetBarRows(int rows) { barRows_ = rows < 0 ? 0 : rows; }
  int BarRows() const { return barRows_; }
  void SetFullScreen(bool on) { fullScreen_ = on; }
  void SetHook(ComposeHook hook, void* user) { hook_ = hook, hookUser_ = user; }
  void Compose();  // rebuilds the frame from the client picture and the hook

  bool HasClient() const { return !client_.empty(); }
  PixelView Client();
  PixelView Frame();
  int FrameWidth() const { return frameW_; }
  int FrameHeight() const { return frameH_; }
  // Top row of the client picture in the frame.
  int ClientTop() const { return fullScreen_ ? 0 : barRows_; }

 private:
  std::vector<uint32_t> client_;
  int clientW_ = 0, clientH_ = 0;
  std::vector<uint32_t> frame_;
  int frameW_ = 0, frameH_ = 0;
  int barRows_ = 0;
  bool fullScreen_ = false;
  ComposeHook hook_ = nullptr;
  void* hookUser_ = nullptr;
};

PixelView XrgbView(std::vector<uint32_t>& pixels, int width, int height);
bool WritePng(const char* path, const uint32_t* xrgb, int width, int height);

}  // namespace host

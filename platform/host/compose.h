// The main window's frame as both hosts build it: the client picture below the menu bar rows
// (or under them in full screen), with the window layer's overlay drawn on top.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/host.h"

namespace host {

// The client picture is kept in its own format (a copy of its rows) and converted to XRGB8888
// only when the frame or the client is asked for, at most once per picture.
class FrameCompositor {
 public:
  void SetClient(const PixelView& picture);
  void SetBarRows(int rows) { barRows_ = rows < 0 ? 0 : rows; }
  int BarRows() const { return barRows_; }
  void SetFullScreen(bool on) { fullScreen_ = on; }
  void SetHook(ComposeHook hook, void* user) { hook_ = hook, hookUser_ = user; }
  void Compose();  // the frame is rebuilt from the client picture and the hook when next asked for

  bool HasClient() const { return clientW_ > 0; }
  PixelView Client();
  PixelView Frame();
  int FrameWidth() const { return frameW_; }
  int FrameHeight() const { return frameH_; }
  // Top row of the client picture in the frame.
  int ClientTop() const { return fullScreen_ ? 0 : barRows_; }

  // The client picture as presented: its rows as they came, kind and all.
  PixelView Raw() const;

 private:
  void BuildFrame();
  std::vector<uint8_t> raw_;
  PixelKind rawKind_ = PixelKind::Unknown;
  int rawPitch_ = 0;
  std::vector<uint32_t> client_;
  bool clientStale_ = false, frameStale_ = true;
  int clientW_ = 0, clientH_ = 0;
  std::vector<uint32_t> frame_;
  int frameW_ = 0, frameH_ = 0;
  int barRows_ = 0;
  bool fullScreen_ = false;
  ComposeHook hook_ = nullptr;
  void* hookUser_ = nullptr;
};

PixelView XrgbView(std::vector<uint32_t>& pixels, int width, int height);
// Converts a picture into XRGB8888 rows dstStride pixels apart (red, green and blue widened by
// repeating their top bits; alpha dropped).
void ConvertRowsToXrgb(const PixelView& src, uint32_t* dst, size_t dstStride);
bool WritePng(const char* path, const uint32_t* xrgb, int width, int height);

}  // namespace host

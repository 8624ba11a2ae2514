// The headless host: deterministic clock, queued input and recorded output for tests.
#include "platform/host/headless.h"

#include <png.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace host {

namespace {

inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
inline uint32_t Expand4(uint32_t v) { return (v << 4) | v; }

}  // namespace

void ConvertToXrgb(const PixelView& src, std::vector<uint32_t>* out) {
  out->assign((size_t)src.width * src.height, 0);
  if (!src.Valid()) return;
  for (int y = 0; y < src.height; ++y) {
    const uint8_t* row = src.Row(y);
    uint32_t* dst = out->data() + (size_t)y * src.width;
    for (int x = 0; x < src.width; ++x) {
      uint32_t p = 0;
      switch (src.kind) {
        case PixelKind::RGB565: {
          uint16_t v;
          std::memcpy(&v, row + x * 2, 2);
          p = (Expand5(v >> 11) << 16) | (Expand6((v >> 5) & 63) << 8) | Expand5(v & 31);
          break;
        }
        case PixelKind::XRGB1555:
        case PixelKind::ARGB1555: {
          uint16_t v;
          std::memcpy(&v, row + x * 2, 2);
          p = (Expand5((v >> 10) & 31) << 16) | (Expand5((v >> 5) & 31) << 8) | Expand5(v & 31);
          break;
        }
        case PixelKind::ARGB4444: {
          uint16_t v;
          std::memcpy(&v, row + x * 2, 2);
          p = (Expand4((v >> 8) & 15) << 16) | (Expand4((v >> 4) & 15) << 8) | Expand4(v & 15);
          break;
        }
        case PixelKind::XRGB8888:
        case PixelKind::ARGB8888:
          std::memcpy(&p, row + x * 4, 4);
          p &= 0xFFFFFF;
          break;
        case PixelKind::RGB888:
          p = (uint32_t)row[x * 3] | ((uint32_t)row[x * 3 + 1] << 8) | ((uint32_t)row[x * 3 + 2] << 16);
          break;
        default:
          break;
      }
      dst[x] = p;
    }
  }
}

HeadlessHost::HeadlessHost() = default;
HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::AdvanceClock(uint32_t ms) {
  clock_ += ms;
  MixAudioUpTo(clock_);
}

void HeadlessHost::SetClock(uint32_t ms) {
  clock_ = ms;
  MixAudioUpTo(clock_);
}

void HeadlessHost::PushEvent(const Event& e) { events_.push_back(e); }
void HeadlessHost::PushAnswer(int answer) { answers_.push_back(answer); }

void HeadlessHost::SetDesktopMode(int width, int height, int bits) {
  desktopW_ = width;
  desktopH_ = height;
  desktopBits_ = bits;
}

bool HeadlessHost::PollEvent(Event* out) {
  if (events_.empty()) return false;
  *out = events_.front();
  events_.pop_front();
  return true;
}

void HeadlessHost::WaitEvent(uint32_t) {}

void HeadlessHost::DesktopMode(int* width, int* height, int* bits) {
  if (width) *width = desktopW_;
  if (height) *height = desktopH_;
  if (bits) *bits = desktopBits_;
}

void HeadlessHost::Present(const PixelView& picture) {
  ConvertToXrgb(picture, &frame_);
  frameW_ = picture.width;
  frameH_ = picture.height;
}

PixelView HeadlessHost::LastPresented() {
  PixelView v;
  if (frame_.empty()) return v;
  v.bits = reinterpret_cast<uint8_t*>(frame_.data());
  v.width = frameW_;
  v.height = frameH_;
  v.pitch = frameW_ * 4;
  v.kind = PixelKind::XRGB8888;
  return v;
}

uint32_t HeadlessHost::OpenWindow(int, int, const char*) { return nextWindow_++; }
void HeadlessHost::PresentWindow(uint32_t, const PixelView& picture) { Present(picture); }
void HeadlessHost::CloseWindow(uint32_t) {}

void HeadlessHost::SetCursorImage(const PixelView* argb, int hotX, int hotY) {
  cursorHidden_ = argb == nullptr;
  cursorHotX_ = hotX;
  cursorHotY_ = hotY;
}

void HeadlessHost::WarpMouse(int x, int y) {
  Event e;
  e.type = EventType::MouseMove;
  e.x = x;
  e.y = y;
  events_.push_back(e);
}

bool HeadlessHost::OpenAddress(const char* address) {
  addresses_.push_back(address ? address : "");
  return true;
}

bool HeadlessHost::OpenAudio(int rate, AudioCallback callback, void* user) {
  if (!AudioAvailable || rate <= 0 || !callback) return false;
  audioCb_ = callback;
  audioUser_ = user;
  audioRate_ = rate;
  audioMixedFrames_ = 0;
  audioStartMs_ = clock_;
  return true;
}

void HeadlessHost::CloseAudio() { audioCb_ = nullptr; }

void HeadlessHost::MixAudioUpTo(uint32_t ms) {
  if (!audioCb_) return;
  uint64_t due = (uint64_t)(uint32_t)(ms - audioStartMs_) * (uint64_t)audioRate_ / 1000;
  while (audioMixedFrames_ < due) {
    int n = (int)std::min<uint64_t>(due - audioMixedFrames_, 4096);
    size_t at = audio_.size();
    audio_.resize(at + (size_t)n * 2);
    audioCb_(audioUser_, audio_.data() + at, n);
    audioMixedFrames_ += (uint64_t)n;
  }
}

bool HeadlessHost::TakeScriptedAnswer(int* answer) {
  if (answers_.empty()) return false;
  *answer = answers_.front();
  answers_.pop_front();
  return true;
}

bool HeadlessHost::DumpFrame(const std::string& pngPath) {
  if (frame_.empty()) return false;
  FILE* f = std::fopen(pngPath.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, (png_uint_32)frameW_, (png_uint_32)frameH_, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row((size_t)frameW_ * 3);
  for (int y = 0; y < frameH_; ++y) {
    const uint32_t* src = frame_.data() + (size_t)y * frameW_;
    for (int x = 0; x < frameW_; ++x) {
      row[x * 3] = (uint8_t)(src[x] >> 16);
      row[x * 3 + 1] = (uint8_t)(src[x] >> 8);
      row[x * 3 + 2] = (uint8_t)src[x];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

}  // namespace host

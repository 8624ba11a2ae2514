// The headless host: deterministic clock, queued input and recorded output for tests.
#include "platform/host/headless.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

using namespace px;

}  // namespace

HeadlessHost::HeadlessHost() = default;
HeadlessHost::~HeadlessHost() = default;

// The audio callback runs inside this call, on the caller's thread, so the recording follows the
// test's clock and not real time.
void HeadlessHost::AdvanceClock(uint32_t ms) {
  clock_ += ms;
  MixAudioUpTo(clock_.load());
}

void HeadlessHost::SetClock(uint32_t ms) {
  clock_ = ms;
  MixAudioUpTo(clock_.load());
}

void HeadlessHost::PushEvent(const Event& e) { events_.push_back(e); }
void HeadlessHost::PushAnswer(int answer) { answers_.push_back(answer); }

void HeadlessHost::SetDesktopMode(int width, int height, int bits) {
  desktopW_ = width;
  desktopH_ = height;
  desktopBits_ = bits;
}

bool HeadlessHost::PollEvent(Event* out) {
  // Steps that have come due since the last call join the queue first, so a caller that moves the
  // clock itself still gets its drive input here without calling Idle.
  ReleaseDueSteps();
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
  main_.SetClient(picture);
  lastWindow_ = 0;
}

PixelView HeadlessHost::LastPresented() { return main_.Client(); }

void HeadlessHost::PlaceMainWindow(int x, int y, int width, int height, bool known) {
  const DisplayRect desktop = {0, 0, desktopW_, desktopH_};
  int fx = x, fy = y;
  FitOnDisplays(&desktop, 1, width, height, known, &fx, &fy);
  placeX_ = fx;
  placeY_ = fy;
  // A 640 x 480 frame asked for at (500, 0) on the 1024 x 768 desktop is shifted to x = 384, and
  // the event reports it. With `known` false the event is sent even if the centred place equals
  // the one asked for.
  if (fx != x || fy != y || !known) events_.push_back(MovedEvent(fx, fy));
}

void HeadlessHost::MoveMainWindow(int x, int y) {
  placeX_ = x;
  placeY_ = y;
  events_.push_back(MovedEvent(x, y));
}

void HeadlessHost::ShowMainWindow(bool show) {
  shown_ = show;
  // Composing here gives LastFrame something to return for a window shown before its first
  // Present.
  if (show && main_.FrameWidth() == 0) main_.Compose();
}

void HeadlessHost::SetFullScreen(bool on) {
  fullScreen_ = on;
  main_.SetFullScreen(on);
  main_.Compose();
}

void HeadlessHost::SetMenuBarHeight(int rows) {
  main_.SetBarRows(rows);
  main_.Compose();
}

void HeadlessHost::SetComposeHook(ComposeHook hook, void* user) {
  main_.SetHook(hook, user);
  main_.Compose();
}

void HeadlessHost::Recompose() {
  main_.Compose();
  lastWindow_ = 0;
}

PixelView HeadlessHost::LastFrame() {
  // Ids of extra windows start at 1, so with lastWindow_ at 0 the loop matches none and the main
  // frame is used.
  for (Extra& e : extras_)
    if (e.id == lastWindow_) return XrgbView(e.pixels, e.w, e.h);
  if (!main_.HasClient() && !shown_) return PixelView();
  return main_.Frame();
}

uint32_t HeadlessHost::OpenWindow(int, int, const char*) {
  // The size asked for is not kept: the window stays 0 x 0 until PresentWindow gives it a picture,
  // and opening it does not change what LastFrame returns.
  extras_.push_back(Extra{nextWindow_, {}, 0, 0});
  return nextWindow_++;
}

void HeadlessHost::PresentWindow(uint32_t id, const PixelView& picture) {
  for (Extra& e : extras_)
    if (e.id == id) {
      ConvertToXrgb(picture, &e.pixels);
      e.w = picture.width;
      e.h = picture.height;
      lastWindow_ = id;
    }
}

void HeadlessHost::CloseWindow(uint32_t id) {
  for (size_t i = 0; i < extras_.size(); ++i)
    if (extras_[i].id == id) extras_.erase(extras_.begin() + (ptrdiff_t)i);
  if (lastWindow_ == id) lastWindow_ = 0;
}

void HeadlessHost::SetCursorImage(const PixelView* argb, int hotX, int hotY) {
  cursorHidden_ = argb == nullptr;
  cursorHotX_ = hotX;
  cursorHotY_ = hotY;
}

// The window layer posts the mouse move that a warp causes; the host only remembers where
// the pointer is.
void HeadlessHost::WarpMouse(int x, int y) {
  mouseX_ = x;
  mouseY_ = y;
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
  // The total due is worked out from the start of the audio, so rounding does not add up: at 22050
  // Hz, 16 ms gives 352 frames and 32 ms gives 705, making the second step 353. The 32-bit
  // subtraction stays right when the clock wraps.
  uint64_t due = (uint64_t)(uint32_t)(ms - audioStartMs_) * (uint64_t)audioRate_ / 1000;
  while (audioMixedFrames_ < due) {
    int n = (int)std::min<uint64_t>(due - audioMixedFrames_, 4096);
    size_t at = audio_.size();
    audio_.resize(at + (size_t)n * 2);
    audioCb_(audioUser_, audio_.data() + at, n);
    audioMixedFrames_ += (uint64_t)n;
  }
  if (AudioKeepMs) {
    // At 22050 Hz the default 10000 ms is 441000 samples, so the buffer is cut back to that size
    // once it passes 882000.
    const size_t keep = (size_t)((uint64_t)AudioKeepMs * (uint64_t)audioRate_ / 1000) * 2;
    if (audio_.size() > 2 * keep) audio_.erase(audio_.begin(), audio_.end() - (ptrdiff_t)keep);
  }
}

bool HeadlessHost::TakeScriptedAnswer(int* answer) {
  if (answers_.empty()) return false;
  *answer = answers_.front();
  answers_.pop_front();
  return true;
}

bool HeadlessHost::DumpFrame(const std::string& pngPath) {
  PixelView f = LastFrame();
  if (!f.Valid()) return false;
  return WritePng(pngPath.c_str(), reinterpret_cast<const uint32_t*>(f.bits), f.width, f.height);
}

bool HeadlessHost::LoadDrive(const DriveScript& script) {
  drive_ = script;
  driveNext_ = 0;
  driving_ = true;
  ReleaseDueSteps();
  return true;
}

bool HeadlessHost::LoadDriveFile(const std::string& path, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    text.append(buf, n);
    if (text.size() > (16u << 20)) {
      std::fclose(f);
      if (error) *error = path + " is too large";
      return false;
    }
  }
  std::fclose(f);
  DriveScript script;
  // drive_ is replaced after a full parse, so a bad file leaves any script already running as it
  // was.
  if (!ParseDrive(text, &script, error)) return false;
  return LoadDrive(script);
}

void HeadlessHost::ReleaseDueSteps() {
  if (!driving_) return;
  // Time counts from kStartMs and not from LoadDrive: a step at 100 is due once the clock reads
  // 1000100. The loop stops at the first later step, so it relies on the steps being in time
  // order.
  uint32_t elapsed = clock_ - kStartMs;
  while (driveNext_ < drive_.steps.size() && drive_.steps[driveNext_].at <= elapsed) {
    const DriveStep& s = drive_.steps[driveNext_++];
    switch (s.kind) {
      case DriveStep::Input:
        if (s.event.type == EventType::MouseMove) {
          mouseX_ = s.event.x;
          mouseY_ = s.event.y;
        }
        events_.push_back(s.event);
        break;
      case DriveStep::Answer:
        answers_.push_back(s.answer);
        break;
      case DriveStep::Dump:
        // The picture is the one shown at this moment: input released just before it in this loop
        // is queued but not yet handled by the game.
        if (!DumpFrame(s.path)) {
          std::fprintf(stderr, "drive: could not dump the frame to %s\n", s.path.c_str());
          std::fflush(stderr);
          std::_Exit(4);
        }
        break;
    }
  }
}

bool HeadlessHost::Idle() {
  if (!driving_) return false;
  AdvanceClock(16);
  // With a limit of 60000 the pass that reaches exactly 60000 goes on and the one at 60016 trips
  // it. A handler that returns lets the run continue, and later passes call it again.
  if (clock_ - kStartMs > drive_.limitMs) {
    if (OnDriveLimit) {
      OnDriveLimit(drive_.limitMs);
    } else {
      std::fprintf(stderr, "drive: the run did not quit within %u ms\n", drive_.limitMs);
      std::fflush(stderr);
      std::_Exit(3);
    }
  }
  ReleaseDueSteps();
  return true;
}

}  // namespace host

// The headless host: a clock the caller advances, queued input, the last picture kept for
// inspection, recorded clipboard, shell requests and audio, scripted dialog answers.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/host/compose.h"
#include "platform/host/drive.h"
#include "platform/host/host.h"

namespace host {

class HeadlessHost : public Host {
 public:
  static constexpr uint32_t kStartMs = 1000000;  // 0 has special meanings to the game

  HeadlessHost();
  ~HeadlessHost() override;

  // Test controls.
  void AdvanceClock(uint32_t ms);  // also mixes the audio that plays in that time
  void SetClock(uint32_t ms);
  void PushEvent(const Event& e);
  void PushAnswer(int answer);
  void SetDesktopMode(int width, int height, int bits);
  // The frame of the window presented last: the main window's with its menu bar and
  // composited dialogs, or an extra window's picture.
  bool DumpFrame(const std::string& pngPath);
  PixelView LastFrame();
  int MouseX() const { return mouseX_; }
  int MouseY() const { return mouseY_; }
  const std::string& Title() const { return title_; }
  // The main window's frame on the desktop (one display: the desktop mode at 0, 0), and a move
  // made from outside, as a player dragging it.
  int MainWindowX() const { return placeX_; }
  int MainWindowY() const { return placeY_; }
  void MoveMainWindow(int x, int y);

  // Drive files: from then on each Idle advances the clock 16 ms and releases the steps that
  // are due; passing the limit calls OnDriveLimit (by default: a message and exit code 3).
  bool LoadDrive(const DriveScript& script);
  bool LoadDriveFile(const std::string& path, std::string* error);
  bool Driving() const { return driving_; }
  void (*OnDriveLimit)(uint32_t limitMs) = nullptr;
  // Every text exported, and what the desktop's clipboard holds now.
  const std::vector<std::string>& ClipboardTexts() const { return clipboard_; }
  const std::string& DesktopClipboard() const { return desktopClipboard_; }
  const std::vector<std::string>& OpenedAddresses() const { return addresses_; }
  // Stereo frames mixed so far (interleaved L, R); cleared by the test when it likes. Only the
  // last AudioKeepMs are sure to be kept (older ones go once twice that has gathered), so a long
  // scripted run stays flat in memory; 0 keeps everything.
  std::vector<int16_t>& RecordedAudio() { return audio_; }
  uint32_t AudioKeepMs = 10000;
  bool AudioAvailable = true;  // false makes OpenAudio fail like a machine without sound
  bool MainWindowShown() const { return shown_; }
  int CursorHotX() const { return cursorHotX_; }
  int CursorHotY() const { return cursorHotY_; }
  bool CursorHidden() const { return cursorHidden_; }

  // Host
  const char* Name() const override { return "headless"; }
  uint32_t Milliseconds() override { return clock_.load(std::memory_order_relaxed); }
  bool PollEvent(Event* out) override;
  void WaitEvent(uint32_t maxMs) override;
  void DesktopMode(int* width, int* height, int* bits) override;
  void SetFullScreen(bool on) override;
  bool IsFullScreen() override { return fullScreen_; }
  void SetTitle(const char* utf8) override { title_ = utf8 ? utf8 : ""; }
  void PlaceMainWindow(int x, int y, int width, int height, bool known) override;
  void ShowMainWindow(bool show) override;
  void Present(const PixelView& picture) override;
  PixelView LastPresented() override;
  void SetMenuBarHeight(int rows) override;
  void SetComposeHook(ComposeHook hook, void* user) override;
  void Recompose() override;
  bool Idle() override;
  uint32_t OpenWindow(int width, int height, const char* utf8Title) override;
  void PresentWindow(uint32_t id, const PixelView& picture) override;
  void CloseWindow(uint32_t id) override;
  void SetCursorImage(const PixelView* argb, int hotX, int hotY) override;
  void WarpMouse(int x, int y) override;
  void ExportClipboardText(const char* utf8) override {
    clipboard_.push_back(utf8 ? utf8 : "");
    desktopClipboard_ = clipboard_.back();
  }
  void ClearClipboard() override { desktopClipboard_.clear(); }
  bool OpenAddress(const char* address) override;
  bool OpenAudio(int rate, AudioCallback callback, void* user) override;
  void CloseAudio() override;
  void LockAudio() override {}
  void UnlockAudio() override {}
  bool TakeScriptedAnswer(int* answer) override;

 private:
  // Read by worker threads (the music streamer) while the test thread advances it.
  std::atomic<uint32_t> clock_{kStartMs};
  std::deque<Event> events_;
  std::deque<int> answers_;
  int desktopW_ = 1024, desktopH_ = 768, desktopBits_ = 32;
  bool fullScreen_ = false;
  bool shown_ = false;
  std::string title_;
  FrameCompositor main_;
  struct Extra {
    uint32_t id;
    std::vector<uint32_t> pixels;
    int w, h;
  };
  std::vector<Extra> extras_;
  uint32_t lastWindow_ = 0;  // the window presented last (0: main)
  int mouseX_ = 0, mouseY_ = 0;
  int placeX_ = 0, placeY_ = 0;
  DriveScript drive_;
  size_t driveNext_ = 0;
  bool driving_ = false;
  std::vector<std::string> clipboard_;
  std::string desktopClipboard_;
  std::vector<std::string> addresses_;
  std::vector<int16_t> audio_;
  AudioCallback audioCb_ = nullptr;
  void* audioUser_ = nullptr;
  int audioRate_ = 0;
  uint64_t audioMixedFrames_ = 0;  // frames mixed since OpenAudio
  uint32_t audioStartMs_ = 0;
  uint32_t nextWindow_ = 1;
  int cursorHotX_ = 0, cursorHotY_ = 0;
  bool cursorHidden_ = false;

  void MixAudioUpTo(uint32_t ms);
  void ReleaseDueSteps();
};

// Converts any supported picture to XRGB8888 (used by both hosts).
void ConvertToXrgb(const PixelView& src, std::vector<uint32_t>* out);

}  // namespace host

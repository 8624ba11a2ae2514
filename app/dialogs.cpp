// The settings and information dialogs of the main menu: About, the operating environment, the
// message background colour, the screen effects, the sound and the voice setup; the one-line
// hints under the cursor and the HSV conversions of the colour dialog.
#include <algorithm>
#include <cstring>
#include <string>

#include "app/app.h"
#include "media/d3d_state.h"
#include "core/files.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/settings.h"
#include "media/music.h"
#include "media/sound.h"
#include "media/surface.h"
#include "platform/sys/clock.h"
#include "platform/sys/heap.h"
#include "platform/sys/text.h"
#include "platform/win/commctrl.h"
#include "scenario/scenario_calls.h"
#include "world/world_calls.h"

// Runs the main menu's modal dialogs, each as one message procedure that fills its controls on
// WM_INITDIALOG from the program-wide settings and writes changes back as controls report them.
// Where a change should be seen at once, the procedure draws a game frame of zero time behind the
// dialog. Settings are stored when a dialog is closed by its button, except the voice choices,
// which are stored at each click. Hints work by replacing a control's window procedure with one
// that writes to a text box of the parent dialog. The colour being edited and the looping test
// sound are kept at file level because they must outlast a single message.
Hsv g_BackColorHsv;
// The colour as it was when the dialog opened. The sliders overwrite g_WndColor while they move,
// so Cancel needs this copy to go back.
COLORREF g_BackColorSaved;

namespace {

// A dialog that gives hints needs a control with this number, because the hint procedure finds the
// box through the control's parent.
constexpr int kHintBox = 1010;

BOOL Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, BOOL on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND dialog, int id, BOOL on) { EnableWindow(GetDlgItem(dialog, id), on); }
// In full screen the game is shown by page flipping while dialogs are drawn by GDI, so GDI's
// surface must be the visible one or the dialog stays hidden.
void ToGdi() {
  if (DD_IsFullScreen()) DD_FlipToGDISurface();
}

struct HintEntry {
  int control, message;
};
// Pairs a control number with an index into g_MessageText. A control the dialog doesn't have is
// skipped.
void GiveHints(HWND dialog, const HintEntry* hints, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (HWND c = GetDlgItem(dialog, hints[i].control)) Dlg_SubclassHint(c, g_MessageText[hints[i].message]);
}

// The log as text; "" when it cannot be loaded.
std::string LoadLogText() { return LoadTextFile(ResolvePath(PATH_ROOT, "qlon.log")); }

// The range goes first because a trackbar limits a new position to its current range. A tick of 0
// leaves the tick spacing alone.
void SetSlider(HWND dialog, int id, int lo, int hi, int tick, int pos) {
  SendDlgItemMessageA(dialog, id, TBM_SETRANGE, TRUE, MAKELONG(lo, hi));
  if (tick) SendDlgItemMessageA(dialog, id, TBM_SETTICFREQ, tick, 0);
  SendDlgItemMessageA(dialog, id, TBM_SETPOS, TRUE, pos);
}
int SliderPos(HWND dialog, int id) { return (int)SendDlgItemMessageA(dialog, id, TBM_GETPOS, 0, 0); }

// Repaints the game behind a dialog whose setting the player watches change.
void RepaintGame(HWND dialog) {
  // Zero milliseconds redraw the game without moving it on. The frame can flip the display, so
  // GDI's surface is brought back after it, and the dialog is repainted last.
  InvalidateMessageShade();
  Main_Frame(0);
  ToGdi();
  if (dialog) InvalidateRect(dialog, nullptr, FALSE);
}

}  // namespace

// ---- hints ----

namespace {
// One record per control with a hint, owned by the control through its GWLP_USERDATA and freed on
// WM_DESTROY. Nothing else may use that slot of such a control.
struct HintRecord {
  WNDPROC previous;
  const char* hint;
};
}  // namespace

// Call it at most once per control: a second call would record Dlg_HintWndProc as its own
// predecessor and the forwarding would never end. The hint is kept as a pointer, so its text must
// outlive the control.
void Dlg_SubclassHint(HWND control, const char* hint) {
  if (!control) return;
  HintRecord* r = new HintRecord{nullptr, hint};
  // The record is attached before the procedure is replaced, since the new procedure looks it up
  // for each message it gets.
  SetWindowLongPtrA(control, GWLP_USERDATA, (LONG_PTR)r);
  r->previous = (WNDPROC)SetWindowLongPtrA(control, GWLP_WNDPROC, (LONG_PTR)Dlg_HintWndProc);
}

// Shows the hint while the mouse is over the control. Capturing the mouse is what makes leaving
// noticeable: the moves outside still arrive here, and the first of them clears the box and lets
// go of the mouse. Messages are passed on to the previous procedure, so the control behaves as
// before.
LRESULT Dlg_HintWndProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  HintRecord* r = reinterpret_cast<HintRecord*>(GetWindowLongPtrA(control, GWLP_USERDATA));
  if (!r) return DefWindowProcA(control, message, wParam, lParam);
  WNDPROC previous = r->previous;
  switch (message) {
    case WM_MOUSEMOVE:
      // With the left button held the control may be in the middle of a drag, such as a slider's
      // thumb, and needs the capture for itself.
      if (!(wParam & MK_LBUTTON)) {
        // The signed macros matter: under capture, a position left of or above the control has
        // negative coordinates.
        POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(control, &p);
        RECT rc;
        GetWindowRect(control, &rc);
        HWND parent = GetParent(control);
        if (p.x >= rc.left && p.x < rc.right && p.y >= rc.top && p.y < rc.bottom) {
          char shown[512];
          GetDlgItemTextA(parent, kHintBox, shown, sizeof shown);
          // The text is set only when it differs, so that the box isn't redrawn at each mouse
          // move.
          if (lstrcmpA(shown, r->hint) != 0) SetDlgItemTextA(parent, kHintBox, r->hint);
          if (GetCapture() != control) SetCapture(control);
        } else {
          SetDlgItemTextA(parent, kHintBox, "");
          if (GetCapture() == control) ReleaseCapture();
        }
      }
      break;
    case WM_LBUTTONDOWN:
      SetCapture(control);
      break;
    case WM_DESTROY:
      // The old procedure is put back before the record goes, so later messages no longer come
      // here. The call at the end uses the local copy, not the freed record.
      SetWindowLongPtrA(control, GWLP_WNDPROC, (LONG_PTR)previous);
      SetWindowLongPtrA(control, GWLP_USERDATA, 0);
      delete r;
      break;
  }
  return CallWindowProcA(previous, control, message, wParam, lParam);
}

// ---- colours ----

COLORREF HsvToRgb(int h, int s, int v) {
  // Expects a hue from 0 to 359 and the other two from 0 to 255. Without saturation the hue has no
  // effect and the result is grey.
  if (s == 0) return RGB(v, v, v);
  // Within each 60 degree sector one channel stays at v and one at p, the lowest, while the third
  // falls (q) or rises (t) with f. Hue 31 with saturation and value 255 lies in sector 0: f is 31,
  // p is 0 and t is 255 - 29 * 255 / 60 = 132, giving RGB(255, 132, 0).
  const int p = (255 - s) * v / 255;
  const int f = h % 60;
  const int q = (255 - s * f / 60) * v / 255;
  const int t = (255 - (60 - f) * s / 60) * v / 255;
  switch (h / 60) {
    case 0: return RGB(v, t, p);
    case 1: return RGB(q, v, p);
    case 2: return RGB(p, v, t);
    case 3: return RGB(p, q, v);
    case 4: return RGB(t, p, v);
    default: return RGB(v, p, q);
  }
}

// Whole degrees lose precision, so a round trip can shift a channel: RGB(255, 128, 0) becomes hue
// 31, from which HsvToRgb makes RGB(255, 132, 0).
Hsv RgbToHsv(COLORREF colour) {
  const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  const int mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
  const int d = mx - mn;
  Hsv out = {0, mx ? d * 255 / mx : 0, mx};
  // Saturation is 0 exactly when the channels are equal, because a difference of 1 already gives
  // at least 255 / 255 = 1. Returning here keeps d from being a zero divisor below.
  if (out.saturation == 0) return out;
  const int rc = (mx - r) * 60 / d, gc = (mx - g) * 60 / d, bc = (mx - b) * 60 / d;
  // The largest channel and the smallest together pick the 60 degree sector, and the middle
  // channel's distance from the largest gives the place in it. For RGB(255, 128, 0), gc is 127 *
  // 60 / 255 = 29 and the hue 60 - 29 = 31.
  if (r == mx) out.hue = g == mn ? bc + 300 : 60 - gc;
  else if (g == mx) out.hue = b == mn ? rc + 60 : 180 - bc;
  else out.hue = r == mn ? gc + 180 : 300 - rc;
  // A red whose green and blue are equal comes out as 360, which is red again, not the
  // magenta that HsvToRgb would make of it.
  if (out.hue >= 360) out.hue -= 360;
  return out;
}

// ---- About (105) ----

INT_PTR AboutDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      char text[128];
      // Message text 5 serves as the format, so it must take two integers and its result must fit
      // into 128 bytes.
      wsprintfA(text, g_MessageText[5], APP_VERSION_MAJOR, APP_VERSION_MINOR);
      SetDlgItemTextA(dialog, 1000, text);
      return TRUE;
    }
    // The command number isn't looked at, so any control that sends a command closes the dialog.
    case WM_COMMAND:
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return TRUE;
  }
  return FALSE;
}

// ---- operating environment (143) ----

namespace {

// Walks one section of the log: each label is looked for after the previous value; a missing
// label leaves its control as it was and the walk where it stood.
struct LogWalk {
  HWND dialog;
  std::string text;
  size_t at = 0;
  // Copies what stands between the label and the stop character, or the end of the text, into the
  // control. The search only moves forward, so calls must follow the order in which the labels
  // stand in the log.
  void Take(const char* label, int id, char stop = '\r') {
    size_t found = text.find(label, at);
    if (found == std::string::npos) return;
    size_t begin = found + strlen(label);
    size_t end = text.find(stop, begin);
    if (end == std::string::npos) end = text.size();
    SetDlgItemTextA(dialog, id, text.substr(begin, end - begin).c_str());
    at = end;
  }
};

// The lines of a "[heading]" section up to the next heading, so that a device the log has no
// line for never takes the next device's values; empty when the section is missing.
LogWalk Section(HWND dialog, const std::string& log, const char* heading) {
  size_t begin = log.find(heading);
  if (begin == std::string::npos) return LogWalk{dialog, std::string()};
  // The search starts one past the heading's own bracket and looks for a bracket at the start of a
  // line, so brackets inside a line don't end the section.
  size_t end = log.find("\n[", begin + 1);
  return LogWalk{dialog, log.substr(begin, end == std::string::npos ? std::string::npos : end - begin)};
}

// Without a log the controls keep the dialog template's text. The whole log goes into control
// 1207, which stays hidden until its check box is ticked.
void FillEnvironment(HWND dialog) {
  std::string log = LoadLogText();
  if (log.empty()) return;
  SetDlgItemTextA(dialog, 1207, log.c_str());
  LogWalk w = Section(dialog, log, "[Information]");
  w.Take("CPU Detected: ", 1225);
  w.Take("CPU Frequency: ", 1236);
  w.Take("OS: ", 1229);
  w.Take("Memory: ", 1226);
  // The system drive: the one the program folder lies on (our C: holds everything).
  const char* dir = GetExeDir();
  // The letter must be upper case to match the log's drive lines. An unknown program folder counts
  // as drive C.
  char letter = dir && dir[0] ? dir[0] : 'C';
  if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 'a' + 'A');
  char text[2] = {letter, 0};
  SetDlgItemTextA(dialog, 1228, text);
  char label[16];
  wsprintfA(label, "  %c: HDD ", letter);
  // Two values come from one line: for text shaped like "  C: HDD 40GB (free: 10GB)" the first
  // call stops at the opening bracket, and the second goes on from there to the closing one.
  w.Take(label, 1230, '(');
  w.Take("free: ", 1231, ')');
  // Both device sections use the label "Driver Version: ", so each gets a walk of its own.
  LogWalk sound = Section(dialog, log, "[DirectSound]");
  sound.Take("Sound Driver Name: ", 1234);
  sound.Take("Driver Version: ", 1235);
  LogWalk display = Section(dialog, log, "[DirectDraw]");
  display.Take("Display Driver Name: ", 1232);
  display.Take("Driver Version: ", 1233);
}

}  // namespace

INT_PTR EnvInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      ShowWindow(GetDlgItem(dialog, 1207), SW_HIDE);
      FillEnvironment(dialog);
      SetDlgItemTextA(dialog, 1238, g_UseEmulation ? "Software" : g_NoRendering ? "DirectDraw" : "Direct3D");
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 1227:
          ShowWindow(GetDlgItem(dialog, 1207), Checked(dialog, 1227) ? SW_SHOWNA : SW_HIDE);
          return TRUE;
        case 1206: {
          // The log is loaded again, so the clipboard gets the file as it is now and not as it was
          // when the dialog opened.
          std::string log = LoadLogText();
          if (!log.empty()) CopyTextToClipboard(dialog, reinterpret_cast<const BYTE*>(log.data()), (DWORD)log.size());
          return TRUE;
        }
        case 2:
          EndDialog(dialog, 0);
          return TRUE;
      }
      break;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return TRUE;
  }
  return FALSE;
}

// ---- background colour (115) ----

namespace {
// Both ways out end here; Cancel has put the old colour back first, so the same writes serve it
// too.
void FinishBackColor(HWND dialog) {
  RegWriteDword(g_MainSection, "WndColorApply", Checked(dialog, 1008));
  RegWriteDword(g_MainSection, "WndColor", g_WndColor);
  InvalidateMessageShade();
  Main_Frame(0);
  EndDialog(dialog, 0);
}
}  // namespace

INT_PTR BackColorDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      g_BackColorHsv = RgbToHsv(g_WndColor);
      SetSlider(dialog, 1006, 0, 359, 0, g_BackColorHsv.hue);
      SetSlider(dialog, 1108, 0, 255, 0, g_BackColorHsv.saturation);
      SetSlider(dialog, 1009, 0, 255, 0, g_BackColorHsv.value);
      // Read as signed, so a stored value with the top bit set counts as off.
      Check(dialog, 1008, (LONG)RegReadDword(g_MainSection, "WndColorApply") > 0);
      g_BackColorSaved = g_WndColor;
      return TRUE;
    case WM_HSCROLL:
      // HSV is taken from the sliders and not worked back from g_WndColor: a grey colour has no
      // hue, and the hue slider would otherwise jump to 0 when saturation reaches 0.
      g_BackColorHsv = {SliderPos(dialog, 1006), SliderPos(dialog, 1108), SliderPos(dialog, 1009)};
      g_WndColor = HsvToRgb(g_BackColorHsv.hue, g_BackColorHsv.saturation, g_BackColorHsv.value);
      if (Checked(dialog, 1008)) RepaintGame(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 1008:
          if (Checked(dialog, 1008)) RepaintGame(dialog);
          return TRUE;
        case 1:
          FinishBackColor(dialog);
          return TRUE;
        case 2:
          g_WndColor = g_BackColorSaved;
          FinishBackColor(dialog);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

// ---- screen effects (145) ----

namespace {

// Either kind of bump mapping is enough. Without Direct3D state the answer is no.
BOOL DeviceCanBump() {
  const DWORD bump = D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE;
  return g_D3D && (g_D3D->caps.dwTextureOpCaps & bump) != 0;
}

// The box shows g_WaterBump only while reflection is on, and can be changed only if the device can
// bump as well. With reflection off it is cleared on screen, but g_WaterBump keeps its value and
// comes back with the reflection.
void ShowFluctuations(HWND dialog) {
  Check(dialog, 1161, g_WaterReflect && g_WaterBump);
  Enable(dialog, 1161, g_WaterReflect && DeviceCanBump());
}

}  // namespace

INT_PTR ScreenEffectDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      // Boxes 1155 and 1158 are ticked when fading is off, the reverse of the stored settings.
      // Ticking one disables its blend box, 1154 or 1157.
      Check(dialog, 1155, !g_StandFade);
      Check(dialog, 1154, g_StandBlend);
      Check(dialog, 1153, g_StandAnti);
      Check(dialog, 1158, !g_VisualFade);
      Check(dialog, 1157, g_VisualBlend);
      Check(dialog, 1160, g_WaterReflect);
      Enable(dialog, 1154, g_StandFade != 0);
      Enable(dialog, 1157, g_VisualFade != 0);
      ShowFluctuations(dialog);
      // The field resolution can be chosen only without Direct3D rendering. Otherwise the slider
      // rests at 1 while g_FieldReso keeps its value.
      const BOOL slider = g_NoRendering != 0;
      SetSlider(dialog, 1165, 1, 4, 1, slider ? (int)g_FieldReso : 1);
      for (int id : {1165, 1167, 1168, 1169}) Enable(dialog, id, slider);
      Check(dialog, 1166, g_AntiAlias);
      static const HintEntry kHints[] = {{1155, 35}, {1154, 36}, {1153, 37}, {1158, 38}, {1157, 39},
                                         {1160, 84}, {1161, 85}, {1165, 24}, {2, 22}};
      GiveHints(dialog, kHints, sizeof kHints / sizeof kHints[0]);
      return TRUE;
    }
    case WM_HSCROLL:
      g_FieldReso = (DWORD)SliderPos(dialog, 1165);
      Field_RequestRefresh();
      Main_Frame(0);
      ToGdi();
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 1153:
          g_StandAnti = Checked(dialog, 1153);
          InvalidateMessageShade();
          Main_Frame(0);
          ToGdi();
          return TRUE;
        case 1160:
          g_WaterReflect = Checked(dialog, 1160);
          ShowFluctuations(dialog);
          return TRUE;
        case 2:
          g_StandFade = !Checked(dialog, 1155);
          g_StandBlend = Checked(dialog, 1154);
          g_VisualFade = !Checked(dialog, 1158);
          g_VisualBlend = Checked(dialog, 1157);
          g_AntiAlias = Checked(dialog, 1166);
          // With reflection off, box 1161 is cleared whatever the setting is, so reading it then
          // would lose the player's choice.
          if (g_WaterReflect) g_WaterBump = Checked(dialog, 1161);
          RegWriteDword(g_MainSection, "StandFade", g_StandFade);
          RegWriteDword(g_MainSection, "StandBlend", g_StandBlend);
          RegWriteDword(g_MainSection, "StandAnti", g_StandAnti);
          RegWriteDword(g_MainSection, "VisualFade", g_VisualFade);
          RegWriteDword(g_MainSection, "VisualBlend", g_VisualBlend);
          RegWriteDword(g_MainSection, "WaterReflect", g_WaterReflect);
          RegWriteDword(g_MainSection, "WaterBump", g_WaterBump);
          RegWriteDword(g_MainSection, "AntiAlias", g_AntiAlias);
          RegWriteDword(g_MainSection, "FieldReso", g_FieldReso);
          EndDialog(dialog, 0);
          return TRUE;
        // Commands without a case of their own, among them boxes 1155 and 1158, only bring the two
        // blend boxes in line. The variables follow when the dialog closes.
        default:
          Enable(dialog, 1154, !Checked(dialog, 1155));
          Enable(dialog, 1157, !Checked(dialog, 1158));
          return TRUE;
      }
  }
  return FALSE;
}

// ---- sound (137) ----

namespace {

// Set only while the test sound loops; g_SoundTestSlider then holds the number of the slider it
// belongs to.
LPDIRECTSOUNDBUFFER g_SoundTestBuffer = nullptr;
int g_SoundTestSlider = 0;

void StopTestSound() {
  if (!g_SoundTestBuffer) return;
  g_SoundTestBuffer->Stop();
  g_SoundTestBuffer->Release();
  g_SoundTestBuffer = nullptr;
  g_SoundTestSlider = 0;
}

// Turns 0 to 100 into DirectSound's hundredths of a decibel: 100 gives 0, full volume, 50 gives
// -5000 and 0 gives -10000, silence.
LONG Attenuation(DWORD volume) { return (LONG)(volume * 10000 / 100) - 10000; }

// Called again and again during a drag. The first call loads and starts the loop, later ones only
// set the volume, and a change of slider replaces the sound. If loading fails the buffer stays
// null, so the next call tries again.
void PlayTestSound(int slider, DWORD volume) {
  if (g_SoundTestBuffer && g_SoundTestSlider != slider) StopTestSound();
  if (!g_SoundTestBuffer) {
    if (!g_DirectSound) return;
    const char* path = slider == 1135 ? ResolvePath(PATH_SOUND, "se812") : ResolvePath(PATH_VOICE, "sample");
    if (!path[0]) return;
    g_SoundTestBuffer = DS_LoadSoundBuffer(path, DSBCAPS_CTRLVOLUME, 0);
    if (!g_SoundTestBuffer) return;
    g_SoundTestSlider = slider;
    g_SoundTestBuffer->SetVolume(Attenuation(volume));
    DS_Play(g_SoundTestBuffer, DSBPLAY_LOOPING);
    return;
  }
  g_SoundTestBuffer->SetVolume(Attenuation(volume));
}

void SwitchMusicDevice(HWND dialog) {
  g_MusicMode = Checked(dialog, 1137) ? 1 : 2;
  // Asked for before the player is destroyed, so that the track can go on with the same repeat
  // mode on the new device.
  const DWORD repeat = Music_GetRepeatMode();
  Music_Destroy();
  bool ok = Music_Create(g_hWndMain, g_MusicMode == 1 ? MUSIC_DEVICE_PCM : MUSIC_DEVICE_CD) != 0;
  // A CD device without a drive holding audio tracks cannot play anything.
  if (g_MusicMode == 2 && !(ok && Music_IsReady() && g_CdDriveRoot[0])) {
    ToGdi();
    MessageBoxA(dialog, "CD audio could not be opened.\r\nThe music is played as PCM.", g_MessageText[1],
                MB_OK | MB_ICONEXCLAMATION);
    g_MusicMode = 1;
    Music_Create(g_hWndMain, MUSIC_DEVICE_PCM);
    CheckRadioButton(dialog, 1136, 1137, 1137);
    // The time the message box stood open must not reach the game as one long frame.
    g_LastFrameTime = timeGetTime();
  }
  // Track 0 means that no music is set. Otherwise the track is started again, as the old player is
  // gone.
  const WORD track = g_ScriptVars[VAR_MUSICNO];
  if (track) {
    if (g_MusicMode == 2) {
      char root[4] = {};
      // Four bytes hold the drive's root, such as "D:\", and the closing zero; the rest of the
      // path is cut off.
      lstrcpynA(root, ResolvePath(PATH_MUSIC, 1), sizeof root);
      Music_SetCdDrive(root);
    }
    Music_SetVolume((LONG)g_MusicVolume);
    Music_Play(track, ResolvePath(PATH_MUSIC, (int)track), repeat, TRUE);
  }
}

}  // namespace

INT_PTR SoundDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const BOOL device = g_DirectSound != nullptr;
      Enable(dialog, 1136, g_CdAudioAllowed != 0);
      Enable(dialog, 1137, device);
      Enable(dialog, 1138, device && g_SoundOn);
      Enable(dialog, 1149, device && g_SoundOn);
      CheckRadioButton(dialog, 1136, 1137, g_MusicMode == 1 ? 1137 : 1136);
      Check(dialog, 1149, g_VoiceSkip);
      SetSlider(dialog, 1134, 0, 100, 10, (int)g_MusicVolume);
      SetSlider(dialog, 1135, 0, 100, 10, (int)g_SoundVolume);
      SetSlider(dialog, 1138, 0, 100, 10, (int)g_VoiceVolume);
      static const HintEntry kHints[] = {{1136, 14}, {1137, 18}, {1149, 94}, {1134, 95},
                                         {1135, 96}, {1138, 97}, {2, 22}};
      GiveHints(dialog, kHints, sizeof kHints / sizeof kHints[0]);
      return TRUE;
    }
    case WM_HSCROLL: {
      g_MusicVolume = (DWORD)SliderPos(dialog, 1134);
      g_SoundVolume = (DWORD)SliderPos(dialog, 1135);
      g_VoiceVolume = (DWORD)SliderPos(dialog, 1138);
      Music_SetVolume((LONG)g_MusicVolume);
      const int slider = GetDlgCtrlID((HWND)lParam);
      // The music is heard already, so only the other two sliders need a test sound. It starts
      // when the thumb is dragged and stops when the drag ends.
      if (slider == 1135 || slider == 1138) {
        const DWORD volume = slider == 1135 ? g_SoundVolume : g_VoiceVolume;
        const int code = LOWORD(wParam);
        if (code == TB_THUMBTRACK) PlayTestSound(slider, volume);
        else if (code == TB_ENDTRACK || code == TB_THUMBPOSITION) StopTestSound();
      }
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 1136:
        case 1137:
          SwitchMusicDevice(dialog);
          return TRUE;
        case 1149:
          g_VoiceSkip = Checked(dialog, 1149);
          return TRUE;
        case 2:
          StopTestSound();
          RegWriteDword(g_MainSection, "MusicVolume", g_MusicVolume);
          RegWriteDword(g_MainSection, "SoundVolume", g_SoundVolume);
          RegWriteDword(g_MainSection, "VoiceVolume", g_VoiceVolume);
          RegWriteDword(g_MainSection, "MusicMode", g_MusicMode);
          RegWriteDword(g_MainSection, "VoiceSkip", g_VoiceSkip);
          EndDialog(dialog, 1);
          return TRUE;
      }
      break;
    case WM_CLOSE:
      StopTestSound();
      EndDialog(dialog, 0);
      return TRUE;
    case WM_DESTROY:
      // The loop would otherwise play on if the dialog is destroyed without a command or WM_CLOSE.
      StopTestSound();
      break;
  }
  return FALSE;
}

// ---- voices (148) ----

namespace {

constexpr int kMaleGroup = 1214;
constexpr int kFemaleGroup = 1217;

DWORD VoiceValue(const char* name, BOOL* exists) {
  // The 1 stands for a value not stored yet, so voices count as on until the player turns them
  // off.
  DWORD v = 1;
  BOOL found = RegReadValue("Voice", name, &v, sizeof v);
  if (exists) *exists = found;
  return v;
}

// A locked speaker becomes known once a value is stored under its name, even a 0. Don't write
// values for locked speakers, or their names will be shown.
BOOL SpeakerKnown(const SpeakerEntry& s) {
  BOOL exists;
  VoiceValue(s.valueName, &exists);
  return exists || !s.locked;
}

// Speaker rows below the group switches, two columns of check boxes; the template has room for
// four rows, and the hint box, the Close button and the dialog move down for more.
constexpr int kTemplateRows = 4;

// GetWindowRect answers in screen coordinates while MoveWindow takes those of the parent's client
// area, hence the conversion.
void MoveDown(HWND dialog, HWND control, int dy) {
  RECT r;
  GetWindowRect(control, &r);
  POINT p = {r.left, r.top};
  ScreenToClient(dialog, &p);
  MoveWindow(control, p.x, p.y + dy, r.right - r.left, r.bottom - r.top, TRUE);
}

void CreateSpeakerBoxes(HWND dialog) {
  RECT area = {8, 44, 0, 0};
  MapDialogRect(dialog, &area);
  RECT cell = {0, 0, 110, 12};
  MapDialogRect(dialog, &cell);
  for (int i = 0; i < g_SpeakerCount; ++i) {
    const SpeakerEntry& s = g_SpeakerTable[i];
    // Speakers fill the rows from left to right: index 5 lands in column 1 of row 2.
    const int x = area.left + (i % 2) * cell.right, y = area.top + (i / 2) * cell.bottom;
    CreateWindowExA(0, WC_BUTTONA, s.name, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, x, y,
                    cell.right - 4, cell.bottom, dialog, (HMENU)(INT_PTR)s.controlId, g_hInstance, nullptr);
  }
  // An odd last speaker takes a row of its own. Nine speakers need 5 rows, one more than the
  // template has, so everything below moves down by one cell height.
  const int rows = (g_SpeakerCount + 1) / 2;
  if (rows <= kTemplateRows) return;
  const int dy = (rows - kTemplateRows) * cell.bottom;
  MoveDown(dialog, GetDlgItem(dialog, kHintBox), dy);
  MoveDown(dialog, GetDlgItem(dialog, 2), dy);
  RECT r;
  GetWindowRect(dialog, &r);
  SetWindowPos(dialog, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + dy, SWP_NOMOVE | SWP_NOZORDER);
}

}  // namespace

INT_PTR VoiceDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      const DWORD male = VoiceValue("male", nullptr), female = VoiceValue("female", nullptr);
      Check(dialog, kMaleGroup, male != 0);
      Check(dialog, kFemaleGroup, female != 0);
      // The boxes must exist before the loop below, which reaches them by their control numbers.
      CreateSpeakerBoxes(dialog);
      for (int i = 0; i < g_SpeakerCount; ++i) {
        const SpeakerEntry& s = g_SpeakerTable[i];
        const BOOL known = SpeakerKnown(s);
        if (!known) SetDlgItemTextA(dialog, s.controlId, g_MessageText[98]);
        Check(dialog, s.controlId, VoiceValue(s.valueName, nullptr) != 0);
        // A box can be used only if its group is on and the speaker is known. The tick shows the
        // speaker's own stored choice either way.
        Enable(dialog, s.controlId, (s.female ? female : male) && known);
      }
      static const HintEntry kHints[] = {{kMaleGroup, 92}, {kFemaleGroup, 93}};
      GiveHints(dialog, kHints, 2);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == 2) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      if (id == kMaleGroup || id == kFemaleGroup) {
        const BOOL male = Checked(dialog, kMaleGroup), female = Checked(dialog, kFemaleGroup);
        RegWriteDword("Voice", "male", male);
        RegWriteDword("Voice", "female", female);
        const BOOL groupFemale = id == kFemaleGroup;
        const BOOL on = groupFemale ? female : male;
        for (int i = 0; i < g_SpeakerCount; ++i) {
          const SpeakerEntry& s = g_SpeakerTable[i];
          // The flags are compared as truth values, since s.female may be any non-zero number.
          if ((s.female != 0) != (groupFemale != 0)) continue;
          Enable(dialog, s.controlId, on && SpeakerKnown(s));
          // Switching a group doesn't write the speakers' own values, so turning it on again
          // restores each earlier choice.
          SetSpeakerVoice(s.controlId, on && VoiceValue(s.valueName, nullptr) != 0);
        }
        return TRUE;
      }
      for (int i = 0; i < g_SpeakerCount; ++i) {
        const SpeakerEntry& s = g_SpeakerTable[i];
        if (s.controlId != id) continue;
        // The group isn't checked here because the box is disabled while its group is off.
        const BOOL on = Checked(dialog, id);
        SetSpeakerVoice(id, on);
        RegWriteDword("Voice", s.valueName, on);
        return TRUE;
      }
      break;
    }
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return TRUE;
  }
  return FALSE;
}

// The basic gadgets of the battle screen: a gadget of function pointers, a picture pinned to a
// world point, and the framed-window family (painted frame, text label, list menu).
#pragma once

#include "media/d3dmath.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/types.h"
#include "ui/gadget.h"
#include "ui/menu.h"

struct IDDSurface;
struct IFrame;
struct IMenu;
class IImageRef;
class IQuadList2D;

// The kind word (IGadget::user) of the label gadgets; the battle finds its message label by it.
constexpr DWORD kLabelGadgetKind = 101;

class ICallbackGadget;
typedef void (*CallbackGadgetUpdate)(ICallbackGadget* gadget, DWORD ms);
typedef BOOL (*CallbackGadgetMessage)(ICallbackGadget* gadget, HWND window, UINT message, WPARAM wParam,
                                      LPARAM lParam);
typedef void (*CallbackGadgetDraw3D)(ICallbackGadget* gadget, float z, DWORD layer);
typedef void (*CallbackGadgetDraw2D)(ICallbackGadget* gadget, IDDSurface* target);

// The owner sets the mask and the callbacks it needs; a pass without its callback does nothing.
class ICallbackGadget : public IGadget {
 public:
  ICallbackGadget() = default;
  ~ICallbackGadget() override { Close(); }

  BOOL Free() override;
  void Destroy() override { delete this; }
  void Update(DWORD ms) override;
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void Draw3D(float z, DWORD layer) override;
  void Draw2D(IDDSurface* target) override;

  CallbackGadgetUpdate update = nullptr;
  CallbackGadgetMessage message = nullptr;
  CallbackGadgetDraw3D draw3D = nullptr;
  CallbackGadgetDraw2D draw2D = nullptr;
};

// The screen position of a world point; false for a point at or behind the eye (its projection
// comes out mirrored) or one that does not project to a finite position.
BOOL ProjectToScreen(const Vec3* world, Vec3* screen);

// A rectangle of a picture drawn at the screen projection of its world position: a quad in the
// first 3D layer in three-dimensional mode, else a colour-keyed blit in the 2D pass.
class IImageGadget : public IGadget3D {
 public:
  IImageGadget();  // the mode of the battle's real-time rendering
  explicit IImageGadget(DWORD threeD);
  ~IImageGadget() override { Close(); }

  BOOL Free() override;
  void Destroy() override { delete this; }
  void Draw3D(float z, DWORD layer) override;
  void Draw2D(IDDSurface* target) override;

  void Init(DWORD threeD);
  // hotSpot may be null; 0 with the gadget freed when the picture does not load.
  BOOL Load(const Vec3* position, const char* path, const RECT* source, const POINT* hotSpot);

  IImageRef* picture = nullptr;
  IQuadList2D* quad = nullptr;
  DWORD threeD = 0;
  char* path = nullptr;
  // The negated hot spot: where the picture's top-left corner lies from the projected point.
  float offsetX = 0.0f, offsetY = 0.0f;
  RECT source{};          // 2D mode
  float farX = 0.0f, farY = 0.0f;  // 3D mode: width + offset x, height + offset y
};

// A gadget on an in-game framed window. Its y is 12 pixels below the top of the frame; its own
// x and y fields are not used.
class IControlGadget : public IGadget2D {
 public:
  IControlGadget() = default;
  ~IControlGadget() override { Close(); }

  BOOL Free() override;  // unregisters and deletes the frame
  void SetVisible(LONG value) override;
  BOOL SetPos(LONG nx, LONG ny) override;
  BOOL GetPos(LONG* outX, LONG* outY) override;

  BOOL GetSize(LONG* width, LONG* height);  // frame tiles
  BOOL SetSize(LONG width, LONG height);
  LONG GetWidth();
  LONG GetHeight();
  // The frame keeps its interior colour XOR 0xFFFFFF; this is the stored word.
  DWORD GetColour();
  BOOL SetColour(COLORREF colour);

  IFrame* frame = nullptr;
};

class IFrameGadget;
typedef BOOL (*FrameGadgetPaint)(IDDSurface* target, DWORD ms, void* context, IFrameGadget* gadget);

// A framed window whose contents a callback paints; the frame system (not the gadget list)
// draws it every frame.
class IFrameGadget : public IControlGadget {
 public:
  IFrameGadget() = default;
  ~IFrameGadget() override { Close(); }

  BOOL Reset() override;
  void Destroy() override { delete this; }

  BOOL Create(LONG x, LONG y, LONG width, LONG height);
  void SetCallback(FrameGadgetPaint callback, void* context);

  FrameGadgetPaint paint = nullptr;
  void* context = nullptr;
};

// One line of white text in a frame one tile high, with an optional life in milliseconds.
class ILabelGadget : public IControlGadget {
 public:
  ILabelGadget();
  ~ILabelGadget() override { Close(); }

  BOOL Free() override;
  BOOL Reset() override;
  void Destroy() override { delete this; }
  void Update(DWORD ms) override;

  BOOL Create(LONG x, LONG y, LONG width, const char* text);
  BOOL CreateText(LONG x, LONG y, LONG width, const char* text) { return Create(x, y, width, text); }
  BOOL CreateAutoSize(LONG x, LONG y, const char* text);
  BOOL CreateFixed(LONG x, LONG y, LONG width, const char* text);
  BOOL SetText(const char* text);  // null is the empty text
  void SetLife(DWORD ms) { life = ms; }
  DWORD GetLife() const { return life; }

  char* text = nullptr;
  DWORD textCapacity = 0;
  DWORD autoSize = 0;
  DWORD life = 0xFFFFFFFFu;  // 0xFFFFFFFF: unlimited
};

// The labels' font: the shared template in bold, made by the first label.
extern LOGFONTA g_LabelFont;

class IMenuGadget;
// result 1 hover changed, 2 left click, 3 right button released (cancel).
typedef BOOL (*MenuGadgetResult)(DWORD result, LONG hover, void* context, IMenuGadget* gadget);

// A list menu that reports the player's choices; it is enabled only while the gadget is active
// (the top of its list, or activated by its owner) and its enabled field is set.
class IMenuGadget : public IControlGadget {
 public:
  IMenuGadget();
  ~IMenuGadget() override { Close(); }

  BOOL Free() override;
  BOOL Reset() override;
  void Destroy() override { delete this; }
  void SetActive(BOOL on) override;
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  BOOL Create(HWND parent, LONG x, LONG y, LONG widthChars, LONG rows, LONG count, const MenuItem* items,
              MenuGadgetResult callback, void* context);
  void SetCallback(MenuGadgetResult callback, void* context);
  BOOL SetHover(LONG index);
  BOOL SetHighlightColour(COLORREF colour);
  IMenu* GetMenu() const { return menu; }
  LONG GetHover() const;  // -1 without a menu
  void SetEnabled(BOOL on);
  BOOL IsEnabled() const { return enabled; }

  static BOOL MenuEventHandler(IMenu* menu, int event, int reserved, UINT_PTR user);

  IMenu* menu = nullptr;
  DWORD enabled = 1;
  MenuGadgetResult callback = nullptr;
  void* context = nullptr;

 private:
  void UpdateEnabling();
  BOOL Report(DWORD result);
};

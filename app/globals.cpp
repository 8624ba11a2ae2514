// The application's program-wide state and its initial values.
#include "app/app.h"
#include "core/messages.h"

// Holds the flags, handles and text buffers that the start-up, the frame loop and the window
// procedure share.
DWORD g_CdAudioAllowed = 0;
DWORD g_SoundOn = 1;
DWORD g_AppActive = 0;
DWORD g_Paused = 0;
DWORD g_FrameStep = 0;
// Zero means no frame has been timed; outside the staff roll the idle pass then starts from the
// current time.
DWORD g_LastFrameTime = 0;
DWORD g_LowColorDesktop = 0;
DWORD g_GameMode = MODE_NONE;
DWORD g_ShowFps = 0;
DWORD g_SkipMode = 0;
DWORD g_MenuLoadEnabled = 0;
DWORD g_MenuSaveEnabled = 0;
DWORD g_MenuTitleEnabled = 0;
HMENU g_hMainMenu = nullptr;
const char* g_WindowTitle = g_MessageText[8];
const char* g_ShortName = "qlon";
char g_TypedChars[TYPED_CHARS_SIZE];
char g_WebPageUrl[APP_URL_MAX];
char g_SupportMailUrl[APP_URL_MAX];
int g_Argc = 0;
char** g_Argv = nullptr;

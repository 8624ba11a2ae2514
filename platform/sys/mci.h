// WinMM's MCI and audio mixer as on a machine without a CD drive and without a mixer: opening
// the CD audio device fails with an MCI error that has a text, and no mixer device exists.
#pragma once

#include "platform/acm/acm.h"  // MMRESULT and the MMSYSERR_ numbers
#include "platform/sys/types.h"

typedef UINT MCIDEVICEID;
typedef DWORD MCIERROR;

// Commands.
#define MCI_OPEN 0x0803u
#define MCI_CLOSE 0x0804u
#define MCI_PLAY 0x0806u
#define MCI_STOP 0x0808u
#define MCI_PAUSE 0x0809u
#define MCI_SET 0x080Du
#define MCI_STATUS 0x0814u

// Flags.
#define MCI_NOTIFY 0x00000001u
#define MCI_WAIT 0x00000002u
#define MCI_FROM 0x00000004u
#define MCI_TO 0x00000008u
#define MCI_TRACK 0x00000010u
#define MCI_OPEN_SHAREABLE 0x00000100u
#define MCI_OPEN_ELEMENT 0x00000200u
#define MCI_OPEN_TYPE 0x00002000u
#define MCI_SET_TIME_FORMAT 0x00000400u
// Flag bits are scoped to their command: this value equals MCI_OPEN_SHAREABLE and means the status
// item only together with MCI_STATUS.
#define MCI_STATUS_ITEM 0x00000100u

#define MCI_STATUS_LENGTH 0x00000001u
#define MCI_STATUS_POSITION 0x00000002u
#define MCI_STATUS_NUMBER_OF_TRACKS 0x00000003u
#define MCI_FORMAT_MILLISECONDS 0u
#define MCI_FORMAT_TMSF 10u

// Track, minute, second and frame lie in one DWORD from the lowest byte up. MCI_MAKE_TMSF(2, 3, 4,
// 5) gives 0x05040302, and the four extracting macros return 2, 3, 4 and 5 from it.
#define MCI_TMSF_TRACK(t) ((BYTE)(t))
// The WORD cast drops second and frame, leaving 0x0302 in that example; the shift then leaves 3.
#define MCI_TMSF_MINUTE(t) ((BYTE)(((WORD)(t)) >> 8))
#define MCI_TMSF_SECOND(t) ((BYTE)((t) >> 16))
#define MCI_TMSF_FRAME(t) ((BYTE)((t) >> 24))
// Second and frame become DWORD before they are shifted, so a frame of 128 or more reaches the top
// byte without overflowing a signed int.
#define MCI_MAKE_TMSF(t, m, s, f) \
  ((DWORD)(((BYTE)(t) | ((WORD)(m) << 8)) | ((DWORD)(BYTE)(s) << 16) | ((DWORD)(BYTE)(f) << 24)))

// The window message of a finished command with MCI_NOTIFY; wParam one of these.
#define MM_MCINOTIFY 0x03B9u
// mciSendCommandA posts no such message, even with MCI_NOTIFY set; its return value is the whole
// answer.
#define MCI_NOTIFY_SUCCESSFUL 0x0001u
#define MCI_NOTIFY_SUPERSEDED 0x0002u
#define MCI_NOTIFY_ABORTED 0x0004u
#define MCI_NOTIFY_FAILURE 0x0008u

// Errors (0 is success).
#define MCIERR_BASE 256u
// This is 257, and MCIERR_INVALID_DEVICE_NAME, the answer to MCI_OPEN, is 263. A number added here
// has no text until ErrorText in mci.cpp gets a case for it.
#define MCIERR_INVALID_DEVICE_ID (MCIERR_BASE + 1)
#define MCIERR_UNRECOGNIZED_COMMAND (MCIERR_BASE + 5)
#define MCIERR_HARDWARE (MCIERR_BASE + 6)
#define MCIERR_INVALID_DEVICE_NAME (MCIERR_BASE + 7)
#define MCIERR_OUT_OF_MEMORY (MCIERR_BASE + 8)
#define MCIERR_DEVICE_NOT_READY (MCIERR_BASE + 20)
#define MCIERR_NULL_PARAMETER_BLOCK (MCIERR_BASE + 41)

// The other MCI parameter blocks start with dwCallback too, so it can be reached through this type
// whatever the command. Keep it first.
struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback;
};
struct MCI_OPEN_PARMSA {
  DWORD_PTR dwCallback;
  // Left untouched by mciSendCommandA because no open succeeds, so test the returned error before
  // using it as an id.
  MCIDEVICEID wDeviceID;
  LPCSTR lpstrDeviceType;
  LPCSTR lpstrElementName;
  LPCSTR lpstrAlias;
};
struct MCI_SET_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTimeFormat;
  DWORD dwAudio;
};
struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
};
struct MCI_STATUS_PARMS {
  DWORD_PTR dwCallback;
  DWORD_PTR dwReturn;
  DWORD dwItem;
  DWORD dwTrack;
};

// params is the address of the command's block as an integer. Only MCI_OPEN looks at it, and only
// for zero; no field is read or written.
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR params);
// Copies the error's text (at most `length` - 1 characters); FALSE for an unknown number.
BOOL mciGetErrorStringA(MCIERROR error, LPSTR text, UINT length);

// The audio mixer: none exists.
QN_DECLARE_HANDLE(HMIXER);
typedef HMIXER* LPHMIXER;

#define MIXER_OBJECTF_MIXER 0x00000000u
// A flag of value 0 cannot be tested with a mask: destination is meant when
// MIXER_GETLINEINFOF_SOURCE is absent.
#define MIXER_GETLINEINFOF_DESTINATION 0x00000000u
#define MIXER_GETLINEINFOF_SOURCE 0x00000001u
#define MIXER_GETLINECONTROLSF_ONEBYTYPE 0x00000002u
#define MIXER_GETCONTROLDETAILSF_VALUE 0x00000000u
#define MIXER_SETCONTROLDETAILSF_VALUE 0x00000000u
#define MIXERLINE_COMPONENTTYPE_DST_SPEAKERS 4u
#define MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC 0x1005u
#define MIXERCONTROL_CONTROLTYPE_VOLUME 0x50030001u
#define MIXER_SHORT_NAME_CHARS 16
#define MIXER_LONG_NAME_CHARS 64
#define MAXPNAMELEN 32

struct MIXERCAPSA {
  WORD wMid, wPid;
  DWORD vDriverVersion;
  CHAR szPname[MAXPNAMELEN];
  DWORD fdwSupport;
  DWORD cDestinations;
};
struct MIXERLINEA {
  DWORD cbStruct;
  DWORD dwDestination;
  DWORD dwSource;
  DWORD dwLineID;
  DWORD fdwLine;
  DWORD_PTR dwUser;
  DWORD dwComponentType;
  DWORD cChannels;
  DWORD cConnections;
  DWORD cControls;
  CHAR szShortName[MIXER_SHORT_NAME_CHARS];
  CHAR szName[MIXER_LONG_NAME_CHARS];
};
struct MIXERCONTROLA {
  DWORD cbStruct;
  DWORD dwControlID;
  DWORD dwControlType;
  DWORD fdwControl;
  DWORD cMultipleItems;
  CHAR szShortName[MIXER_SHORT_NAME_CHARS];
  CHAR szName[MIXER_LONG_NAME_CHARS];
  DWORD dwMinimum, dwMaximum;  // the value range
};
struct MIXERLINECONTROLSA {
  DWORD cbStruct;
  DWORD dwLineID;
  DWORD dwControlType;
  DWORD cControls;
  DWORD cbmxctrl;
  MIXERCONTROLA* pamxctrl;
};
struct MIXERCONTROLDETAILS {
  DWORD cbStruct;
  DWORD dwControlID;
  DWORD cChannels;
  DWORD cMultipleItems;
  DWORD cbDetails;
  LPVOID paDetails;
};
struct MIXERCONTROLDETAILS_UNSIGNED {
  DWORD dwValue;
};

UINT mixerGetNumDevs();
// Clears *out if given and fails for every id. No HMIXER is ever issued, which is why the calls
// taking one return MMSYSERR_INVALHANDLE.
MMRESULT mixerOpen(LPHMIXER out, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT mixerClose(HMIXER mixer);
MMRESULT mixerGetDevCapsA(UINT_PTR id, MIXERCAPSA* caps, UINT bytes);
MMRESULT mixerGetLineInfoA(HMIXER mixer, MIXERLINEA* line, DWORD flags);
MMRESULT mixerGetLineControlsA(HMIXER mixer, MIXERLINECONTROLSA* controls, DWORD flags);
MMRESULT mixerGetControlDetailsA(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags);

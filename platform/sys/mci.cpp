/*
 * Answers MCI and mixer calls with fixed results and keeps no state between them. MCI_OPEN fails
 * with an error number that the caller can hand to mciGetErrorStringA, which copies out the
 * sentence ErrorText picks for it. Commands other than MCI_OPEN get MCIERR_INVALID_DEVICE_ID,
 * since no open ever gives out an id. The mixer calls follow the same pattern: there are zero
 * devices, mixerOpen yields no handle, and the calls that take a handle reject it.
 */
#include "platform/sys/mci.h"

#include <cstdio>
#include <cstring>

namespace {

const char* ErrorText(MCIERROR e) {
  switch (e) {
    case MCIERR_INVALID_DEVICE_ID: return "The device is not open.";
    case MCIERR_UNRECOGNIZED_COMMAND: return "The command is not known to the device.";
    case MCIERR_HARDWARE: return "The device reported a hardware fault.";
    case MCIERR_INVALID_DEVICE_NAME: return "No device of that name is installed; this machine has no CD audio device.";
    case MCIERR_OUT_OF_MEMORY: return "Not enough memory for the command.";
    case MCIERR_DEVICE_NOT_READY: return "The device is not ready.";
    case MCIERR_NULL_PARAMETER_BLOCK: return "The command needs a parameter block.";
    default: return nullptr;
  }
}

}  // namespace

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR, DWORD_PTR params) {
  if (message == MCI_OPEN) {
    // A missing block is reported before the missing device, so the two mistakes stay
    // distinguishable.
    if (!params) return MCIERR_NULL_PARAMETER_BLOCK;
    // No CD drive and no other MCI device exist here.
    return MCIERR_INVALID_DEVICE_NAME;
  }
  (void)device;
  return MCIERR_INVALID_DEVICE_ID;  // nothing can be open
}

BOOL mciGetErrorStringA(MCIERROR error, LPSTR text, UINT length) {
  if (!text || length == 0) return FALSE;
  const char* t = ErrorText(error);
  // Zero, the success code, has no text either and also ends here.
  if (!t) {
    text[0] = 0;
    return FALSE;
  }
  // Cuts and terminates the text: a length of 8 gives "The dev".
  std::snprintf(text, length, "%s", t);
  return TRUE;
}

UINT mixerGetNumDevs() { return 0; }

MMRESULT mixerOpen(LPHMIXER out, UINT, DWORD_PTR, DWORD_PTR, DWORD) {
  if (out) *out = nullptr;
  return MMSYSERR_BADDEVICEID;
}
MMRESULT mixerClose(HMIXER) { return MMSYSERR_INVALHANDLE; }
MMRESULT mixerGetDevCapsA(UINT_PTR, MIXERCAPSA*, UINT) { return MMSYSERR_BADDEVICEID; }
MMRESULT mixerGetLineInfoA(HMIXER, MIXERLINEA*, DWORD) { return MMSYSERR_INVALHANDLE; }
MMRESULT mixerGetLineControlsA(HMIXER, MIXERLINECONTROLSA*, DWORD) { return MMSYSERR_INVALHANDLE; }
MMRESULT mixerGetControlDetailsA(HMIXER, MIXERCONTROLDETAILS*, DWORD) { return MMSYSERR_INVALHANDLE; }
MMRESULT mixerSetControlDetails(HMIXER, MIXERCONTROLDETAILS*, DWORD) { return MMSYSERR_INVALHANDLE; }

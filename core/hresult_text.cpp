// Texts of DirectX result codes for the libraries' failure lines, searched in order: the first
// row whose code matches wins, so DirectSound codes equal to generic codes show the generic text.
#include "core/log.h"

#include <cstdio>

#include "platform/sys/hresult.h"

namespace {

// Turns numbers into short texts for messages: result codes through a table searched from the top,
// and byte counts through repeated division by 1024. The two functions share no state and can be
// called in any order. They differ in how long their result lasts: a code's text is a string
// literal that stays valid for the whole run, while a size's text sits in a buffer that the same
// thread's next call overwrites.
struct HresultText {
  // Compared whole, severity and facility bits included, so a bare error number without them finds
  // no row.
  HRESULT code;
  // Points to a string literal, so a row owns nothing and the pointer can be handed out without a
  // copy.
  const char* text;
};

// Row order is part of the behaviour. In the standard DirectX headers DDERR_GENERIC and
// DSERR_GENERIC are both E_FAIL, so a sound call failing with that code is reported as "Generic
// failure." from the DirectDraw rows. Moving the DirectSound rows up would change such texts. The
// equal codes also rule out a switch over these names, which would not compile with duplicate
// cases, and the rows are not sorted by value, so a binary search would not work either.
const HresultText kHresultTexts[] = {
    {S_OK, "No error."},
    // DirectDraw
    {DDERR_GENERIC, "Generic failure."},
    {DDERR_INVALIDPARAMS, "One or more of the parameters passed to the function are incorrect."},
    {DDERR_OUTOFMEMORY, "DirectDraw does not have enough memory to perform the operation."},
    {DDERR_UNSUPPORTED, "Action not supported."},
    {DDERR_NOTINITIALIZED, "The object has not been initialized."},
    {DDERR_ALREADYINITIALIZED, "The object has already been initialized."},
    {DDERR_CANNOTATTACHSURFACE, "The surface cannot be attached."},
    {DDERR_CANNOTDETACHSURFACE, "The surface cannot be detached."},
    {DDERR_CURRENTLYNOTAVAIL, "Support is currently not available."},
    {DDERR_EXCEPTION, "An exception occurred during the operation."},
    {DDERR_HEIGHTALIGN, "The height is not aligned as required."},
    {DDERR_INCOMPATIBLEPRIMARY, "The primary surface does not match the existing one."},
    {DDERR_INVALIDCAPS, "The capabilities asked for are invalid."},
    {DDERR_INVALIDCLIPLIST, "The clip list is invalid."},
    {DDERR_INVALIDMODE, "The display mode is not supported."},
    {DDERR_INVALIDOBJECT, "The object is invalid."},
    {DDERR_INVALIDPIXELFORMAT, "The pixel format is invalid."},
    {DDERR_INVALIDRECT, "Rectangle provided was invalid."},
    {DDERR_LOCKEDSURFACES, "Surfaces are locked."},
    {DDERR_NO3D, "No 3D support is present."},
    {DDERR_NOALPHAHW, "No alpha blending support is present."},
    {DDERR_NOSTEREOHARDWARE, "No stereo support is present."},
    {DDERR_NOSURFACELEFT, "No surface is left for the operation."},
    {DDERR_NOCLIPLIST, "No clip list is available."},
    {DDERR_NOCOLORCONVHW, "No colour conversion support is present."},
    {DDERR_NOCOOPERATIVELEVELSET, "The cooperative level has not been set."},
    {DDERR_NOCOLORKEY, "The surface has no colour key."},
    {DDERR_NOCOLORKEYHW, "No colour key support is present."},
    {DDERR_NODIRECTDRAWSUPPORT, "The display does not support DirectDraw."},
    {DDERR_NOEXCLUSIVEMODE, "Exclusive mode is required."},
    {DDERR_NOFLIPHW, "Flipping is not supported."},
    {DDERR_NOGDI, "No GDI is present."},
    {DDERR_NOMIRRORHW, "Mirroring is not supported."},
    {DDERR_NOTFOUND, "The requested item was not found."},
    {DDERR_NOOVERLAYHW, "Overlays are not supported."},
    {DDERR_OVERLAPPINGRECTS, "The source and destination rectangles overlap."},
    {DDERR_NORASTEROPHW, "Raster operations are not supported."},
    {DDERR_NOROTATIONHW, "Rotation is not supported."},
    {DDERR_NOSTRETCHHW, "Stretching is not supported."},
    {DDERR_NOT4BITCOLOR, "The surface is not 4-bit colour."},
    {DDERR_NOT4BITCOLORINDEX, "The surface is not 4-bit colour indexed."},
    {DDERR_NOT8BITCOLOR, "The surface is not 8-bit colour."},
    {DDERR_NOTEXTUREHW, "Texture mapping is not supported."},
    {DDERR_NOVSYNCHW, "Vertical sync is not supported."},
    {DDERR_NOZBUFFERHW, "Z buffers are not supported."},
    {DDERR_NOZOVERLAYHW, "Overlay depth ordering is not supported."},
    {DDERR_OUTOFCAPS, "The capability is already in use."},
    {DDERR_OUTOFVIDEOMEMORY, "Not enough display memory for the operation."},
    {DDERR_OVERLAYCANTCLIP, "The overlay cannot be clipped."},
    {DDERR_OVERLAYCOLORKEYONLYONEACTIVE, "Only one overlay colour key can be active."},
    {DDERR_PALETTEBUSY, "The palette is busy."},
    {DDERR_COLORKEYNOTSET, "No source colour key is set."},
    {DDERR_SURFACEALREADYATTACHED, "The surface is already attached."},
    {DDERR_SURFACEALREADYDEPENDENT, "The surface is already a dependency."},
    {DDERR_SURFACEBUSY, "The surface is busy."},
    {DDERR_CANTLOCKSURFACE, "The surface cannot be locked."},
    {DDERR_SURFACEISOBSCURED, "The surface is obscured."},
    {DDERR_SURFACELOST,
     "Access to this surface is being refused because the surface memory is gone. The "
     "DirectDrawSurface object representing this surface should have Restore called on it."},
    {DDERR_SURFACENOTATTACHED, "The surface is not attached."},
    {DDERR_TOOBIGHEIGHT, "The height is too large."},
    {DDERR_TOOBIGSIZE, "The size is too large."},
    {DDERR_TOOBIGWIDTH, "The width is too large."},
    {DDERR_UNSUPPORTEDFORMAT, "The format is not supported."},
    {DDERR_UNSUPPORTEDMASK, "The bit mask is not supported."},
    {DDERR_INVALIDSTREAM, "The stream is invalid."},
    {DDERR_VERTICALBLANKINPROGRESS, "A vertical blank is in progress."},
    {DDERR_WASSTILLDRAWING, "The previous operation is still drawing."},
    {DDERR_DDSCAPSCOMPLEXREQUIRED, "The surface must be complex."},
    {DDERR_XALIGN, "The rectangle is not horizontally aligned."},
    {DDERR_INVALIDDIRECTDRAWGUID, "The device identifier is invalid."},
    {DDERR_DIRECTDRAWALREADYCREATED, "A DirectDraw object already exists for this device."},
    {DDERR_NODIRECTDRAWHW, "No display hardware is present."},
    {DDERR_PRIMARYSURFACEALREADYEXISTS, "A primary surface already exists."},
    {DDERR_NOEMULATION, "Emulation is not available."},
    {DDERR_REGIONTOOSMALL, "The region is too small."},
    {DDERR_CLIPPERISUSINGHWND, "The clipper is using a window."},
    {DDERR_NOCLIPPERATTACHED, "No clipper is attached."},
    {DDERR_NOHWND, "No window has been set."},
    {DDERR_HWNDSUBCLASSED, "The window is subclassed."},
    {DDERR_HWNDALREADYSET, "The window has already been set."},
    {DDERR_NOPALETTEATTACHED, "No palette is attached."},
    {DDERR_NOPALETTEHW, "Palettes are not supported."},
    {DDERR_BLTFASTCANTCLIP, "A fast blit cannot clip."},
    {DDERR_NOBLTHW, "Blitting is not supported."},
    {DDERR_NODDROPSHW, "This raster operation is not supported."},
    {DDERR_OVERLAYNOTVISIBLE, "The overlay is not visible."},
    {DDERR_NOOVERLAYDEST, "The overlay has no destination."},
    {DDERR_INVALIDPOSITION, "The position is invalid."},
    {DDERR_NOTAOVERLAYSURFACE, "The surface is not an overlay."},
    {DDERR_EXCLUSIVEMODEALREADYSET, "Exclusive mode is already set."},
    {DDERR_NOTFLIPPABLE, "The surface cannot be flipped."},
    {DDERR_CANTDUPLICATE, "The surface cannot be duplicated."},
    {DDERR_NOTLOCKED, "The surface is not locked."},
    {DDERR_CANTCREATEDC, "No device context can be created."},
    {DDERR_NODC, "No device context exists for the surface."},
    {DDERR_WRONGMODE, "The surface was created in another display mode."},
    {DDERR_IMPLICITLYCREATED, "The surface was created implicitly."},
    {DDERR_NOTPALETTIZED, "The surface is not palettised."},
    {DDERR_UNSUPPORTEDMODE, "The display mode is not supported."},
    {DDERR_NOMIPMAPHW, "Mipmaps are not supported."},
    {DDERR_INVALIDSURFACETYPE, "The surface type is invalid for the operation."},
    {DDERR_NOOPTIMIZEHW, "Optimised surfaces are not supported."},
    {DDERR_NOTLOADED, "The optimised surface has not been loaded."},
    {DDERR_NOFOCUSWINDOW, "No focus window has been set."},
    {DDERR_NOTONMIPMAPSUBLEVEL, "The operation is not allowed on a mipmap sublevel."},
    {DDERR_DCALREADYCREATED, "A device context already exists for the surface."},
    {DDERR_NONONLOCALVIDMEM, "No non-local display memory is available."},
    {DDERR_CANTPAGELOCK, "The surface cannot be page-locked."},
    {DDERR_CANTPAGEUNLOCK, "The surface cannot be page-unlocked."},
    {DDERR_NOTPAGELOCKED, "The surface is not page-locked."},
    {DDERR_MOREDATA, "More data is available than the buffer holds."},
    {DDERR_EXPIRED, "The data has expired."},
    {DDERR_TESTFINISHED, "The test has finished."},
    {DDERR_NEWMODE, "A new display mode has been set."},
    {DDERR_D3DNOTINITIALIZED, "Direct3D has not been initialized."},
    {DDERR_VIDEONOTACTIVE, "The video port is not active."},
    {DDERR_NOMONITORINFORMATION, "No monitor information is available."},
    {DDERR_NODRIVERSUPPORT, "The driver does not support the operation."},
    {DDERR_DEVICEDOESNTOWNSURFACE, "The surface belongs to another device."},
    // Direct3D
    {D3DERR_BADMAJORVERSION, "D3DERR_BADMAJORVERSION"},
    {D3DERR_BADMINORVERSION, "D3DERR_BADMINORVERSION"},
    {D3DERR_EXECUTE_LOCKED, "D3DERR_EXECUTE_LOCKED"},
    {D3DERR_EXECUTE_NOT_LOCKED, "D3DERR_EXECUTE_NOT_LOCKED"},
    {D3DERR_EXECUTE_CREATE_FAILED, "D3DERR_EXECUTE_CREATE_FAILED"},
    {D3DERR_EXECUTE_DESTROY_FAILED, "D3DERR_EXECUTE_DESTROY_FAILED"},
    {D3DERR_EXECUTE_LOCK_FAILED, "D3DERR_EXECUTE_LOCK_FAILED"},
    {D3DERR_EXECUTE_UNLOCK_FAILED, "D3DERR_EXECUTE_UNLOCK_FAILED"},
    {D3DERR_EXECUTE_FAILED, "D3DERR_EXECUTE_FAILED"},
    {D3DERR_EXECUTE_CLIPPED_FAILED, "D3DERR_EXECUTE_CLIPPED_FAILED"},
    {D3DERR_TEXTURE_NO_SUPPORT, "D3DERR_TEXTURE_NO_SUPPORT"},
    {D3DERR_TEXTURE_NOT_LOCKED, "D3DERR_TEXTURE_NOT_LOCKED"},
    {D3DERR_TEXTURE_LOCKED, "D3DERR_TEXTURELOCKED"},
    {D3DERR_TEXTURE_CREATE_FAILED, "D3DERR_TEXTURE_CREATE_FAILED"},
    {D3DERR_TEXTURE_DESTROY_FAILED, "D3DERR_TEXTURE_DESTROY_FAILED"},
    {D3DERR_TEXTURE_LOCK_FAILED, "D3DERR_TEXTURE_LOCK_FAILED"},
    {D3DERR_TEXTURE_UNLOCK_FAILED, "D3DERR_TEXTURE_UNLOCK_FAILED"},
    {D3DERR_TEXTURE_LOAD_FAILED, "D3DERR_TEXTURE_LOAD_FAILED"},
    {D3DERR_MATRIX_CREATE_FAILED, "D3DERR_MATRIX_CREATE_FAILED"},
    {D3DERR_MATRIX_DESTROY_FAILED, "D3DERR_MATRIX_DESTROY_FAILED"},
    {D3DERR_MATRIX_SETDATA_FAILED, "D3DERR_MATRIX_SETDATA_FAILED"},
    {D3DERR_SETVIEWPORTDATA_FAILED, "D3DERR_SETVIEWPORTDATA_FAILED"},
    {D3DERR_MATERIAL_CREATE_FAILED, "D3DERR_MATERIAL_CREATE_FAILED"},
    {D3DERR_MATERIAL_DESTROY_FAILED, "D3DERR_MATERIAL_DESTROY_FAILED"},
    {D3DERR_MATERIAL_SETDATA_FAILED, "D3DERR_MATERIAL_SETDATA_FAILED"},
    {D3DERR_LIGHT_SET_FAILED, "D3DERR_LIGHT_SET_FAILED"},
    // DirectSound
    {DSERR_ALLOCATED, "DSERR_ALLOCATED"},
    {DSERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL"},
    {DSERR_INVALIDPARAM, "DSERR_INVALIDPARAM"},
    {DSERR_INVALIDCALL, "DSERR_INVALIDCALL"},
    {DSERR_GENERIC, "DSERR_GENERIC"},
    {DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED"},
    {DSERR_OUTOFMEMORY, "DSERR_OUTOFMEMORY"},
    {DSERR_BADFORMAT, "DSERR_BADFORMAT"},
    {DSERR_UNSUPPORTED, "DSERR_UNSUPPORTED"},
    {DSERR_NODRIVER, "DSERR_NODRIVER"},
    {DSERR_ALREADYINITIALIZED, "DSERR_ALREADYINITIALIZED"},
    {DSERR_NOAGGREGATION, "DSERR_NOAGGREGATION"},
    {DSERR_BUFFERLOST, "DSERR_BUFFERLOST"},
    {DSERR_OTHERAPPHASPRIO, "DSERR_OTHERAPPHASPRIO"},
    {DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED"},
};

}  // namespace

// Never returns null, so the result can go straight into a "%s". The caller must not free it, and
// may keep it as long as it likes.
const char* GetHresultText(HRESULT code) {
  // Walks the rows one by one and stops at the first match; a code without a row costs a pass over
  // the whole table, which matters little for failure messages.
  for (const HresultText& row : kHresultTexts)
    if (row.code == code) return row.text;
  // Reached by success codes too: only S_OK has a success row, so S_FALSE, which is 1, ends here.
  // The number itself is not in the text, so a caller that needs it must print it separately.
  return "Unknown HRESULT";
}

// Picks the largest unit that leaves at least 1 before the point, up to TB. Bytes and KB print as
// whole numbers, larger units with two decimals, and no space or plural is added: 0 gives "0byte",
// 1,536 gives "1KB" and 1,572,864 gives "1.50MB". Digits are cut off, not rounded, so the text
// never shows more than the real size.
const char* FormatByteSize(uint64_t count) {
  // Indexed by the number of divisions made, so the order must stay ascending in steps of 1024.
  static const char* const kUnits[] = {"byte", "KB", "MB", "GB", "TB"};
  // One buffer per thread, so threads do not disturb each other, but two calls within one print
  // statement would show the same text twice; copy the first result before asking for a second.
  // The longest text, for the largest 64-bit count, is "16777215.99TB", 13 characters, well within
  // the 32.
  static thread_local char text[32];
  int unit = 0;
  uint64_t hundredths = 0;
  // The 5 is the length of kUnits and must change with it: too large a bound would index past the
  // end. At TB the loop stops even if the count is still 1024 or more, so 2,048 TB stays
  // "2048.00TB".
  while (count >= 1024 && unit + 1 < 5) {
    ++unit;
    // Must come before the division, which discards this remainder. Each pass overwrites the last,
    // so only the final remainder reaches the text. For 1,100,000 bytes the second pass starts
    // from 1,074 KB: the remainder 50 gives 5000 / 1024 = 4, and the result is "1.04MB". The
    // largest remainder, 1023, gives 99, so the decimals never need a third digit or a carry.
    hundredths = (count % 1024) * 100 / 1024;
    count /= 1024;
  }
  // From MB upwards the decimals are shown, padded to two digits so that 4 hundredths read ".04"
  // and not ".4". The casts match "%llu" on platforms where uint64_t is unsigned long.
  if (unit >= 2)
    snprintf(text, sizeof text, "%llu.%02llu%s", static_cast<unsigned long long>(count),
             static_cast<unsigned long long>(hundredths), kUnits[unit]);
  else
    snprintf(text, sizeof text, "%llu%s", static_cast<unsigned long long>(count), kUnits[unit]);
  return text;
}

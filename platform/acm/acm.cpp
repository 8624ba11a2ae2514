/*
 * Turns MPEG Layer-3 data into 16-bit PCM through libmpg123 behind an ACM-style interface. Opening
 * a stream checks and stores both formats and registers the handle in a shared set, which the
 * later stream calls consult before touching the record. A header must be marked prepared before
 * conversion; each conversion feeds its source to the stream's decoder and drains as much PCM as
 * the destination holds. The decoder is created by the first conversion and carries undelivered
 * sound between calls until a restart, an error or the close.
 */
#include "platform/acm/acm.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

struct HACMSTREAM__ {
  WAVEFORMATEX src{};
  WAVEFORMATEX dst{};
  // The decoder lives from the first conversion to the close, so that a conversion whose
  // destination fills up leaves the rest of the sound for the next one.
  mpg123_handle* decoder = nullptr;
  // Reset with each new decoder; decides whether a damaged frame counts as an error or merely as
  // the end of the sound.
  bool decodedAny = false;
  bool broken = false;  // a damaged frame ended the sound
};

namespace {

std::mutex g_mu;
std::set<HACMSTREAM> g_streams;

// Looks the handle up by pointer value without dereferencing it, so a null or already closed
// handle is refused before its memory is read.
bool Live(HACMSTREAM s) {
  std::lock_guard<std::mutex> g(g_mu);
  return s && g_streams.count(s);
}

// The nonzero rate and byte rate matter beyond validation: acmStreamSize divides by both.
bool ValidMp3Source(const WAVEFORMATEX* f) {
  return f && f->wFormatTag == WAVE_FORMAT_MPEGLAYER3 && (f->nChannels == 1 || f->nChannels == 2) &&
         f->nSamplesPerSec >= 8000 && f->nSamplesPerSec <= 48000 && f->nAvgBytesPerSec > 0;
}

// Derives the dependent fields: stereo at 44100 Hz gives a block of 4 bytes and 176400 bytes per
// second.
void WritePcm(LPWAVEFORMATEX dst, DWORD bytes, WORD channels, DWORD rate) {
  PCMWAVEFORMAT p;
  p.wFormatTag = WAVE_FORMAT_PCM;
  p.nChannels = channels;
  p.nSamplesPerSec = rate;
  p.wBitsPerSample = 16;
  p.nBlockAlign = (WORD)(channels * 2);
  p.nAvgBytesPerSec = rate * p.nBlockAlign;
  std::memcpy(dst, &p, sizeof(p));
  // The caller's buffer may end after the PCMWAVEFORMAT part, which has no cbSize, so that field
  // is written only when there is room.
  if (bytes >= sizeof(WAVEFORMATEX)) dst->cbSize = 0;
}

}  // namespace

DWORD acmGetVersion() { return 0x04000000u; }  // 4.00

MMRESULT acmFormatSuggest(HACMDRIVER, LPWAVEFORMATEX source, LPWAVEFORMATEX dest, DWORD destBytes, DWORD flags) {
  // The destination is written only after every check has passed, so a refusal leaves it as the
  // caller filled it.
  if (!source || !dest || destBytes < sizeof(PCMWAVEFORMAT)) return MMSYSERR_INVALPARAM;
  if (flags & ~(ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NCHANNELS | ACM_FORMATSUGGESTF_NSAMPLESPERSEC |
                ACM_FORMATSUGGESTF_WBITSPERSAMPLE))
    return MMSYSERR_INVALFLAG;
  if (!ValidMp3Source(source)) return ACMERR_NOTPOSSIBLE;
  // Fields the caller fixed must be the ones we decode to.
  if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && dest->wFormatTag != WAVE_FORMAT_PCM) return ACMERR_NOTPOSSIBLE;
  if ((flags & ACM_FORMATSUGGESTF_NCHANNELS) && dest->nChannels != source->nChannels) return ACMERR_NOTPOSSIBLE;
  if ((flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) && dest->nSamplesPerSec != source->nSamplesPerSec)
    return ACMERR_NOTPOSSIBLE;
  if ((flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) && dest->wBitsPerSample != 16) return ACMERR_NOTPOSSIBLE;
  WritePcm(dest, destBytes, source->nChannels, source->nSamplesPerSec);
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(LPHACMSTREAM out, HACMDRIVER, LPWAVEFORMATEX source, LPWAVEFORMATEX dest, LPVOID filter,
                       DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  bool query = (flags & ACM_STREAMOPENF_QUERY) != 0;
  if (out) *out = nullptr;
  // A query creates no stream and may therefore omit the handle pointer.
  if ((!out && !query) || !source || !dest || filter) return MMSYSERR_INVALPARAM;
  if (flags & ~(ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME)) return MMSYSERR_INVALFLAG;
  if (callback) return MMSYSERR_NOTSUPPORTED;
  if (!ValidMp3Source(source)) return ACMERR_NOTPOSSIBLE;
  if (dest->wFormatTag != WAVE_FORMAT_PCM || dest->wBitsPerSample != 16 || dest->nChannels != source->nChannels ||
      dest->nSamplesPerSec != source->nSamplesPerSec || dest->nBlockAlign != dest->nChannels * 2)
    return ACMERR_NOTPOSSIBLE;
  if (query) return MMSYSERR_NOERROR;
  HACMSTREAM s = new HACMSTREAM__;
  // Copies only the part common to both structures, since a PCM caller may pass the shorter one;
  // the Layer-3 fields after it are not kept.
  std::memcpy(&s->src, source, sizeof(PCMWAVEFORMAT));
  s->src.cbSize = 0;
  std::memcpy(&s->dst, dest, sizeof(PCMWAVEFORMAT));
  s->dst.cbSize = 0;
  {
    std::lock_guard<std::mutex> g(g_mu);
    g_streams.insert(s);
  }
  *out = s;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM s, DWORD input, LPDWORD output, DWORD flags) {
  if (!Live(s)) return MMSYSERR_INVALHANDLE;
  if (!output) return MMSYSERR_INVALPARAM;
  const uint64_t rate = s->src.nSamplesPerSec, avg = s->src.nAvgBytesPerSec, block = s->dst.nBlockAlign;
  if (flags == ACM_STREAMSIZEF_SOURCE) {
    // Samples at the nominal bitrate, plus one frame for padding and rounding.
    uint64_t samples = ((uint64_t)input * rate + avg - 1) / avg + 1152;
    uint64_t bytes = samples * block;
    if (bytes > 0xFFFFFFFFull) return ACMERR_NOTPOSSIBLE;
    *output = (DWORD)bytes;
    return MMSYSERR_NOERROR;
  }
  if (flags == ACM_STREAMSIZEF_DESTINATION) {
    // The reverse, rounded down and without the extra frame: 176400 bytes are 44100 samples, which
    // need 16000 source bytes in the same format.
    uint64_t samples = input / block;
    *output = (DWORD)std::min<uint64_t>(samples * avg / rate, 0xFFFFFFFFull);
    return MMSYSERR_NOERROR;
  }
  return MMSYSERR_INVALFLAG;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM s, LPACMSTREAMHEADER h, DWORD) {
  if (!Live(s)) return MMSYSERR_INVALHANDLE;
  if (!h || h->cbStruct < sizeof(ACMSTREAMHEADER) || (!h->pbSrc && h->cbSrcLength) || (!h->pbDst && h->cbDstLength))
    return MMSYSERR_INVALPARAM;
  if (h->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) return MMSYSERR_NOERROR;
  // Plain assignment, so any other status bits left in the header are cleared too.
  h->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM s, LPACMSTREAMHEADER h, DWORD) {
  if (!Live(s)) return MMSYSERR_INVALHANDLE;
  if (!h || h->cbStruct < sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
  if (!(h->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  h->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM s, LPACMSTREAMHEADER h, DWORD flags) {
  if (!Live(s)) return MMSYSERR_INVALHANDLE;
  if (!h || h->cbStruct < sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
  if (!(h->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  // Cleared first so that a failed conversion reports nothing consumed or produced.
  h->cbSrcLengthUsed = 0;
  h->cbDstLengthUsed = 0;

  // A restart drops the old decoder together with any source or sound still held in it.
  if (s->decoder && (flags & ACM_STREAMCONVERTF_START)) {
    mpg123_delete(s->decoder);
    s->decoder = nullptr;
  }
  if (!s->decoder) {
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) return MMSYSERR_NOMEM;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clears libmpg123's accepted output formats so that the one added below is the only one it
    // may deliver.
    mpg123_format_none(mh);
    int channels = s->dst.nChannels == 1 ? MPG123_MONO : MPG123_STEREO;
    if (mpg123_format(mh, (long)s->dst.nSamplesPerSec, channels, MPG123_ENC_SIGNED_16) != MPG123_OK ||
        mpg123_open_feed(mh) != MPG123_OK) {
      mpg123_delete(mh);
      return MMSYSERR_ERROR;
    }
    s->decoder = mh;
    s->decodedAny = false;
    s->broken = false;
  }
  mpg123_handle* mh = s->decoder;
  MMRESULT result = MMSYSERR_NOERROR;
  // The whole source is handed over at once, even if the destination is too small. To fetch the
  // rest, call again with a source length of zero; sending the same bytes again would decode them
  // twice.
  if (h->cbSrcLength && mpg123_feed(mh, h->pbSrc, h->cbSrcLength) != MPG123_OK) result = MMSYSERR_ERROR;
  // Whole 16-bit frames only.
  const size_t cap = h->cbDstLength - h->cbDstLength % s->dst.nBlockAlign;
  size_t written = 0;
  while (result == MMSYSERR_NOERROR && !s->broken && written < cap) {
    size_t got = 0;
    int rc = mpg123_read(mh, h->pbDst + written, cap - written, &got);
    written += got;
    if (got) s->decodedAny = true;
    // A format notice precedes the sound it describes. A mismatch sets the result, and the
    // continue then ends the loop through its condition.
    if (rc == MPG123_NEW_FORMAT) {
      long r = 0;
      int c = 0, e = 0;
      mpg123_getformat(mh, &r, &c, &e);
      if (r != (long)s->dst.nSamplesPerSec || c != s->dst.nChannels || e != MPG123_ENC_SIGNED_16)
        result = ACMERR_NOTPOSSIBLE;
      continue;
    }
    if (rc == MPG123_OK) continue;
    if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) break;
    // A damaged frame ends the sound; what was decoded so far stays.
    if (!s->decodedAny) result = MMSYSERR_ERROR;
    // After earlier output this still returns success, and later calls yield zero bytes until a
    // restart replaces the decoder.
    s->broken = true;
  }
  // Dropping the decoder also drops its buffered source, so the next conversion begins with a
  // fresh one.
  if (result != MMSYSERR_NOERROR) {
    mpg123_delete(mh);
    s->decoder = nullptr;
    return result;
  }
  written -= written % s->dst.nBlockAlign;
  // Reports the full source as used because the decoder now holds it, whatever amount of PCM was
  // written.
  h->cbSrcLengthUsed = h->cbSrcLength;
  h->cbDstLengthUsed = (DWORD)written;
  h->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM s, DWORD) {
  {
    std::lock_guard<std::mutex> g(g_mu);
    // Erasing under the lock lets only one close claim the handle; a second gets an invalid-handle
    // error instead of freeing twice.
    if (!s || !g_streams.erase(s)) return MMSYSERR_INVALHANDLE;
  }
  if (s->decoder) mpg123_delete(s->decoder);
  delete s;
  return MMSYSERR_NOERROR;
}

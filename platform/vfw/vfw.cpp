/*
 * Opens an AVI movie through libavformat, describes one of its video streams in Win32 terms,
 * decodes it with libavcodec and hands out pictures as 32-bit bottom-up DIBs, which DrawDibDraw
 * can paint. A stream object owns the file, the I/O context and the demuxer; a frame reader owns a
 * decoder and holds a reference on its stream, so the stream outlives its readers. Objects handed
 * out are entered in one locked set, and the calls look a pointer up there before they use it. The
 * usual order is to open a stream, open a reader on it, ask for frames by position, close the
 * reader and release the stream.
 */
#include "platform/vfw/vfw.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/sys/files.h"

namespace {

// Keeps later size sums small: 4096 x 4096 pixels of 4 bytes are 64 MiB, which fits an int and a
// DWORD.
constexpr int kMaxSide = 4096;
constexpr int kIoBuffer = 32768;

// Decoders of the codecs that AVI movies of that time use; nothing else is opened.
const char* const kDecoders[] = {"cinepak", "indeo2", "indeo3", "indeo4", "indeo5", "msvideo1",
                                 "mjpeg",   "rawvideo", "msrle"};
// The same names as kDecoders, joined with commas as FFmpeg's whitelist options take them. Change
// both together: the open call tests the array, FFmpeg tests this string.
const char kDecoderList[] = "cinepak,indeo2,indeo3,indeo4,indeo5,msvideo1,mjpeg,rawvideo,msrle";

std::atomic<int> g_initCount{0};
std::mutex g_mu;
std::set<const void*> g_live;  // streams, frame readers and DrawDib contexts handed out

void Track(const void* p) {
  std::lock_guard<std::mutex> g(g_mu);
  g_live.insert(p);
}
// Test and removal happen under one lock, so of two calls that close the same pointer only one
// gets true and goes on to delete.
bool Untrack(const void* p) {
  std::lock_guard<std::mutex> g(g_mu);
  return g_live.erase(p) != 0;
}
// Compares the address only and never reads through p, so it can be asked about a null pointer or
// one whose object is gone.
bool IsLive(const void* p) {
  std::lock_guard<std::mutex> g(g_mu);
  return p && g_live.count(p);
}

// Reading through the platform file layer.
int ReadPacket(void* opaque, uint8_t* buf, int size) {
  DWORD got = 0;
  if (!ReadFile((HANDLE)opaque, buf, (DWORD)size, &got, nullptr)) return AVERROR(EIO);
  // A successful read of zero bytes is the end of the file, which libavformat expects as an error
  // code and not as 0.
  return got == 0 ? AVERROR_EOF : (int)got;
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
  HANDLE f = (HANDLE)opaque;
  // A size query: it answers with the file's length and leaves the position alone.
  if (whence & AVSEEK_SIZE) {
    DWORD high = 0;
    DWORD low = GetFileSize(f, &high);
    // 0xFFFFFFFF can also be the low half of a larger size, so it counts as a failure only beside
    // a zero high half.
    if (low == INVALID_FILE_SIZE && high == 0) return -1;
    return (int64_t)(((uint64_t)high << 32) | low);
  }
  // The force flag is a hint that may be combined with the origin; it has to go before the
  // comparisons below.
  whence &= ~AVSEEK_FORCE;
  DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : whence == SEEK_END ? FILE_END : 99;
  if (method == 99) return -1;
  // The offset travels in two halves, and `high` comes back as the upper half of the new position.
  // An offset of 0x100000010 goes in as high 1, low 0x10.
  LONG high = (LONG)(offset >> 32);
  DWORD low = SetFilePointer(f, (LONG)(uint32_t)offset, &high, method);
  // Both halves all ones would be position -1, which no file has, so together they mark a failed
  // move.
  if (low == INVALID_SET_FILE_POINTER && high == -1) return -1;
  return (int64_t)(((uint64_t)(uint32_t)high << 32) | low);
}

// The demuxer may ask to open further files or addresses; it gets none.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// What a file's stream list says of one stream: its stream header and the start of its format.
struct FileStream {
  DWORD type = 0, handler = 0, flags = 0, initialFrames = 0, scale = 0, rate = 0, start = 0, length = 0,
        bufferSize = 0, quality = 0, sampleSize = 0;
  WORD priority = 0, language = 0;
  RECT frame{};
  bool hasFrame = false;
  BITMAPINFOHEADER format{};
  bool hasFormat = false;
};

// Built byte by byte, so neither the alignment of p nor the host's byte order matters: 34 12 gives
// 0x1234.
uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
bool TagIs(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// Reads the header list of an AVI file into `streams`, one entry per stream list in file order
// (the demuxer numbers its streams the same way). Every size is checked against what was read;
// false when the list cannot be found or read.
bool ReadStreamList(HANDLE f, std::vector<FileStream>* streams) {
  // The list size comes from the file, so it is bounded to 1 MiB before memory is allocated for
  // it.
  constexpr DWORD kMaxList = 1u << 20;
  uint8_t head[24];
  DWORD got = 0;
  if (SetFilePointer(f, 0, nullptr, FILE_BEGIN) != 0 || !ReadFile(f, head, sizeof head, &got, nullptr) ||
      got != sizeof head)
    return false;
  // "RIFF" size "AVI " "LIST" size "hdrl": the header list comes first.
  if (!TagIs(head, "RIFF") || !TagIs(head + 8, "AVI ") || !TagIs(head + 12, "LIST") || !TagIs(head + 20, "hdrl"))
    return false;
  const DWORD listSize = Le32(head + 16);
  // The size counts the "hdrl" tag already read into `head`, so a list of 300 leaves 296 bytes to
  // read; below 4 the subtraction would wrap.
  if (listSize < 4 || listSize > kMaxList) return false;
  std::vector<uint8_t> list(listSize - 4);
  if (!ReadFile(f, list.data(), (DWORD)list.size(), &got, nullptr) || got != list.size()) return false;
  // Walks the chunks of [p, p + n), calling `each` with the tag, the data and its size.
  auto walk = [](const uint8_t* p, size_t n, auto&& each) {
    size_t at = 0;
    // `at` never exceeds n here, which keeps the unsigned difference from wrapping.
    while (n - at >= 8) {
      const uint32_t size = Le32(p + at + 4);
      // A chunk that claims more than is left ends the walk; the chunks before it have already
      // been delivered.
      if (size > n - at - 8) return;
      each(p + at, p + at + 8, (size_t)size);
      // Chunks are padded to an even length: 5 data bytes advance by 8 + 5 + 1 = 14. A missing
      // last pad byte would put `at` past n, hence the test that follows.
      at += 8 + (size_t)size + (size & 1);
      if (at > n) return;
    }
  };
  walk(list.data(), list.size(), [&](const uint8_t* tag, const uint8_t* data, size_t size) {
    // A list's data begins with its four-byte kind, so the inner chunks start at data + 4.
    if (!TagIs(tag, "LIST") || size < 4 || !TagIs(data, "strl")) return;
    FileStream st;
    walk(data + 4, size - 4, [&](const uint8_t* t, const uint8_t* d, size_t n) {
      if (TagIs(t, "strh") && n >= 48) {
        st.type = Le32(d);
        st.handler = Le32(d + 4);
        st.flags = Le32(d + 8);
        st.priority = Le16(d + 12);
        st.language = Le16(d + 14);
        st.initialFrames = Le32(d + 16);
        st.scale = Le32(d + 20);
        st.rate = Le32(d + 24);
        st.start = Le32(d + 28);
        st.length = Le32(d + 32);
        st.bufferSize = Le32(d + 36);
        st.quality = Le32(d + 40);
        st.sampleSize = Le32(d + 44);
        // Shorter headers end before the rectangle. Its corners are signed 16-bit values, so
        // 0xFFFF becomes -1.
        if (n >= 56) {
          st.frame = RECT{(int16_t)Le16(d + 48), (int16_t)Le16(d + 50), (int16_t)Le16(d + 52), (int16_t)Le16(d + 54)};
          st.hasFrame = true;
        }
      } else if (TagIs(t, "strf") && n >= sizeof(BITMAPINFOHEADER)) {
        // Only the fixed header is kept; a colour table behind it is not.
        BITMAPINFOHEADER& b = st.format;
        b.biSize = Le32(d);
        b.biWidth = (LONG)Le32(d + 4);
        b.biHeight = (LONG)Le32(d + 8);
        b.biPlanes = Le16(d + 12);
        b.biBitCount = Le16(d + 14);
        b.biCompression = Le32(d + 16);
        b.biSizeImage = Le32(d + 20);
        b.biXPelsPerMeter = (LONG)Le32(d + 24);
        b.biYPelsPerMeter = (LONG)Le32(d + 28);
        b.biClrUsed = Le32(d + 32);
        b.biClrImportant = Le32(d + 36);
        st.hasFormat = true;
      }
    });
    // Added even when the header or format chunk was missing or too short; skipping an entry would
    // shift the later ones against the demuxer's stream numbers.
    streams->push_back(st);
  });
  return true;
}

}  // namespace

struct AviStreamObject {
  // Starts at 1 for the caller that opened the stream; every open frame reader adds one.
  std::atomic<ULONG> refs{1};
  HANDLE file = INVALID_HANDLE_VALUE;
  AVIOContext* io = nullptr;
  AVFormatContext* fc = nullptr;
  // The demuxer's stream number, counted over streams of all kinds.
  int index = -1;
  const AVCodec* codec = nullptr;
  BITMAPINFOHEADER format{};
  AVISTREAMINFOA info{};
  LONG length = 0;

  // Also cleans up a half-built object when opening fails, hence the tests. The order matters: the
  // demuxer reads through `io`, and the callbacks of `io` use `file`.
  ~AviStreamObject() {
    if (fc) avformat_close_input(&fc);
    if (io) {
      // Freed through the context because libavformat may have replaced the buffer that was passed
      // in at the start.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};

struct AviGetFrameObject {
  PAVISTREAM stream = nullptr;
  AVCodecContext* dec = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* sws = nullptr;
  int width = 0, height = 0;
  LONG current = -1;    // frame held in `dib`
  // Set when the decoder reports its end or an error; only a seek back in AVIStreamGetFrame clears
  // it.
  bool eof = false;
  bool haveFrame = false;
  // A decoded frame not yet due (it stays in `frame`): the frames before it were dropped.
  bool pending = false;
  LONG pendingAt = 0;
  std::vector<uint8_t> dib;  // header + 32-bit bottom-up bits

  // FFmpeg's free calls accept null, so a reader that failed to open can be deleted too. Its
  // stream is then still null, and no reference is given back that was never taken.
  ~AviGetFrameObject() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    if (stream) AVIStreamRelease(stream);
  }
};

void AVIFileInit() {
  // The log level is global to FFmpeg, so only the first of nested calls sets it.
  if (g_initCount++ == 0) av_log_set_level(AV_LOG_QUIET);
}
void AVIFileExit() {
  // Surplus calls leave the count at zero.
  if (g_initCount > 0) --g_initCount;
}

// Failures after the allocation delete the object, whose destructor releases what was set up so
// far, and leave *out null. On success the caller owns the one reference.
HRESULT AVIStreamOpenFromFileA(PAVISTREAM* out, LPCSTR file, DWORD type, LONG param, UINT mode, CLSID*) {
  if (!out) return AVIERR_BADPARAM;
  *out = nullptr;
  if (!file || param < 0) return AVIERR_BADPARAM;
  if (mode & 0x3) return AVIERR_READONLY;  // any write mode
  if (type != streamtypeVIDEO) return AVIERR_NODATA;
  auto* s = new AviStreamObject;
  s->file = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (s->file == INVALID_HANDLE_VALUE) {
    delete s;
    return AVIERR_FILEOPEN;
  }
  // The header list is read before the demuxer takes over the file's position.
  std::vector<FileStream> listed;
  // Not fatal: without the list, the values derived from the demuxer below stand.
  if (!ReadStreamList(s->file, &listed)) listed.clear();
  if (SetFilePointer(s->file, 0, nullptr, FILE_BEGIN) != 0) {
    delete s;
    return AVIERR_FILEREAD;
  }
  uint8_t* buffer = (uint8_t*)av_malloc(kIoBuffer);
  s->io = buffer ? avio_alloc_context(buffer, kIoBuffer, 0, s->file, &ReadPacket, nullptr, &Seek) : nullptr;
  s->fc = avformat_alloc_context();
  if (!s->io || !s->fc) {
    // Once the context exists it owns the buffer and the destructor frees it; before that the
    // buffer has to be freed here.
    if (!s->io) av_free(buffer);
    delete s;
    return AVIERR_MEMORY;
  }
  s->fc->pb = s->io;
  // Tells libavformat that the I/O context is the caller's, so closing the demuxer leaves it to
  // the destructor.
  s->fc->flags |= AVFMT_FLAG_CUSTOM_IO;
  s->fc->io_open = &RefuseOpen;
  const AVInputFormat* avi = av_find_input_format("avi");
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "format_whitelist", "avi", 0);
  av_dict_set(&opts, "codec_whitelist", kDecoderList, 0);
  av_dict_set(&opts, "protocol_whitelist", "none", 0);
  // The name is empty because the data comes through the callbacks of `pb`.
  int rc = avi ? avformat_open_input(&s->fc, "", avi, &opts) : AVERROR_DEMUXER_NOT_FOUND;
  av_dict_free(&opts);
  if (rc < 0) {
    // avformat_open_input frees the context on failure.
    s->fc = nullptr;
    delete s;
    return AVIERR_BADFORMAT;
  }
  // `param` counts video streams only: in a file with audio, video, video, a param of 1 selects
  // index 2.
  LONG seen = 0;
  for (unsigned i = 0; i < s->fc->nb_streams; ++i) {
    if (s->fc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && seen++ == param) {
      s->index = (int)i;
      break;
    }
  }
  if (s->index < 0) {
    delete s;
    return AVIERR_NODATA;
  }
  AVStream* st = s->fc->streams[s->index];
  // The demuxer drops packets of the other streams, so reading ahead does not return them.
  for (unsigned i = 0; i < s->fc->nb_streams; ++i)
    if ((int)i != s->index) s->fc->streams[i]->discard = AVDISCARD_ALL;
  const AVCodecParameters* cp = st->codecpar;
  const AVCodec* dec = avcodec_find_decoder(cp->codec_id);
  // Tested by decoder name, as the list is kept by name. A codec without a decoder leaves this
  // false as well.
  bool allowed = false;
  for (const char* n : kDecoders)
    if (dec && std::strcmp(dec->name, n) == 0) allowed = true;
  if (!allowed) {
    delete s;
    return AVIERR_NOCOMPRESSOR;
  }
  if (cp->width <= 0 || cp->height <= 0 || cp->width > kMaxSide || cp->height > kMaxSide) {
    delete s;
    return AVIERR_BADFORMAT;
  }
  s->codec = dec;
  int bits = cp->bits_per_coded_sample > 0 ? cp->bits_per_coded_sample : 24;
  s->format.biSize = sizeof(BITMAPINFOHEADER);
  s->format.biWidth = cp->width;
  s->format.biHeight = cp->height;
  s->format.biPlanes = 1;
  s->format.biBitCount = (WORD)bits;
  s->format.biCompression = cp->codec_id == AV_CODEC_ID_RAWVIDEO ? BI_RGB : cp->codec_tag;
  // Wide arithmetic: the bit count comes from the file.
  const uint64_t image = ((uint64_t)cp->width * (uint64_t)(uint32_t)bits + 31) / 32 * 4 * (uint64_t)cp->height;
  // Rows are padded to 32-bit words: 10 pixels of 24 bits take (240 + 31) / 32 * 4 = 32 bytes. A
  // total beyond 32 bits is capped instead of wrapping.
  s->format.biSizeImage = (DWORD)std::min<uint64_t>(image, 0xFFFFFFFFu);

  // The index is the first source for the length, then the header's frame count, then the
  // duration; the result is held within 0 to 0x7FFFFFFF to fit a LONG.
  int64_t frames = avformat_index_get_entries_count(st);
  if (frames <= 0 && st->nb_frames > 0) frames = st->nb_frames;
  if (frames <= 0 && st->duration > 0) frames = st->duration;
  if (frames < 0) frames = 0;
  if (frames > 0x7FFFFFFF) frames = 0x7FFFFFFF;
  s->length = (LONG)frames;

  AVISTREAMINFOA& in = s->info;
  in.fccType = streamtypeVIDEO;
  in.fccHandler = cp->codec_tag;
  // Rate divided by scale is the number of frames per second; without a usable time base it falls
  // back to 15 / 1.
  in.dwScale = st->time_base.num > 0 ? (DWORD)st->time_base.num : 1;
  in.dwRate = st->time_base.den > 0 ? (DWORD)st->time_base.den : 15;
  in.dwLength = (DWORD)s->length;
  in.dwSuggestedBufferSize = s->format.biSizeImage;
  in.dwQuality = 0xFFFFFFFFu;
  in.rcFrame = {0, 0, cp->width, cp->height};

  // The stream header and format as the file has them (the length counts dropped frames, the
  // height keeps its sign, the handler its four characters), when they agree with the stream
  // the demuxer found.
  if ((size_t)s->index < listed.size()) {
    const FileStream& fs = listed[(size_t)s->index];
    // Negated in 64 bits, since the lowest LONG has no positive counterpart. A top-down height of
    // -240 matches a decoded height of 240.
    const int64_t fileHeight = fs.format.biHeight < 0 ? -(int64_t)fs.format.biHeight : fs.format.biHeight;
    if (fs.type == streamtypeVIDEO && fs.hasFormat && fs.format.biWidth == cp->width && fileHeight == cp->height) {
      s->format = fs.format;
      // The file may give a longer header, but only this much was kept and AVIStreamReadFormat
      // copies only this much.
      s->format.biSize = sizeof(BITMAPINFOHEADER);
      in.fccHandler = fs.handler;
      in.dwFlags = fs.flags;
      in.wPriority = fs.priority;
      in.wLanguage = fs.language;
      in.dwInitialFrames = fs.initialFrames;
      if (fs.scale && fs.rate) {  // a zero would make the frame rate a division by zero
        in.dwScale = fs.scale;
        in.dwRate = fs.rate;
      }
      in.dwStart = fs.start;
      s->length = (LONG)std::min<DWORD>(fs.length, 0x7FFFFFFF);
      in.dwLength = (DWORD)s->length;
      in.dwSuggestedBufferSize = fs.bufferSize;
      in.dwQuality = fs.quality;
      in.dwSampleSize = fs.sampleSize;
      if (fs.hasFrame) in.rcFrame = fs.frame;
    }
  }
  // Entered last, so other calls accept the stream only once it is complete.
  Track(s);
  *out = s;
  return AVIERR_OK;
}

ULONG AVIStreamAddRef(PAVISTREAM s) {
  if (!IsLive(s)) return 0;
  return ++s->refs;
}

ULONG AVIStreamRelease(PAVISTREAM s) {
  if (!IsLive(s)) return 0;
  ULONG n = --s->refs;
  if (n == 0) {
    // Removed from the set before the memory goes, so a later call with this pointer is turned
    // away by the lookup.
    Untrack(s);
    delete s;
  }
  return n;
}

// The position is ignored: one format holds for the whole stream. A null `format` asks for the
// size needed.
HRESULT AVIStreamReadFormat(PAVISTREAM s, LONG, LPVOID format, LONG* size) {
  if (!IsLive(s)) return AVIERR_BADHANDLE;
  if (!size) return AVIERR_BADPARAM;
  if (!format) {
    *size = (LONG)sizeof(BITMAPINFOHEADER);
    return AVIERR_OK;
  }
  if (*size <= 0) return AVIERR_BUFFERTOOSMALL;
  // A short buffer gets the start of the header and an error: with *size 20, 20 bytes are copied
  // and AVIERR_BUFFERTOOSMALL is returned.
  LONG n = std::min<LONG>(*size, (LONG)sizeof(BITMAPINFOHEADER));
  std::memcpy(format, &s->format, (size_t)n);
  *size = n;
  return n < (LONG)sizeof(BITMAPINFOHEADER) ? AVIERR_BUFFERTOOSMALL : AVIERR_OK;
}

HRESULT AVIStreamInfoA(PAVISTREAM s, LPAVISTREAMINFOA info, LONG size) {
  if (!IsLive(s)) return AVIERR_BADHANDLE;
  if (!info || size <= 0) return AVIERR_BADPARAM;
  // A smaller size copies just the start of the record, and the call still succeeds.
  std::memcpy(info, &s->info, std::min<size_t>((size_t)size, sizeof(AVISTREAMINFOA)));
  return AVIERR_OK;
}

LONG AVIStreamStart(PAVISTREAM s) { return IsLive(s) ? 0 : -1; }
LONG AVIStreamLength(PAVISTREAM s) { return IsLive(s) ? s->length : -1; }

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM s, LPBITMAPINFOHEADER wanted) {
  if (!IsLive(s)) return nullptr;
  // Null accepts the default. Only depth and compression are tested, because the output is 32-bit
  // at the decoder's own size whatever width and height were asked for.
  if (wanted && (wanted->biBitCount != 32 || wanted->biCompression != BI_RGB)) return nullptr;
  auto* g = new AviGetFrameObject;
  g->dec = avcodec_alloc_context3(s->codec);
  g->pkt = av_packet_alloc();
  g->frame = av_frame_alloc();
  bool ok = g->dec && g->pkt && g->frame &&
            avcodec_parameters_to_context(g->dec, s->fc->streams[s->index]->codecpar) >= 0;
  if (ok) {
    g->dec->thread_count = 1;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "codec_whitelist", kDecoderList, 0);
    ok = avcodec_open2(g->dec, s->codec, &opts) >= 0;
    av_dict_free(&opts);
  }
  if (!ok) {
    delete g;
    return nullptr;
  }
  // Taken only after everything else succeeded, together with setting `stream`; the reader's
  // destructor gives it back.
  AVIStreamAddRef(s);
  g->stream = s;
  // The decoder's size: the file's height may be negative (a top-down picture).
  g->width = s->fc->streams[s->index]->codecpar->width;
  g->height = s->fc->streams[s->index]->codecpar->height;
  size_t stride = (size_t)g->width * 4;
  // Sized once and never resized, so the pointer AVIStreamGetFrame returns keeps its address until
  // the reader is closed, while later calls may overwrite the picture. At 320 x 240 it is 40 +
  // 307200 bytes.
  g->dib.assign(sizeof(BITMAPINFOHEADER) + stride * (size_t)g->height, 0);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(h);
  h.biWidth = g->width;
  h.biHeight = g->height;
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  h.biSizeImage = (DWORD)(stride * (size_t)g->height);
  std::memcpy(g->dib.data(), &h, sizeof(h));
  Track(g);
  return g;
}

namespace {

// Converts the decoded frame into the DIB's bits (32-bit, bottom-up).
bool Convert(AviGetFrameObject* g) {
  AVFrame* f = g->frame;
  // The buffer is fixed, so a frame whose size differs from the stream's cannot be converted.
  if (f->width != g->width || f->height != g->height || f->format < 0) return false;
  // The context is reused while the pixel format stays the same. Source and target have equal
  // sizes, so nothing is scaled.
  g->sws = sws_getCachedContext(g->sws, f->width, f->height, (AVPixelFormat)f->format, g->width, g->height,
                                AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
  if (!g->sws) return false;
  const int stride = g->width * 4;
  uint8_t* bits = g->dib.data() + sizeof(BITMAPINFOHEADER);
  // Writing starts at the last row and steps backwards, which turns the picture bottom-up: at 320
  // x 240 the top row lands at offset 1280 * 239 = 305920.
  uint8_t* dst[4] = {bits + (size_t)stride * (size_t)(g->height - 1), nullptr, nullptr, nullptr};
  int dstStride[4] = {-stride, 0, 0, 0};
  sws_scale(g->sws, f->data, f->linesize, 0, f->height, dst, dstStride);
  // Opaque, as a BI_RGB picture has no alpha.
  for (size_t i = 3; i < (size_t)stride * (size_t)g->height; i += 4) bits[i] = 0;
  return true;
}

// Decodes forward until the last frame at or before `target` is held, or the stream ends. A
// dropped frame (an empty chunk) has no picture of its own: the one before it stands.
void DecodeTo(AviGetFrameObject* g, LONG target) {
  AviStreamObject* s = g->stream;
  // Each round takes one step: settle the waiting frame, fetch one from the decoder, or feed it a
  // packet.
  while (g->current < target) {
    if (g->pending) {
      // With frame 3 held, the next one due at 7 and a target of 5, frame 3 stands; a later
      // request for 7 converts the waiting frame without decoding again.
      if (g->pendingAt > target) break;
      // When the conversion fails the frame is dropped, and the earlier picture and its number
      // stay.
      if (Convert(g)) {
        g->current = g->pendingAt;
        g->haveFrame = true;
      }
      av_frame_unref(g->frame);
      g->pending = false;
      continue;
    }
    if (g->eof) break;
    int rc = avcodec_receive_frame(g->dec, g->frame);
    if (rc == 0) {
      int64_t pts = g->frame->best_effort_timestamp != AV_NOPTS_VALUE ? g->frame->best_effort_timestamp
                                                                       : g->current + 1;
      // Positions must rise, so a missing, repeated or backward time stamp becomes current + 1.
      // That sum cannot overflow, as current is below target here.
      g->pendingAt = (LONG)std::min<int64_t>(std::max<int64_t>(pts, g->current + 1), 0x7FFFFFFF);
      g->pending = true;
      continue;
    }
    // EAGAIN only means that the decoder needs another packet.
    if (rc != AVERROR(EAGAIN)) {
      g->eof = true;  // the end, or a decoder that cannot go on
      break;
    }
    rc = av_read_frame(s->fc, g->pkt);
    if (rc < 0) {
      // A null packet makes the decoder give out the frames it still holds and then report its
      // end, which sets `eof` and stops the loop.
      avcodec_send_packet(g->dec, nullptr);  // drain
      continue;
    }
    // Empty packets are the file's dropped frames and must not be sent: the decoder would take one
    // as the signal to drain.
    if (g->pkt->stream_index == s->index && g->pkt->size > 0) {
      int sent = avcodec_send_packet(g->dec, g->pkt);
      (void)sent;  // a damaged packet is skipped
    }
    // Needed for skipped packets too, since every successful read hands over a reference.
    av_packet_unref(g->pkt);
  }
}

}  // namespace

LPVOID AVIStreamGetFrame(PGETFRAME g, LONG position) {
  if (!IsLive(g) || position < 0) return nullptr;
  // Only a step back needs a seek. The same position returns the held picture at once, and a later
  // one decodes onwards.
  if (position < g->current) {
    // Back to the key frame before the position and on from there.
    AviStreamObject* s = g->stream;
    // If no key frame can be found before the position, the start of the stream is tried with any
    // frame. When both fail, the old picture is kept.
    if (av_seek_frame(s->fc, s->index, position, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(s->fc, s->index, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
      return g->haveFrame ? g->dib.data() : nullptr;
    // Drops reference pictures from the old position and ends draining; a drained decoder takes no
    // packets until it is flushed.
    avcodec_flush_buffers(g->dec);
    av_frame_unref(g->frame);
    g->pending = false;
    // Must fall below the key frame's number, or DecodeTo would push the time stamps after the
    // seek upwards.
    g->current = -1;
    g->eof = false;
    g->haveFrame = false;
  }
  DecodeTo(g, position);
  // Past the end this is the last picture decoded; null means that none has been. The result is a
  // header with its bits right behind it.
  return g->haveFrame ? g->dib.data() : nullptr;
}

HRESULT AVIStreamGetFrameClose(PGETFRAME g) {
  // The pointer is looked up before it is used, so a second close returns an error instead of
  // deleting twice.
  if (!Untrack(g)) return AVIERR_BADHANDLE;
  delete g;
  return AVIERR_OK;
}

struct HDRAWDIB__ {
  // Never read; the object exists to give the handle an address of its own.
  int unused = 0;
};

HDRAWDIB DrawDibOpen() {
  HDRAWDIB h = new HDRAWDIB__;
  Track(h);
  return h;
}

BOOL DrawDibClose(HDRAWDIB hdd) {
  if (!Untrack(hdd)) return FALSE;
  delete hdd;
  return TRUE;
}

BOOL DrawDibDraw(HDRAWDIB hdd, HDC hdc, int xDst, int yDst, int dxDst, int dyDst, LPBITMAPINFOHEADER header,
                 LPVOID bits, int xSrc, int ySrc, int dxSrc, int dySrc, UINT) {
  if (!IsLive(hdd) || !hdc || !header || header->biSize < sizeof(BITMAPINFOHEADER)) return FALSE;
  // Without separate bits the picture is taken as packed: the bits follow the header and the
  // colour table. An 8-bit picture with biClrUsed 0 has 256 entries, so they start 1024 bytes
  // after the header; a frame from AVIStreamGetFrame has no table.
  if (!bits) {
    DWORD colours = header->biClrUsed;
    if (colours == 0 && header->biBitCount <= 8) colours = 1u << header->biBitCount;
    if (colours > 256) return FALSE;
    bits = reinterpret_cast<uint8_t*>(header) + header->biSize + colours * sizeof(RGBQUAD);
  }
  int w = header->biWidth, h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  // Negative extents select defaults, and the source goes first because the target copies it: for
  // a 320-pixel picture, -1 and -1 both become 320, which draws it unscaled.
  if (dxSrc < 0) dxSrc = w;
  if (dySrc < 0) dySrc = h;
  if (dxDst < 0) dxDst = dxSrc;
  if (dyDst < 0) dyDst = dySrc;
  int lines = StretchDIBits(hdc, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc, bits,
                            reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
  // A call that draws no lines counts as a failure.
  return lines > 0 ? TRUE : FALSE;
}

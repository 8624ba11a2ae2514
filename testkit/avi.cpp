/*
 * Writes test movies from computed pictures, along one of two paths that WriteAvi picks by codec
 * name. For "rle8" the whole file is built in memory: frames are encoded first, then nested chunks
 * are opened, filled and closed, and the buffer is saved at once. The other codecs turn an RGB
 * picture of each frame into the encoder's pixel format, encode it and hand the packets to the
 * muxer. Both paths take their standard colours from AviFrameColour, so a test can predict what a
 * decoder should show.
 */
#include "testkit/avi.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace testkit {

// The varying channel runs 20, 80, 140, 200 and then repeats, so frames four apart look alike.
// Frame 0 is 0x14C828 on top and 0x283CDC below.
uint32_t AviFrameColour(int frame, bool top) {
  uint32_t v = (uint32_t)((frame * 60 + 20) % 240);
  return top ? (v << 16) | (200u << 8) | 40u : (40u << 16) | (60u << 8) | (240u - v);
}

namespace {

// Rows are packed top first without padding, which is what the source stride of width * 3 in
// WriteAvi relies on.
void RgbPicture(const AviOptions& s, int frame, std::vector<uint8_t>* rgb) {
  rgb->assign((size_t)s.width * (size_t)s.height * 3, 0);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const uint32_t c = s.picture ? s.picture(frame, x, y) : AviFrameColour(frame, y < s.height / 2);
      uint8_t* p = rgb->data() + ((size_t)y * (size_t)s.width + (size_t)x) * 3;
      p[0] = (uint8_t)(c >> 16);
      p[1] = (uint8_t)(c >> 8);
      p[2] = (uint8_t)c;
    }
  }
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& b, const char* t) { b.insert(b.end(), t, t + 4); }
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}
// Opens a chunk or list and returns where its size goes.
size_t Open(std::vector<uint8_t>& b, const char* tag, const char* listType = nullptr) {
  PutTag(b, tag);
  size_t at = b.size();
  // A placeholder, since the size is known only once the content is written; Close fills it in.
  Put32(b, 0);
  if (listType) PutTag(b, listType);
  return at;
}
// The size counts everything after the size field, a list type included. The padding byte to an
// even length comes after the size is set, so five bytes of content are recorded as 5 but occupy
// 6. Inner chunks must be closed before outer ones, so that the outer size covers them and their
// padding.
void Close(std::vector<uint8_t>& b, size_t at) {
  Set32(b, at, (uint32_t)(b.size() - at - 4));
  if (b.size() & 1) b.push_back(0);
}

bool WriteRle8(const std::string& path, const AviOptions& s) {
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < s.frames; ++f) {
    std::vector<uint8_t> d;
    // A dropped frame still gets an empty entry, which keeps the chunk count equal to the frame
    // count in the headers.
    if (std::find(s.dropped.begin(), s.dropped.end(), f) != s.dropped.end()) {
      frames.push_back(d);
      continue;
    }
    for (int y = s.height - 1; y >= 0; --y) {  // bottom-up
      // Each frame has its own two palette entries, 1 and 2 for frame 0, 3 and 4 for frame 1, so
      // frames 0 to 126 fit in the 256 colours.
      uint8_t index = (uint8_t)(y < s.height / 2 ? 2 * f + 1 : 2 * f + 2);
      for (int x = 0; x < s.width;) {
        // A run's length is one byte, so a row 300 wide becomes runs of 255 and 45.
        int n = std::min(255, s.width - x);
        d.push_back((uint8_t)n);
        d.push_back(index);
        x += n;
      }
      d.push_back(0);
      d.push_back(y == 0 ? 1 : 0);  // end of line, or end of picture after the last
    }
    frames.push_back(std::move(d));
  }
  std::vector<uint8_t> b;
  size_t riff = Open(b, "RIFF", "AVI ");
  size_t hdrl = Open(b, "LIST", "hdrl");
  size_t avih = Open(b, "avih");
  // Microseconds per frame, multiplied in 64 bits before dividing: 15 frames per second gives
  // 66666.
  Put32(b, (uint32_t)(1000000ull * (uint64_t)s.scale / (uint64_t)s.rate));
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0x10);  // has an index
  Put32(b, (uint32_t)s.frames);
  Put32(b, 0);
  Put32(b, 1);
  Put32(b, (uint32_t)(s.width * s.height * 2));
  Put32(b, (uint32_t)s.width);
  Put32(b, (uint32_t)s.height);
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  Close(b, avih);
  size_t strl = Open(b, "LIST", "strl");
  size_t strh = Open(b, "strh");
  PutTag(b, "vids");
  uint32_t handler = 0;
  // The first character goes in the lowest byte, so Put32 writes the text in reading order; a
  // shorter handler is filled up with zeros.
  for (size_t i = 0; i < 4 && i < s.handler.size(); ++i) handler |= (uint32_t)(uint8_t)s.handler[i] << (8 * i);
  Put32(b, handler);
  Put32(b, 0);
  Put16(b, 0);
  Put16(b, 0);
  Put32(b, 0);
  Put32(b, (uint32_t)s.scale);
  Put32(b, (uint32_t)s.rate);
  Put32(b, 0);
  Put32(b, (uint32_t)s.frames);
  Put32(b, (uint32_t)(s.width * s.height * 2));
  Put32(b, 0xFFFFFFFFu);
  Put32(b, 0);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, (uint32_t)s.width);
  Put16(b, (uint32_t)s.height);
  Close(b, strh);
  size_t strf = Open(b, "strf");
  Put32(b, 40);
  Put32(b, (uint32_t)s.width);
  // A positive height declares bottom-up rows, matching the order in which the frames were encoded
  // above.
  Put32(b, (uint32_t)s.height);
  Put16(b, 1);
  Put16(b, 8);
  Put32(b, 1);  // run-length encoded 8-bit
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 256);
  Put32(b, 0);
  for (int i = 0; i < 256; ++i) {
    uint32_t c = 0;
    // The inverse of the index choice above: entry 3 gives frame 1, top half. Entry 0 stays black
    // and is not used by frames 0 to 126.
    if (i >= 1) c = AviFrameColour((i - 1) / 2, (i - 1) % 2 == 0);
    // Palette entries are stored blue, green, red and a zero byte.
    b.push_back((uint8_t)c);
    b.push_back((uint8_t)(c >> 8));
    b.push_back((uint8_t)(c >> 16));
    b.push_back(0);
  }
  Close(b, strf);
  Close(b, strl);
  Close(b, hdrl);
  size_t movi = Open(b, "LIST", "movi");
  size_t moviStart = movi + 4;  // index offsets count from the "movi" tag
  std::vector<std::pair<uint32_t, uint32_t>> index;
  for (const auto& f : frames) {
    // Taken before the chunk is opened, so the offset points at its tag; the first frame's is 4,
    // just past "movi". The size leaves out padding.
    index.push_back({(uint32_t)(b.size() - moviStart), (uint32_t)f.size()});
    size_t c = Open(b, "00dc");
    b.insert(b.end(), f.begin(), f.end());
    Close(b, c);
  }
  Close(b, movi);
  size_t idx = Open(b, "idx1");
  for (const auto& e : index) {
    PutTag(b, "00dc");
    Put32(b, 0x10);
    Put32(b, e.first);
    Put32(b, e.second);
  }
  Close(b, idx);
  Close(b, riff);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
  return (bool)out;
}

}  // namespace

bool WriteAvi(const std::string& path, const AviOptions& s) {
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  // Branches off before the encoder lookup because this path needs neither encoder nor muxer.
  if (s.codec == "rle8") return WriteRle8(path, s);
  // Each encoder is given a pixel format it accepts, and an unknown codec name ends here before
  // anything is allocated.
  AVPixelFormat pix = AV_PIX_FMT_BGR24;
  if (s.codec == "cinepak") pix = AV_PIX_FMT_RGB24;
  else if (s.codec == "msvideo1") pix = AV_PIX_FMT_RGB555LE;
  else if (s.codec == "mjpeg") pix = AV_PIX_FMT_YUVJ420P;
  else if (s.codec != "rawvideo") return false;
  const AVCodec* codec = avcodec_find_encoder_by_name(s.codec.c_str());
  if (!codec) return false;
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, "avi", path.c_str()) < 0) return false;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  AVStream* st = avformat_new_stream(oc, nullptr);
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  SwsContext* sws = nullptr;
  bool ok = c && st && frame && pkt;
  if (ok) {
    c->width = s.width;
    c->height = s.height;
    c->pix_fmt = pix;
    // One tick lasts one frame, which is why the frame number alone serves as the timestamp below.
    c->time_base = AVRational{s.scale, s.rate};
    c->framerate = AVRational{s.rate, s.scale};
    c->gop_size = 3;
    if (s.codec == "mjpeg") {
      c->flags |= AV_CODEC_FLAG_QSCALE;
      c->global_quality = FF_QP2LAMBDA * 2;
    }
    st->time_base = c->time_base;
    ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, c) >= 0 &&
         avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  }
  bool headerWritten = false;
  // Remembered apart from `ok`, because the trailer may be written only after a successful header,
  // even if a later frame fails.
  if (ok) ok = headerWritten = avformat_write_header(oc, nullptr) >= 0;
  if (ok) {
    // Source and target sizes are equal, so this only converts the pixel format.
    sws = sws_getContext(s.width, s.height, AV_PIX_FMT_RGB24, s.width, s.height, pix, SWS_POINT, nullptr, nullptr,
                         nullptr);
    ok = sws != nullptr;
  }
  // Takes every packet the encoder has ready, which can be none after a given frame. Timestamps
  // are rescaled because the muxer may replace the stream's time base when it writes the header.
  auto drain = [&]() {
    while (avcodec_receive_packet(c, pkt) == 0) {
      av_packet_rescale_ts(pkt, c->time_base, st->time_base);
      pkt->stream_index = st->index;
      if (av_interleaved_write_frame(oc, pkt) < 0) ok = false;
    }
  };
  std::vector<uint8_t> rgb;
  for (int f = 0; ok && f < s.frames; ++f) {
    // Each frame gets a new buffer, since the encoder may still hold a reference to the previous
    // one.
    av_frame_unref(frame);
    frame->format = pix;
    frame->width = s.width;
    frame->height = s.height;
    if (av_frame_get_buffer(frame, 0) < 0) {
      ok = false;
      break;
    }
    RgbPicture(s, f, &rgb);
    const uint8_t* src[4] = {rgb.data(), nullptr, nullptr, nullptr};
    int srcStride[4] = {s.width * 3, 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, s.height, frame->data, frame->linesize);
    frame->pts = f;
    ok = avcodec_send_frame(c, frame) >= 0;
    drain();
  }
  if (ok) {
    // A null frame tells the encoder that input has ended, so the last drain collects packets it
    // held back.
    avcodec_send_frame(c, nullptr);
    drain();
  }
  // Failures above also arrive here. The free calls accept null, and the trailer has to precede
  // closing the file, which has to precede freeing its context.
  if (headerWritten) av_write_trailer(oc);
  sws_freeContext(sws);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  if (oc->pb) avio_closep(&oc->pb);
  avformat_free_context(oc);
  return ok;
}

}  // namespace testkit

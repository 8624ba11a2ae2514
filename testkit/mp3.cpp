/*
 * Splits interleaved samples into planar frames, feeds them to the encoder one by one and collects
 * the packets in a byte vector. Packets are drained after each frame and once more after the
 * flush; the tags go on last, around the finished audio.
 */
#include "testkit/mp3.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>

namespace testkit {

namespace {

// Stops at the first nonzero result, be it "needs more input", end of stream or an error, so a
// failure here isn't reported.
void Drain(AVCodecContext* c, AVPacket* pkt, std::vector<uint8_t>* out) {
  while (avcodec_receive_packet(c, pkt) == 0) {
    out->insert(out->end(), pkt->data, pkt->data + pkt->size);
    av_packet_unref(pkt);
  }
}

}  // namespace

// `channels` must not be zero, as it divides the sample count; an incomplete last sample group is
// dropped.
std::vector<uint8_t> Mp3Bytes(const std::vector<int16_t>& samples, int channels, int rate,
                              const Mp3Options& options) {
  std::vector<uint8_t> out;
  const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
  if (!codec) return out;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return out;
  c->sample_rate = rate;
  if (options.vbrQuality >= 0) {
    c->flags |= AV_CODEC_FLAG_QSCALE;
    // The encoder expects quality in lambda units, hence the factor.
    c->global_quality = FF_QP2LAMBDA * options.vbrQuality;
  } else {
    c->bit_rate = (int64_t)options.kbps * 1000;
  }
  c->sample_fmt = AV_SAMPLE_FMT_S16P;
  av_channel_layout_default(&c->ch_layout, channels);
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  bool ok = frame && pkt && avcodec_open2(c, codec, nullptr) == 0;
  if (ok) {
    const int per = c->frame_size > 0 ? c->frame_size : 1152;
    const size_t total = samples.size() / (size_t)channels;
    for (size_t at = 0; ok && at < total; at += (size_t)per) {
      // The last frame may be short: 3000 samples per channel at 1152 a frame give 1152, 1152 and
      // 696.
      int n = (int)std::min<size_t>((size_t)per, total - at);
      // The encoder may still hold the previous buffer, so each round drops its reference and
      // allocates anew.
      av_frame_unref(frame);
      frame->nb_samples = n;
      frame->format = c->sample_fmt;
      frame->sample_rate = rate;
      av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
      if (av_frame_get_buffer(frame, 0) < 0) {
        ok = false;
        break;
      }
      for (int ch = 0; ch < channels; ++ch) {
        int16_t* plane = reinterpret_cast<int16_t*>(frame->data[ch]);
        for (int i = 0; i < n; ++i) plane[i] = samples[(at + (size_t)i) * (size_t)channels + (size_t)ch];
      }
      ok = avcodec_send_frame(c, frame) == 0;
      Drain(c, pkt, &out);
    }
    if (ok) {
      // A null frame starts the flush; without it the encoder's delayed packets would be lost.
      avcodec_send_frame(c, nullptr);
      Drain(c, pkt, &out);
    }
  }
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  if (!ok) return {};
  if (options.id3v2) {
    // "ID3", version 3.0, no flags, a syncsafe size of 10 bytes of padding.
    const uint8_t tag[20] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10};
    out.insert(out.begin(), tag, tag + 20);
  }
  if (options.id3v1) {
    uint8_t tag[128] = {'T', 'A', 'G'};
    std::memcpy(tag + 3, "Test title", 10);
    out.insert(out.end(), tag, tag + 128);
  }
  return out;
}

}  // namespace testkit

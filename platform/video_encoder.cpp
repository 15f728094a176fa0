/*
 * Encodes RGB555 pictures and 16-bit stereo sound into one video file with the FFmpeg libraries,
 * container and codecs following from the name's extension. Open builds the whole chain and writes
 * the header; only then do AddFrame and AddSamples take data. Pictures are expanded, enlarged,
 * converted to YUV where the codec wants it and encoded at once, while sound goes through an
 * optional resampler into a queue that is cut into codec frames. Finish drains these stages and
 * writes the trailer. The state lives in one Codecs object, which frees whatever was made, however
 * far Open came.
 */
#include "platform/video_encoder.h"

#include <cctype>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace qumbra {

namespace {

// One container with its two codecs. The names are looked up in FFmpeg at run time, so a library
// built without one of them shows up as a failure of Open.
struct FormatChoice {
  const char* extension;
  const char* muxer;
  const char* videoCodec;
  AVPixelFormat pixelFormat;
  const char* audioCodec;
  int32_t audioRate;  // Hz
  int64_t audioBitRate;  // bits a second; 0: lossless
};

// The row also decides which stages Open builds: BGR0 goes to the encoder as it was expanded,
// while YUV420P needs the scaler, and 48000 Hz needs the resampler.
constexpr FormatChoice kFormats[] = {
    {".mp4", "mp4", "libx264", AV_PIX_FMT_YUV420P, "aac", 44100, 192000},
    {".mkv", "matroska", "ffv1", AV_PIX_FMT_BGR0, "flac", 44100, 0},
    {".webm", "webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, "libopus", 48000, 128000},
};

// By the name's extension, in any case.
const FormatChoice* FormatFor(const std::string& name) {
  const size_t dot = name.rfind('.');
  // As "clips.mp4/out" shows, a dot before the last slash belongs to a directory and names no
  // format.
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return nullptr;
  std::string extension = name.substr(dot);
  for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const FormatChoice& f : kFormats)
    if (extension == f.extension) return &f;
  return nullptr;
}

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// RGB555 to the bytes B, G, R, 0 of one little-endian word.
struct ExpandTable {
  // All 15-bit values are worked out beforehand, so AddFrame needs one lookup a pixel. The lowest
  // five bits, blue, land in the lowest byte, green in the next and red in the third.
  ExpandTable() {
    for (uint32_t p = 0; p < 32768; ++p)
      word[p] = VideoEncoder::Expand5(p) | uint32_t{VideoEncoder::Expand5(p >> 5)} << 8 |
                uint32_t{VideoEncoder::Expand5(p >> 10)} << 16;
  }
  uint32_t word[32768];
};

const ExpandTable& Expansion() {
  // Built on the first call; C++ runs this initialisation once even when several threads arrive
  // together.
  static const ExpandTable table;
  return table;
}

}  // namespace

struct VideoEncoder::Codecs {
  // Open can fail at any step, so each member may still be null here. The file behind pb is closed
  // before the context that points to it is freed, and that context takes its streams along.
  ~Codecs() {
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    av_frame_free(&picture);
    av_frame_free(&rgb);
    av_frame_free(&sound);
    av_packet_free(&packet);
    sws_freeContext(scaler);
    swr_free(&resampler);
    if (fifo) av_audio_fifo_free(fifo);
    if (converted[0]) av_freep(&converted[0]);
    if (output) {
      if (output->pb) avio_closep(&output->pb);
      avformat_free_context(output);
    }
  }

  const FormatChoice* format = nullptr;
  AVFormatContext* output = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* picture = nullptr;  // in the codec's pixel format
  AVFrame* rgb = nullptr;      // bgr0 before the YUV conversion; null when the codec takes bgr0
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;  // null when the codec takes 16-bit at 44100 Hz
  AVAudioFifo* fifo = nullptr;      // the codec's samples waiting for a whole codec frame
  // For a planar format these are two pointers into a single allocation, so only the first is ever
  // freed.
  uint8_t* converted[2] = {};       // the resampler's output
  int convertedCapacity = 0;        // samples
  int32_t width = 0;
  int32_t height = 0;
  int32_t scale = 1;
  int64_t videoPts = 0;  // frames
  int64_t audioPts = 0;  // samples at the codec's rate
  // Lets AddFrame, AddSamples and Finish run: set once nothing in Open can fail any more, cleared
  // by Finish.
  bool headerWritten = false;
};

VideoEncoder::VideoEncoder() = default;
VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::KnownExtension(const std::string& name) { return FormatFor(name) != nullptr; }

// A code of 0 means that no FFmpeg error belongs to the message, so the text stands alone.
bool VideoEncoder::Fail(const std::string& what, int code) {
  error_ = code != 0 ? what + ": " + ErrorText(code) : what;
  return false;
}

bool VideoEncoder::Open(const std::string& path, const std::string& named, int32_t width, int32_t height,
                        int32_t scale, int32_t fps) {
  // A second Open starts from nothing: the former Codecs is destroyed, which closes a file still
  // open without writing its trailer.
  codecs_ = std::make_unique<Codecs>();
  Codecs& c = *codecs_;
  c.format = FormatFor(named);
  if (c.format == nullptr) return Fail("not a video name (.mp4, .mkv or .webm)");
  if (width < 1 || height < 1 || scale < 1 || scale > 4 || fps < 1) return Fail("bad frame size or rate");
  c.width = width;
  c.height = height;
  c.scale = scale;
  av_log_set_level(AV_LOG_QUIET);  // the caller says what went wrong, in one line

  // The muxer is given by name because path may carry any extension; the format follows from
  // named.
  int code = avformat_alloc_output_context2(&c.output, nullptr, c.format->muxer, path.c_str());
  if (code < 0 || c.output == nullptr) return Fail("no muxer", code);
  // Such containers keep the codec's setup data in their header instead of in the packets. Both
  // encoders must be told before they are opened.
  const bool globalHeader = (c.output->oformat->flags & AVFMT_GLOBALHEADER) != 0;

  // Video.
  const AVCodec* videoCodec = avcodec_find_encoder_by_name(c.format->videoCodec);
  if (videoCodec == nullptr) return Fail(std::string("no ") + c.format->videoCodec + " encoder");
  c.video = avcodec_alloc_context3(videoCodec);
  if (c.video == nullptr) return Fail("out of memory");
  AVCodecContext& v = *c.video;
  v.width = width * scale;
  v.height = height * scale;
  // One tick is one picture, so a plain picture count serves as the timestamp.
  v.time_base = AVRational{1, fps};
  v.framerate = AVRational{fps, 1};
  v.pix_fmt = c.format->pixelFormat;
  v.thread_count = 0;  // one per core
  if (c.format->pixelFormat == AV_PIX_FMT_YUV420P) {
    // What swscale's default RGB conversion gives.
    v.colorspace = AVCOL_SPC_SMPTE170M;
    v.color_range = AVCOL_RANGE_MPEG;
    v.gop_size = 10 * fps;  // a key frame every ten seconds to seek to
  }
  if (std::strcmp(c.format->videoCodec, "libx264") == 0) {
    av_opt_set(v.priv_data, "crf", "18", 0);
  } else if (std::strcmp(c.format->videoCodec, "libvpx-vp9") == 0) {
    // With a bit rate of zero, libvpx takes crf as the quality to hold; otherwise the rate would
    // limit it.
    v.bit_rate = 0;  // constant quality
    av_opt_set(v.priv_data, "crf", "32", 0);
    av_opt_set(v.priv_data, "deadline", "good", 0);
    av_opt_set(v.priv_data, "cpu-used", "4", 0);  // the slow settings gain little on flat pictures
    av_opt_set(v.priv_data, "row-mt", "1", 0);
  } else {
    v.level = 3;  // FFV1 version 3: slices, coded in parallel
    v.slices = 24;  // 4 x 6: a third faster than the default 4, and no larger
    // The range coder with the larger context model: a quarter of the
    // default's size on these flat pictures.
    av_opt_set(v.priv_data, "coder", "1", 0);
    av_opt_set(v.priv_data, "context", "1", 0);
  }
  if (globalHeader) v.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  code = avcodec_open2(c.video, videoCodec, nullptr);
  if (code < 0) return Fail(std::string("cannot start ") + c.format->videoCodec, code);
  c.videoStream = avformat_new_stream(c.output, nullptr);
  if (c.videoStream == nullptr) return Fail("out of memory");
  // Only a proposal: avformat_write_header may settle on another time base, which is why Encode
  // rescales each packet.
  c.videoStream->time_base = v.time_base;
  c.videoStream->avg_frame_rate = v.framerate;
  c.videoStream->r_frame_rate = v.framerate;
  // Copied after avcodec_open2, since opening the encoder is what produces the setup data the
  // header needs.
  code = avcodec_parameters_from_context(c.videoStream->codecpar, c.video);
  if (code < 0) return Fail("video parameters", code);

  c.picture = av_frame_alloc();
  if (c.picture == nullptr) return Fail("out of memory");
  c.picture->format = v.pix_fmt;
  c.picture->width = v.width;
  c.picture->height = v.height;
  code = av_frame_get_buffer(c.picture, 0);
  if (code < 0) return Fail("frame buffer", code);
  // A codec that does not take BGR0 needs two frames: AddFrame fills rgb, and the scaler turns it
  // into picture.
  if (v.pix_fmt != AV_PIX_FMT_BGR0) {
    c.rgb = av_frame_alloc();
    if (c.rgb == nullptr) return Fail("out of memory");
    c.rgb->format = AV_PIX_FMT_BGR0;
    c.rgb->width = v.width;
    c.rgb->height = v.height;
    code = av_frame_get_buffer(c.rgb, 0);
    if (code < 0) return Fail("frame buffer", code);
    // Same size: only the colour conversion and the chroma subsampling.
    c.scaler = sws_getContext(v.width, v.height, AV_PIX_FMT_BGR0, v.width, v.height, v.pix_fmt,
                              SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (c.scaler == nullptr) return Fail("no colour conversion");
  }

  // Audio.
  const AVCodec* audioCodec = avcodec_find_encoder_by_name(c.format->audioCodec);
  if (audioCodec == nullptr) return Fail(std::string("no ") + c.format->audioCodec + " encoder");
  c.audio = avcodec_alloc_context3(audioCodec);
  if (c.audio == nullptr) return Fail("out of memory");
  AVCodecContext& a = *c.audio;
  // Takes 16-bit interleaved samples when the codec offers them, as they match the input;
  // otherwise the first format in its list, and 16-bit when it has no list.
  AVSampleFormat sampleFormat = audioCodec->sample_fmts ? audioCodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  for (const AVSampleFormat* f = audioCodec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == AV_SAMPLE_FMT_S16) sampleFormat = AV_SAMPLE_FMT_S16;
  a.sample_fmt = sampleFormat;
  a.sample_rate = c.format->audioRate;
  av_channel_layout_default(&a.ch_layout, 2);
  a.time_base = AVRational{1, a.sample_rate};
  if (c.format->audioBitRate != 0) a.bit_rate = c.format->audioBitRate;
  if (globalHeader) a.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  code = avcodec_open2(c.audio, audioCodec, nullptr);
  if (code < 0) return Fail(std::string("cannot start ") + c.format->audioCodec, code);
  c.audioStream = avformat_new_stream(c.output, nullptr);
  if (c.audioStream == nullptr) return Fail("out of memory");
  c.audioStream->time_base = a.time_base;
  code = avcodec_parameters_from_context(c.audioStream->codecpar, c.audio);
  if (code < 0) return Fail("audio parameters", code);

  // Either difference calls for the resampler: a codec at 44100 Hz that wants floating-point
  // samples goes through it for the format alone.
  if (a.sample_fmt != AV_SAMPLE_FMT_S16 || a.sample_rate != kSampleRate) {
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    code = swr_alloc_set_opts2(&c.resampler, &a.ch_layout, a.sample_fmt, a.sample_rate, &stereo, AV_SAMPLE_FMT_S16,
                               kSampleRate, 0, nullptr);
    if (code < 0 || (code = swr_init(c.resampler)) < 0) return Fail("no resampler", code);
  }
  // Just a starting size; av_audio_fifo_write enlarges the queue when needed.
  c.fifo = av_audio_fifo_alloc(a.sample_fmt, 2, 8192);
  c.sound = av_frame_alloc();
  c.packet = av_packet_alloc();
  if (c.fifo == nullptr || c.sound == nullptr || c.packet == nullptr) return Fail("out of memory");

  // The file is created only after the encoders and buffers are ready, so a missing encoder
  // neither leaves an empty file nor empties an existing one.
  code = avio_open(&c.output->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (code < 0) return Fail("cannot open", code);
  AVDictionary* options = nullptr;
  // Moves the index to the front of the finished file, so that playback can begin before all of it
  // has arrived.
  if (std::strcmp(c.format->muxer, "mp4") == 0) av_dict_set(&options, "movflags", "+faststart", 0);
  code = avformat_write_header(c.output, &options);
  // FFmpeg leaves the options it did not use in the dictionary, so it is freed whether or not the
  // header was written.
  av_dict_free(&options);
  if (code < 0) return Fail("cannot write the header", code);
  c.headerWritten = true;
  framesAdded_ = 0;
  return true;
}

namespace {

// Sends one frame (null: the end) and writes every packet the encoder has.
int Encode(AVFormatContext* output, AVCodecContext* codec, AVStream* stream, AVFrame* frame, AVPacket* packet,
           bool isVideo) {
  // A null frame switches the encoder to draining; it accepts no further frames after that.
  int code = avcodec_send_frame(codec, frame);
  if (code < 0) return code;
  for (;;) {
    code = avcodec_receive_packet(codec, packet);
    // Neither is a failure: the encoder wants more input before its next packet, or it has been
    // drained to the end.
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return 0;
    if (code < 0) return code;
    if (isVideo && packet->duration == 0) packet->duration = 1;  // one frame, so the last one counts too
    // From the codec's ticks to the stream's: with 1/60 and 1/1000, picture 60 gets timestamp
    // 1000.
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    // The muxer holds packets back until it can order them across both streams, so pictures and
    // sound may be added in uneven turns.
    code = av_interleaved_write_frame(output, packet);  // takes the packet's data
    if (code < 0) return code;
  }
}

}  // namespace

bool VideoEncoder::AddFrame(const uint16_t* pixels, int32_t pitch) {
  if (!codecs_ || !codecs_->headerWritten) return Fail("not open");
  Codecs& c = *codecs_;
  AVFrame* target = c.rgb != nullptr ? c.rgb : c.picture;
  // An encoder may still hold a reference to the last picture's buffer; the frame then gets a new
  // one instead of changing pixels that are in use.
  int code = av_frame_make_writable(target);
  if (code < 0) return Fail("frame buffer", code);
  const uint32_t* word = Expansion().word;
  const int32_t outWidth = c.width * c.scale;
  for (int32_t y = 0; y < c.height; ++y) {
    // The pitch counts pixels, not bytes, since it is added to a uint16_t pointer.
    const uint16_t* in = pixels + static_cast<ptrdiff_t>(y) * pitch;
    // At scale 3, source row 2 starts at output row 6, and the copies below fill rows 7 and 8.
    uint8_t* first = target->data[0] + static_cast<ptrdiff_t>(y) * c.scale * target->linesize[0];
    auto* out = reinterpret_cast<uint32_t*>(first);  // av_frame_get_buffer aligns rows
    for (int32_t x = 0; x < c.width; ++x) {
      // The mask drops the unused top bit, which would otherwise index past the table.
      const uint32_t w = word[in[x] & 0x7FFF];
      for (int32_t i = 0; i < c.scale; ++i) *out++ = w;
    }
    for (int32_t i = 1; i < c.scale; ++i)
      std::memcpy(first + static_cast<ptrdiff_t>(i) * target->linesize[0], first, static_cast<size_t>(outWidth) * 4);
  }
  if (c.rgb != nullptr) {
    code = av_frame_make_writable(c.picture);
    if (code < 0) return Fail("frame buffer", code);
    sws_scale(c.scaler, c.rgb->data, c.rgb->linesize, 0, c.rgb->height, c.picture->data, c.picture->linesize);
  }
  c.picture->pts = c.videoPts++;
  code = Encode(c.output, c.video, c.videoStream, c.picture, c.packet, true);
  if (code < 0) return Fail("cannot encode the video", code);
  ++framesAdded_;
  return true;
}

namespace {

// Encodes whole codec frames from the queue; with `all`, also the rest (the
// end of the sound), padded with silence when the codec wants whole frames.
int DrainAudio(AVFormatContext* output, AVCodecContext* codec, AVStream* stream, AVAudioFifo* fifo, AVFrame* frame,
               AVPacket* packet, int64_t& pts, bool all) {
  // A frame size of 0 means the codec takes any length, and 4096 samples are then sent at a time.
  const int frameSize = codec->frame_size > 0 ? codec->frame_size : 4096;
  const bool smallLast = (codec->codec->capabilities &
                          (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
  for (;;) {
    const int queued = av_audio_fifo_size(fifo);
    // Without all, a part of a frame waits for later samples: of 2500 queued at a frame size of
    // 1024, two frames go out and 452 samples stay.
    if (queued == 0 || (queued < frameSize && !all)) return 0;
    const int take = queued < frameSize ? queued : frameSize;
    // Releases the buffer of the round before, which the encoder may still refer to, and clears
    // the fields, so they are set afresh below.
    av_frame_unref(frame);
    frame->nb_samples = take < frameSize && !smallLast ? frameSize : take;
    frame->format = codec->sample_fmt;
    frame->sample_rate = codec->sample_rate;
    int code = av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    if (code < 0 || (code = av_frame_get_buffer(frame, 0)) < 0) return code;
    // Those 452 samples, sent last to a codec that insists on whole frames, are followed by 572 of
    // silence.
    if (frame->nb_samples > take)
      av_samples_set_silence(frame->data, take, frame->nb_samples - take, 2, codec->sample_fmt);
    if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), take) != take) return AVERROR_BUG;
    frame->pts = pts;
    // Padding counts too, so the timestamps match what the encoder was given.
    pts += frame->nb_samples;
    code = Encode(output, codec, stream, frame, packet, false);
    if (code < 0) return code;
  }
}

}  // namespace

bool VideoEncoder::AddSamples(const int16_t* samples, uint32_t frames) {
  if (!codecs_ || !codecs_->headerWritten) return Fail("not open");
  Codecs& c = *codecs_;
  if (frames == 0) return true;
  // Keeps the count well inside int for the calls below; the limit is over six minutes of sound at
  // 44100 Hz.
  if (frames > 1u << 24) return Fail("too many samples at once");
  const int count = static_cast<int>(frames);
  int code = 0;
  if (c.resampler == nullptr) {
    void* data[1] = {const_cast<int16_t*>(samples)};
    code = av_audio_fifo_write(c.fifo, data, count);
  } else {
    // An upper bound including what the resampler still holds from earlier blocks.
    const int need = swr_get_out_samples(c.resampler, count);
    if (need > c.convertedCapacity) {
      if (c.converted[0]) av_freep(&c.converted[0]);
      // Zeroed before allocating, so that a failure does not leave a capacity for a buffer already
      // freed.
      c.convertedCapacity = 0;
      code = av_samples_alloc(c.converted, nullptr, 2, need, c.audio->sample_fmt, 0);
      if (code < 0) return Fail("out of memory", code);
      c.convertedCapacity = need;
    }
    const auto* in = reinterpret_cast<const uint8_t*>(samples);
    code = swr_convert(c.resampler, c.converted, c.convertedCapacity, &in, count);
    // The resampler may give nothing yet for a short block, and 0 then passes as success.
    if (code > 0) code = av_audio_fifo_write(c.fifo, reinterpret_cast<void**>(c.converted), code);
  }
  if (code < 0) return Fail("cannot queue the sound", code);
  code = DrainAudio(c.output, c.audio, c.audioStream, c.fifo, c.sound, c.packet, c.audioPts, false);
  if (code < 0) return Fail("cannot encode the sound", code);
  return true;
}

bool VideoEncoder::Finish() {
  if (!codecs_ || !codecs_->headerWritten) return Fail("not open");
  Codecs& c = *codecs_;
  int code = 0;
  if (c.resampler != nullptr) {
    // What the resampler still holds.
    for (;;) {
      // Null input asks for the tail, in pieces no larger than the buffer, until none is left. A
      // capacity of 0 means there is no buffer to receive it, and the loop ends at once.
      code = c.convertedCapacity > 0 ? swr_convert(c.resampler, c.converted, c.convertedCapacity, nullptr, 0) : 0;
      if (code <= 0) break;
      code = av_audio_fifo_write(c.fifo, reinterpret_cast<void**>(c.converted), code);
      if (code < 0) break;
    }
    if (code < 0) return Fail("cannot queue the sound", code);
  }
  // The order follows the data: the resampler's tail is queued by now, the queue is emptied with
  // its last short frame, and only then is the encoder told that the sound has ended.
  code = DrainAudio(c.output, c.audio, c.audioStream, c.fifo, c.sound, c.packet, c.audioPts, true);
  if (code >= 0) code = Encode(c.output, c.audio, c.audioStream, nullptr, c.packet, false);
  if (code < 0) return Fail("cannot encode the sound", code);
  // The encoder may have held pictures back, so these last packets have to be written before the
  // trailer.
  code = Encode(c.output, c.video, c.videoStream, nullptr, c.packet, true);
  if (code < 0) return Fail("cannot encode the video", code);
  code = av_write_trailer(c.output);
  // Cleared whatever the trailer's result, so a second Finish reports "not open" instead of
  // writing another one.
  c.headerWritten = false;
  if (code < 0) return Fail("cannot finish the file", code);
  // Closing writes out what is still buffered, so its error matters. It also nulls pb, and the
  // destructor then leaves the file alone.
  code = avio_closep(&c.output->pb);
  if (code < 0) return Fail("cannot close the file", code);
  return true;
}

}  // namespace qumbra

/*
 * Writes 16-bit stereo sound to a compressed file through libsndfile, by way of libswresample when
 * the format's rate differs from the input's. Open picks a row of the format table and prepares
 * the resampler and the file; Write then takes blocks in playing order, and Finish drains the
 * resampler and closes. A step that fails leaves its text through Fail and returns false.
 */
#include "platform/sound_file_writer.h"

#include <sndfile.h>

#include <vector>

#include "platform/sound_file_name.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace qumbra {

namespace {

constexpr int kInputRate = 44100;
constexpr int kOpusRate = 48000;

struct Choice {
  SoundFileFormat name;
  int format;
  int rate;
};

constexpr Choice kChoices[] = {
    {SoundFileFormat::kFlac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kInputRate},
    {SoundFileFormat::kVorbis, SF_FORMAT_OGG | SF_FORMAT_VORBIS, kInputRate},
    {SoundFileFormat::kOpus, SF_FORMAT_OGG | SF_FORMAT_OPUS, kOpusRate},
    {SoundFileFormat::kMp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kInputRate},
};

const Choice* ChoiceFor(const std::string& name) {
  const SoundFileFormat format = SoundFileFormatOf(name);
  for (const Choice& c : kChoices)
    if (c.name == format) return &c;
  return nullptr;
}

}  // namespace

struct SoundFileWriter::File {
  // After Finish the sound pointer is null, so the file is closed here only when it was left
  // unfinished.
  ~File() {
    if (sound != nullptr) sf_close(sound);
    swr_free(&resampler);
  }

  SNDFILE* sound = nullptr;
  SwrContext* resampler = nullptr;  // to 48 kHz for Opus
  std::vector<int16_t> resampled;
};

SoundFileWriter::SoundFileWriter() = default;
SoundFileWriter::~SoundFileWriter() = default;

bool SoundFileWriter::Handles(const std::string& name) { return ChoiceFor(name) != nullptr; }

bool SoundFileWriter::Fail(const std::string& what) {
  error_ = what;
  return false;
}

bool SoundFileWriter::Open(const std::string& path, const std::string& named) {
  // Replacing an earlier File runs its destructor, which closes what was still open.
  file_ = std::make_unique<File>();
  const Choice* choice = ChoiceFor(named);
  if (choice == nullptr) return Fail("not a sound file name (.flac, .ogg, .opus or .mp3)");
  if (choice->rate != kInputRate) {
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    if (swr_alloc_set_opts2(&file_->resampler, &stereo, AV_SAMPLE_FMT_S16, choice->rate, &stereo, AV_SAMPLE_FMT_S16,
                            kInputRate, 0, nullptr) < 0 ||
        swr_init(file_->resampler) < 0)
      return Fail("no resampler");
  }
  SF_INFO info{};
  info.samplerate = choice->rate;
  info.channels = 2;
  info.format = choice->format;
  file_->sound = sf_open(path.c_str(), SFM_WRITE, &info);
  // There is no handle to ask yet; a null one gives libsndfile's error for the failed open.
  if (file_->sound == nullptr) return Fail(sf_strerror(nullptr));
  return true;
}

bool SoundFileWriter::Write(const int16_t* samples, uint32_t frames) {
  if (!file_ || file_->sound == nullptr) return Fail("not open");
  File& f = *file_;
  if (f.resampler == nullptr) {
    if (sf_writef_short(f.sound, samples, frames) != static_cast<sf_count_t>(frames)) return Fail(sf_strerror(f.sound));
    return true;
  }
  const int in = static_cast<int>(frames);
  // An upper bound that counts what earlier calls left in the resampler, so one convert call can
  // take the whole block.
  const int most = swr_get_out_samples(f.resampler, in);
  if (most < 0) return Fail("resampler");
  f.resampled.resize(2 * static_cast<size_t>(most));
  auto* out = reinterpret_cast<uint8_t*>(f.resampled.data());
  const auto* input = reinterpret_cast<const uint8_t*>(samples);
  // A null input, which Finish passes through Write, tells the resampler to give out its tail
  // instead of waiting for more.
  const int got = swr_convert(f.resampler, &out, most, samples != nullptr ? &input : nullptr, in);
  if (got < 0) return Fail("resampler");
  if (sf_writef_short(f.sound, f.resampled.data(), got) != got) return Fail(sf_strerror(f.sound));
  return true;
}

bool SoundFileWriter::Finish() {
  if (!file_ || file_->sound == nullptr) return Fail("not open");
  File& f = *file_;
  if (f.resampler != nullptr && !Write(nullptr, 0)) return false;  // what the resampler still holds
  const int closed = sf_close(f.sound);
  // Cleared before the result is checked, so the destructor does not close the handle again even
  // when closing failed.
  f.sound = nullptr;
  if (closed != 0) return Fail(sf_error_number(closed));
  return true;
}

}  // namespace qumbra

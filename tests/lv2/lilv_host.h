// A small LV2 host on liblilv for the plugin's tests: it loads the built
// bundle, instantiates the plugin with the features a DAW gives (URID map
// and unmap, worker schedule, log, state path mapping), runs it block by
// block with MIDI and patch messages at frame offsets, and does the worker's
// jobs on the test thread between blocks, so that everything the audio
// thread runs (run and the worker's responses) can be watched alone.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qumbra::test {

class LilvHost {
 public:
  static constexpr uint32_t kMaxBlock = 4096;

  explicit LilvHost(const std::string& bundleDir);
  ~LilvHost();
  LilvHost(const LilvHost&) = delete;
  LilvHost& operator=(const LilvHost&) = delete;

  // False when the plugin is not found or its instantiate fails.
  bool Instantiate(double rate = 44100.0);
  void SetControl(const std::string& symbol, float value);

  // Queued for the next Run, in frame order.
  void AddMidi(uint32_t frame, const uint8_t* bytes, uint32_t size);
  void AddToneFile(uint32_t frame, const std::string& path);
  void AddPatchGet(uint32_t frame);

  // run() with the queued events, then the responses of work done since
  // the last Run: the audio thread's share, all of it inside audio().
  void Run(uint32_t frames, const std::function<void(const std::function<void()>&)>& audio = {});
  // The worker's jobs scheduled so far, as the host's worker thread does them.
  void DoWork();

  const float* Left() const { return left_.data(); }
  const float* Right() const { return right_.data(); }
  // The tone file the plugin last announced on its notify port.
  const std::string& AnnouncedToneFile() const { return announced_; }
  const std::vector<std::string>& LogLines() const { return log_; }

  // State through lilv: saved as Turtle text, restored from it.
  std::string SaveState(const std::string& directory);
  bool RestoreState(const std::string& turtle);

  LV2_URID Map(const char* uri);

 private:
  static LV2_URID MapUri(LV2_URID_Map_Handle handle, const char* uri);
  static const char* UnmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid);
  static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data);
  static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data);
  static int LogPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...);
  static int LogVprintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args);
  void ReadNotify();

  // Fixed slots, so that scheduling and responding allocate nothing.
  struct Message {
    uint32_t size = 0;
    std::array<uint8_t, 8192> data{};
  };
  struct MessageRing {
    std::array<Message, 16> slots;
    uint32_t count = 0;
  };
  static LV2_Worker_Status Push(MessageRing& ring, uint32_t size, const void* data);

  LilvWorld* world_ = nullptr;
  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  const LV2_Worker_Interface* worker_ = nullptr;

  std::map<std::string, LV2_URID> uris_;
  std::vector<std::string> names_;  // by URID - 1
  LV2_URID_Map map_{this, MapUri};
  LV2_URID_Unmap unmap_{this, UnmapUri};
  LV2_Worker_Schedule schedule_{this, Schedule};
  LV2_Log_Log log_feature_{this, LogPrintf, LogVprintf};
  LV2_Feature mapFeature_, unmapFeature_, scheduleFeature_, logFeature_;
  std::array<const LV2_Feature*, 5> features_{};

  MessageRing requests_;
  MessageRing responses_;
  std::vector<std::string> log_;

  std::vector<float> controls_;
  // The atom sequence in, 4 bytes off 8-byte alignment as some hosts (jalv)
  // hand it over: the plugin must not read its events in place.
  static constexpr size_t kSkew = 4;
  uint8_t* Control() { return control_.data() + kSkew; }
  std::vector<uint8_t> control_;
  std::vector<uint8_t> notify_;
  LV2_Atom_Forge forge_{};
  LV2_Atom_Forge_Frame sequence_{};
  std::vector<float> left_, right_;
  std::string announced_;
};

}  // namespace qumbra::test

// The engine as an LV2 instrument: MIDI in (atom sequence), two audio
// outputs, level shift and voice count controls, and the tone file as a
// path parameter that the worker loads off the audio thread and that the
// state keeps.
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "audio/synth_device.h"
#include "engine/fm_synth.h"
#include "plugin/block_renderer.h"

namespace qumbra {
namespace {

constexpr const char* kUri = "urn:qumbra:fm-synth";
constexpr const char* kToneFileUri = "urn:qumbra:fm-synth#toneFile";
constexpr double kSampleRate = 44100.0;  // the engine's tables are built for it
constexpr uint32_t kMaxPath = 4096;      // PATH_MAX on Linux, terminator included
constexpr int32_t kDefaultVoices = 24;
constexpr int32_t kDefaultLevelShift = 6;
constexpr uint32_t kDisposalSlots = 8;  // at most three engines retire per block
constexpr uint32_t kInboxSlots = 2;     // loads done and not yet taken by a block

enum Port : uint32_t { kControl, kNotify, kLeft, kRight, kLevelShift, kVoices };

// Worker requests and the load response, copied by the host. Engines stay
// in the plugin's own slots meanwhile, so that none is lost when a host
// drops the messages it still holds at the end.
enum class Work : uint32_t { Load, Dispose, PathTooLong };
struct WorkHeader {
  Work kind;
  int32_t voices;
  uint32_t slot;  // Dispose: the graveyard slot
};
struct LoadRequest {
  WorkHeader header;
  char path[kMaxPath];
};
struct LoadResponse {
  uint32_t slot;  // the inbox slot
  char path[kMaxPath];
};

struct Uris {
  LV2_URID atomPath, atomSequence, atomUrid, atomObject, midiEvent, patchSet, patchGet, patchProperty, patchValue,
      toneFile;
};

// The tone file's path, written by the audio thread and read by a state
// save that may run at the same time: a sequence lock on which only the
// reader ever retries.
class SharedPath {
 public:
  void Write(const char* path) {
    sequence_.fetch_add(1, std::memory_order_acq_rel);
    std::strncpy(path_, path, kMaxPath - 1);
    path_[kMaxPath - 1] = '\0';
    sequence_.fetch_add(1, std::memory_order_acq_rel);
  }
  void Read(char* out) const {
    for (;;) {
      const uint32_t before = sequence_.load(std::memory_order_acquire);
      if (before & 1) continue;
      std::memcpy(out, path_, kMaxPath);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (sequence_.load(std::memory_order_acquire) == before) return;
    }
  }
  // The audio thread's own view needs no lock: it is the only writer.
  const char* Own() const { return path_; }

 private:
  std::atomic<uint32_t> sequence_{0};
  char path_[kMaxPath] = {};
};

struct Plugin {
  LV2_URID_Map* map = nullptr;
  LV2_Worker_Schedule* schedule = nullptr;
  LV2_Log_Logger logger{};
  Uris uris{};
  LV2_Atom_Forge forge{};

  const LV2_Atom_Sequence* control = nullptr;
  LV2_Atom_Sequence* notify = nullptr;
  float* left = nullptr;
  float* right = nullptr;
  const float* levelShift = nullptr;
  const float* voices = nullptr;

  std::unique_ptr<BlockRenderer> renderer;
  SharedPath path;
  // Loaded by the worker, until work_response takes them.
  std::atomic<FmSynth*> inbox[kInboxSlots] = {};
  // Taken by work_response, swapped in at the next run.
  FmSynth* pending = nullptr;
  char pendingPath[kMaxPath] = {};
  // Retired engines: waiting for the worker (audio thread's own list), then
  // handed to it (the worker empties the graveyard slot as it destroys).
  FmSynth* disposal[kDisposalSlots] = {};
  std::atomic<FmSynth*> graveyard[kDisposalSlots] = {};
  bool announce = true;  // tell the host the tone file at the next run
  // A patch message copied out of the input, aligned for reading.
  alignas(8) uint8_t
      object[sizeof(LV2_Atom) + sizeof(LV2_Atom_Object_Body) + 4 * sizeof(LV2_Atom_Property_Body) + kMaxPath + 8];
};

int32_t ControlValue(const float* port, int32_t fallback, int32_t low, int32_t high) {
  if (port == nullptr || !(*port == *port)) return fallback;  // unconnected or NaN
  const float v = *port;
  if (v <= static_cast<float>(low)) return low;
  if (v >= static_cast<float>(high)) return high;
  return static_cast<int32_t>(v + 0.5f);
}

int32_t Voices(const Plugin& p) { return ControlValue(p.voices, kDefaultVoices, 1, 255); }

// Loads a tone file into a new engine; logs why not (with the line) and
// returns none on failure. Never on the audio thread.
std::unique_ptr<FmSynth> LoadEngine(Plugin& p, const char* path, int32_t voices) {
  auto engine = std::make_unique<FmSynth>();
  if (engine->Create(voices, path)) return engine;
  if (!engine->ToneOpenError().empty())
    lv2_log_error(&p.logger, "qumbra: cannot open tone file %s: %s\n", path, engine->ToneOpenError().c_str());
  else
    lv2_log_error(&p.logger, "qumbra: tone file error at line %d in %s\n", engine->ToneErrorLine(), path);
  return nullptr;
}

void QueueDisposal(Plugin& p, std::unique_ptr<FmSynth> engine) {
  if (!engine) return;
  for (FmSynth*& slot : p.disposal)
    if (slot == nullptr) {
      slot = engine.release();
      return;
    }
  // Only when the worker has fallen far behind: leaking beats freeing on
  // the audio thread.
  (void)engine.release();
}

LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char* bundlePath, const LV2_Feature* const* features) {
  auto p = std::make_unique<Plugin>();
  LV2_Log_Log* log = nullptr;
  const char* missing = lv2_features_query(features, LV2_LOG__log, &log, false, LV2_URID__map, &p->map, true,
                                           LV2_WORKER__schedule, &p->schedule, true, nullptr);
  lv2_log_logger_init(&p->logger, p->map, log);
  if (missing != nullptr) {
    lv2_log_error(&p->logger, "qumbra: the host does not offer %s\n", missing);
    return nullptr;
  }
  if (rate != kSampleRate) {
    lv2_log_error(&p->logger, "qumbra: the sample rate is %.0f Hz; the FM engine plays only at 44100 Hz\n", rate);
    return nullptr;
  }
  LV2_URID_Map* m = p->map;
  p->uris = {m->map(m->handle, LV2_ATOM__Path),      m->map(m->handle, LV2_ATOM__Sequence),
             m->map(m->handle, LV2_ATOM__URID),      m->map(m->handle, LV2_ATOM__Object),
             m->map(m->handle, LV2_MIDI__MidiEvent), m->map(m->handle, LV2_PATCH__Set),
             m->map(m->handle, LV2_PATCH__Get),      m->map(m->handle, LV2_PATCH__property),
             m->map(m->handle, LV2_PATCH__value),    m->map(m->handle, kToneFileUri)};
  lv2_atom_forge_init(&p->forge, m);

  char path[kMaxPath];
  const size_t length = std::strlen(bundlePath);
  const bool slash = length > 0 && bundlePath[length - 1] == '/';
  if (std::snprintf(path, sizeof path, "%s%sfmstone.dat", bundlePath, slash ? "" : "/") >=
      static_cast<int>(sizeof path)) {
    lv2_log_error(&p->logger, "qumbra: the bundle's path is too long: %s\n", bundlePath);
    return nullptr;
  }
  std::unique_ptr<FmSynth> engine = LoadEngine(*p, path, kDefaultVoices);
  if (!engine) return nullptr;
  p->path.Write(path);
  p->renderer = std::make_unique<BlockRenderer>(std::move(engine), kDefaultLevelShift);
  return p.release();
}

void ConnectPort(LV2_Handle instance, uint32_t port, void* data) {
  Plugin& p = *static_cast<Plugin*>(instance);
  switch (port) {
    case kControl: p.control = static_cast<const LV2_Atom_Sequence*>(data); break;
    case kNotify: p.notify = static_cast<LV2_Atom_Sequence*>(data); break;
    case kLeft: p.left = static_cast<float*>(data); break;
    case kRight: p.right = static_cast<float*>(data); break;
    case kLevelShift: p.levelShift = static_cast<const float*>(data); break;
    case kVoices: p.voices = static_cast<const float*>(data); break;
    default: break;
  }
}

// patch:Set of the tone file, on the notify port.
void Announce(Plugin& p) {
  const char* path = p.path.Own();
  LV2_Atom_Forge_Frame frame;
  lv2_atom_forge_frame_time(&p.forge, 0);
  lv2_atom_forge_object(&p.forge, &frame, 0, p.uris.patchSet);
  lv2_atom_forge_key(&p.forge, p.uris.patchProperty);
  lv2_atom_forge_urid(&p.forge, p.uris.toneFile);
  lv2_atom_forge_key(&p.forge, p.uris.patchValue);
  lv2_atom_forge_path(&p.forge, path, static_cast<uint32_t>(std::strlen(path)));
  lv2_atom_forge_pop(&p.forge, &frame);
}

void RequestLoad(Plugin& p, const LV2_Atom* value) {
  if (value == nullptr || value->type != p.uris.atomPath || value->size == 0) return;
  const char* path = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
  const uint32_t length = static_cast<uint32_t>(strnlen(path, value->size));
  LoadRequest request;  // on the stack: the host copies it
  request.header = {Work::Load, Voices(p), 0};
  if (length >= kMaxPath) {
    request.header.kind = Work::PathTooLong;
    p.schedule->schedule_work(p.schedule->handle, sizeof request.header, &request.header);
    return;
  }
  std::memcpy(request.path, path, length);
  request.path[length] = '\0';
  p.schedule->schedule_work(p.schedule->handle, static_cast<uint32_t>(sizeof request.header + length + 1), &request);
}

void PatchMessage(Plugin& p, const LV2_Atom_Object* object) {
  if (object->body.otype == p.uris.patchGet) {
    p.announce = true;
    return;
  }
  if (object->body.otype != p.uris.patchSet) return;
  const LV2_Atom* property = nullptr;
  const LV2_Atom* value = nullptr;
  lv2_atom_object_get(object, p.uris.patchProperty, &property, p.uris.patchValue, &value, 0);
  if (property == nullptr || property->type != p.uris.atomUrid ||
      reinterpret_cast<const LV2_Atom_URID*>(property)->body != p.uris.toneFile)
    return;
  RequestLoad(p, value);
}

void MidiMessage(Plugin& p, uint32_t frame, const uint8_t* bytes, uint32_t size) {
  if (size == 0) return;
  const uint8_t status = bytes[0];
  if (status >= 0x80 && status < 0xF0) {
    uint32_t packed = status;
    if (size > 1) packed |= static_cast<uint32_t>(bytes[1]) << 8;
    if (size > 2) packed |= static_cast<uint32_t>(bytes[2]) << 16;
    p.renderer->ShortMessage(frame, packed);
  } else if (status == 0xF0) {
    const SystemCommandBytes command = SystemCommandFromSysEx(bytes, size);
    if (command[0] != 0) p.renderer->SystemCommand(frame, command);
  }
}

// The input sequence, read by copying each event's header out: some hosts
// hand over buffers aligned to 4 bytes only, short of the events' 8.
void ForEachEvent(Plugin& p, uint32_t frames) {
  const auto* base = reinterpret_cast<const uint8_t*>(p.control);
  LV2_Atom sequence;
  std::memcpy(&sequence, base, sizeof sequence);
  const size_t end = sizeof(LV2_Atom) + sequence.size;
  for (size_t at = sizeof(LV2_Atom_Sequence); at + sizeof(LV2_Atom_Event) <= end;) {
    LV2_Atom_Event ev;
    std::memcpy(&ev, base + at, sizeof ev);
    const uint8_t* body = base + at + sizeof ev;
    if (at + sizeof ev + ev.body.size > end) return;
    const int64_t when = ev.time.frames;
    const uint32_t frame = when < 0 ? 0 : when > frames ? frames : static_cast<uint32_t>(when);
    if (ev.body.type == p.uris.midiEvent) {
      MidiMessage(p, frame, body, ev.body.size);
    } else if (ev.body.type == p.uris.atomObject && sizeof(LV2_Atom) + ev.body.size <= sizeof p.object) {
      std::memcpy(p.object, base + at + offsetof(LV2_Atom_Event, body), sizeof(LV2_Atom) + ev.body.size);
      PatchMessage(p, reinterpret_cast<const LV2_Atom_Object*>(p.object));
    }
    at += sizeof ev + lv2_atom_pad_size(ev.body.size);
  }
}

void Run(LV2_Handle instance, uint32_t frames) {
  Plugin& p = *static_cast<Plugin*>(instance);
  BlockRenderer& r = *p.renderer;

  // Between blocks: the bank the worker loaded takes over.
  if (p.pending != nullptr) {
    QueueDisposal(p, r.Replace(std::unique_ptr<FmSynth>(p.pending)));
    p.pending = nullptr;
    p.path.Write(p.pendingPath);
    p.announce = true;
  }
  QueueDisposal(p, r.TakeSilentRetired());
  for (FmSynth*& engine : p.disposal) {
    if (engine == nullptr) continue;
    for (uint32_t g = 0; g < kDisposalSlots; ++g) {
      if (p.graveyard[g].load(std::memory_order_acquire) != nullptr) continue;
      p.graveyard[g].store(engine, std::memory_order_release);
      WorkHeader dispose{Work::Dispose, 0, g};
      if (p.schedule->schedule_work(p.schedule->handle, sizeof dispose, &dispose) == LV2_WORKER_SUCCESS)
        engine = nullptr;
      else
        p.graveyard[g].store(nullptr, std::memory_order_relaxed);  // tried again next block
      break;
    }
  }

  if (p.notify != nullptr) {
    lv2_atom_forge_set_buffer(&p.forge, reinterpret_cast<uint8_t*>(p.notify), p.notify->atom.size);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&p.forge, &sequence, 0);
    if (p.announce) Announce(p);
    p.announce = false;
    lv2_atom_forge_pop(&p.forge, &sequence);
  }

  r.SetLevelShift(ControlValue(p.levelShift, kDefaultLevelShift, 0, 16));
  r.Begin(p.left, p.right, frames);
  if (p.control != nullptr) ForEachEvent(p, frames);
  r.End();
}

void Cleanup(LV2_Handle instance) {
  Plugin* p = static_cast<Plugin*>(instance);
  delete p->pending;
  for (FmSynth* engine : p->disposal) delete engine;
  for (auto& engine : p->graveyard) delete engine.load();
  for (auto& engine : p->inbox) delete engine.load();
  delete p;
}

LV2_Worker_Status DoWork(LV2_Handle instance, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                         uint32_t size, const void* data) {
  Plugin& p = *static_cast<Plugin*>(instance);
  if (size < sizeof(WorkHeader)) return LV2_WORKER_ERR_UNKNOWN;
  WorkHeader header;
  std::memcpy(&header, data, sizeof header);
  switch (header.kind) {
    case Work::Dispose:
      if (header.slot >= kDisposalSlots) return LV2_WORKER_ERR_UNKNOWN;
      delete p.graveyard[header.slot].exchange(nullptr, std::memory_order_acq_rel);
      return LV2_WORKER_SUCCESS;
    case Work::PathTooLong:
      lv2_log_error(&p.logger, "qumbra: tone file path longer than %u bytes; the tone bank stays\n", kMaxPath - 1);
      return LV2_WORKER_SUCCESS;
    case Work::Load: {
      const auto* request = static_cast<const LoadRequest*>(data);
      if (size <= sizeof(WorkHeader) || request->path[size - sizeof(WorkHeader) - 1] != '\0')
        return LV2_WORKER_ERR_UNKNOWN;
      uint32_t slot = 0;
      while (slot < kInboxSlots && p.inbox[slot].load(std::memory_order_acquire) != nullptr) ++slot;
      if (slot == kInboxSlots) {
        lv2_log_error(&p.logger, "qumbra: still busy with the last tone files; %s not loaded\n", request->path);
        return LV2_WORKER_SUCCESS;
      }
      std::unique_ptr<FmSynth> engine = LoadEngine(p, request->path, header.voices);
      if (!engine) return LV2_WORKER_SUCCESS;  // logged; the playing bank stays
      p.inbox[slot].store(engine.release(), std::memory_order_release);
      LoadResponse response;
      response.slot = slot;
      const size_t length = std::strlen(request->path);
      std::memcpy(response.path, request->path, length + 1);
      const uint32_t bytes = static_cast<uint32_t>(offsetof(LoadResponse, path) + length + 1);
      if (respond(handle, bytes, &response) != LV2_WORKER_SUCCESS) {
        delete p.inbox[slot].exchange(nullptr, std::memory_order_acq_rel);
        lv2_log_error(&p.logger, "qumbra: the host took no answer from the worker; the tone bank stays\n");
        return LV2_WORKER_ERR_NO_SPACE;
      }
      return LV2_WORKER_SUCCESS;
    }
  }
  return LV2_WORKER_ERR_UNKNOWN;
}

LV2_Worker_Status WorkResponse(LV2_Handle instance, uint32_t size, const void* data) {
  Plugin& p = *static_cast<Plugin*>(instance);
  if (size <= offsetof(LoadResponse, path)) return LV2_WORKER_ERR_UNKNOWN;
  const auto* response = static_cast<const LoadResponse*>(data);
  if (response->slot >= kInboxSlots) return LV2_WORKER_ERR_UNKNOWN;
  FmSynth* engine = p.inbox[response->slot].exchange(nullptr, std::memory_order_acq_rel);
  if (engine == nullptr) return LV2_WORKER_ERR_UNKNOWN;
  // Two loads before one block: the newer one wins.
  if (p.pending != nullptr) QueueDisposal(p, std::unique_ptr<FmSynth>(p.pending));
  p.pending = engine;
  const size_t length = size - offsetof(LoadResponse, path);
  std::memcpy(p.pendingPath, response->path, length);
  p.pendingPath[length - 1] = '\0';
  return LV2_WORKER_SUCCESS;
}

LV2_State_Status Save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                      const LV2_Feature* const* features) {
  Plugin& p = *static_cast<Plugin*>(instance);
  LV2_State_Map_Path* mapPath = nullptr;
  LV2_State_Free_Path* freePath = nullptr;
  lv2_features_query(features, LV2_STATE__mapPath, &mapPath, false, LV2_STATE__freePath, &freePath, false, nullptr);
  char path[kMaxPath];
  p.path.Read(path);
  char* stored = mapPath != nullptr ? mapPath->abstract_path(mapPath->handle, path) : nullptr;
  const char* value = stored != nullptr ? stored : path;
  const LV2_State_Status status =
      store(handle, p.uris.toneFile, value, std::strlen(value) + 1, p.uris.atomPath, LV2_STATE_IS_POD);
  if (stored != nullptr) {
    if (freePath != nullptr)
      freePath->free_path(freePath->handle, stored);
    else
      std::free(stored);
  }
  return status;
}

LV2_State_Status Restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                         const LV2_Feature* const* features) {
  Plugin& p = *static_cast<Plugin*>(instance);
  LV2_State_Map_Path* mapPath = nullptr;
  LV2_State_Free_Path* freePath = nullptr;
  lv2_features_query(features, LV2_STATE__mapPath, &mapPath, false, LV2_STATE__freePath, &freePath, false, nullptr);
  size_t size = 0;
  uint32_t type = 0;
  uint32_t flags = 0;
  const void* value = retrieve(handle, p.uris.toneFile, &size, &type, &flags);
  if (value == nullptr) return LV2_STATE_SUCCESS;  // nothing saved: the bank stays
  if (type != p.uris.atomPath || size == 0 || static_cast<const char*>(value)[size - 1] != '\0')
    return LV2_STATE_ERR_BAD_TYPE;
  char* absolute =
      mapPath != nullptr ? mapPath->absolute_path(mapPath->handle, static_cast<const char*>(value)) : nullptr;
  const char* path = absolute != nullptr ? absolute : static_cast<const char*>(value);
  LV2_State_Status status = LV2_STATE_SUCCESS;
  if (std::strlen(path) >= kMaxPath) {
    lv2_log_error(&p.logger, "qumbra: tone file path longer than %u bytes; the tone bank stays\n", kMaxPath - 1);
    status = LV2_STATE_ERR_UNKNOWN;
  } else if (std::unique_ptr<FmSynth> engine = LoadEngine(p, path, Voices(p))) {
    // The restored file wins over one the worker loaded before.
    delete p.pending;
    p.pending = nullptr;
    // run() is not called meanwhile, so an engine cut here may go at once;
    // the one dying away is disposed of by the worker as after a load.
    std::unique_ptr<FmSynth> cut = p.renderer->Replace(std::move(engine));
    p.path.Write(path);
    p.announce = true;
  } else {
    status = LV2_STATE_ERR_UNKNOWN;
  }
  if (absolute != nullptr) {
    if (freePath != nullptr)
      freePath->free_path(freePath->handle, absolute);
    else
      std::free(absolute);
  }
  return status;
}

const void* ExtensionData(const char* uri) {
  static const LV2_Worker_Interface worker = {DoWork, WorkResponse, nullptr};
  static const LV2_State_Interface state = {Save, Restore};
  if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
  return nullptr;
}

const LV2_Descriptor kDescriptor = {kUri, Instantiate, ConnectPort, nullptr, Run, nullptr, Cleanup, ExtensionData};

}  // namespace
}  // namespace qumbra

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &qumbra::kDescriptor : nullptr;
}

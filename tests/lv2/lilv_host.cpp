/*
 * Hosts the plugin through liblilv on a single thread. Events are forged into an open atom
 * sequence, which Run closes, hands to the plugin and opens again for the next block. Jobs the
 * plugin schedules wait in requests_ until DoWork runs them, and their answers wait in responses_
 * until the following Run delivers them. Instantiate has to succeed before events are added,
 * blocks run or state is saved, because it connects the port buffers and opens the first sequence.
 */
#include "lv2/lilv_host.h"

#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qumbra::test {

namespace {

constexpr const char* kPluginUri = "urn:qumbra:fm-synth";
constexpr const char* kToneFileUri = "urn:qumbra:fm-synth#toneFile";
constexpr size_t kAtomBytes = 1 << 16;  // each sequence buffer

}  // namespace

// The feature structs point at members of this object, so it has to stay at one address while the
// plugin lives. The control buffer gets kSkew extra bytes, which leaves kAtomBytes usable after
// the offset.
LilvHost::LilvHost(const std::string& bundleDir)
    : mapFeature_{LV2_URID__map, &map_},
      unmapFeature_{LV2_URID__unmap, &unmap_},
      scheduleFeature_{LV2_WORKER__schedule, &schedule_},
      logFeature_{LV2_LOG__log, &log_feature_},
      control_(kAtomBytes + kSkew),
      notify_(kAtomBytes),
      left_(kMaxBlock),
      right_(kMaxBlock) {
  // LV2 takes the feature list as an array ended by a null pointer.
  features_ = {&mapFeature_, &unmapFeature_, &scheduleFeature_, &logFeature_, nullptr};
  world_ = lilv_world_new();
  // A bundle URI has to end in a slash, or relative names in its manifest would resolve against
  // the parent directory.
  std::string dir = bundleDir.back() == '/' ? bundleDir : bundleDir + "/";
  LilvNode* bundle = lilv_new_file_uri(world_, nullptr, dir.c_str());
  lilv_world_load_bundle(world_, bundle);
  lilv_node_free(bundle);
  LilvNode* uri = lilv_new_uri(world_, kPluginUri);
  // Null when the bundle does not describe this URI; Instantiate checks for it. The plugin belongs
  // to the world and is not freed on its own.
  plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
  lilv_node_free(uri);
  lv2_atom_forge_init(&forge_, &map_);
}

// The instance goes first, since the world owns the plugin data it was made from.
LilvHost::~LilvHost() {
  if (instance_ != nullptr) {
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
  }
  lilv_world_free(world_);
}

// URIDs count up from 1, as LV2 reserves 0: the first URI gets 1 and sits in names_[0]. For a
// known URI emplace changes nothing and the old number is returned.
LV2_URID LilvHost::Map(const char* uri) {
  auto [it, added] = uris_.emplace(uri, static_cast<LV2_URID>(names_.size() + 1));
  if (added) names_.push_back(uri);
  return it->second;
}

LV2_URID LilvHost::MapUri(LV2_URID_Map_Handle handle, const char* uri) {
  return static_cast<LilvHost*>(handle)->Map(uri);
}

const char* LilvHost::UnmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
  auto* host = static_cast<LilvHost*>(handle);
  return urid >= 1 && urid <= host->names_.size() ? host->names_[urid - 1].c_str() : nullptr;
}

// Copies the message, so the caller's data need not outlive the call. Slots fill from index 0
// until the reader sets count back to 0; nothing wraps round. A 17th message or one above 8192
// bytes is refused.
LV2_Worker_Status LilvHost::Push(MessageRing& ring, uint32_t size, const void* data) {
  if (ring.count == ring.slots.size() || size > ring.slots[0].data.size()) return LV2_WORKER_ERR_NO_SPACE;
  Message& m = ring.slots[ring.count++];
  m.size = size;
  std::memcpy(m.data.data(), data, size);
  return LV2_WORKER_SUCCESS;
}

// Called by the plugin to ask for work; the job is just queued here, and DoWork carries it out.
LV2_Worker_Status LilvHost::Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
  return Push(static_cast<LilvHost*>(handle)->requests_, size, data);
}

LV2_Worker_Status LilvHost::Respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
  return Push(static_cast<LilvHost*>(handle)->responses_, size, data);
}

int LilvHost::LogPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = LogVprintf(handle, type, format, args);
  va_end(args);
  return n;
}

// A line longer than 8191 characters is cut in the log, while the return value is still the full
// length, as with vsnprintf.
int LilvHost::LogVprintf(LV2_Log_Handle handle, LV2_URID, const char* format, va_list args) {
  char line[8192];
  int n = std::vsnprintf(line, sizeof line, format, args);
  static_cast<LilvHost*>(handle)->log_.emplace_back(line);
  return n;
}

bool LilvHost::Instantiate(double rate) {
  if (plugin_ == nullptr) return false;
  instance_ = lilv_plugin_instantiate(plugin_, rate, features_.data());
  if (instance_ == nullptr) return false;
  // Null when the plugin offers no worker interface; Run then skips the responses.
  worker_ =
      static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));

  const uint32_t ports = lilv_plugin_get_num_ports(plugin_);
  // Sized before any port is connected, because the ports keep pointers into this vector and
  // resizing it later would leave them dangling. It is indexed by port number, so entries of
  // non-control ports stay unused.
  controls_.assign(ports, 0.0f);
  std::vector<float> defaults(ports, NAN);
  lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, defaults.data());
  LilvNode* audio = lilv_new_uri(world_, LV2_CORE__AudioPort);
  LilvNode* control = lilv_new_uri(world_, LV2_CORE__ControlPort);
  LilvNode* input = lilv_new_uri(world_, LV2_CORE__InputPort);
  int audioOutputs = 0;
  for (uint32_t i = 0; i < ports; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
    void* buffer = nullptr;
    if (lilv_port_is_a(plugin_, port, audio)) {
      // The first audio port in index order becomes the left channel, a later one the right.
      buffer = audioOutputs++ == 0 ? left_.data() : right_.data();
    } else if (lilv_port_is_a(plugin_, port, control)) {
      controls_[i] = defaults[i];
      buffer = &controls_[i];
    } else {
      buffer = lilv_port_is_a(plugin_, port, input) ? Control() : notify_.data();
    }
    lilv_instance_connect_port(instance_, i, buffer);
  }
  lilv_node_free(audio);
  lilv_node_free(control);
  lilv_node_free(input);
  lilv_instance_activate(instance_);
  // Opens the sequence for events added before the first Run; Run does the same for those after
  // it.
  lv2_atom_forge_set_buffer(&forge_, Control(), kAtomBytes);
  lv2_atom_forge_sequence_head(&forge_, &sequence_, 0);
  return true;
}

// Writes straight into the connected port memory, so the plugin sees the value at its next run. An
// unknown symbol is ignored.
void LilvHost::SetControl(const std::string& symbol, float value) {
  LilvNode* name = lilv_new_string(world_, symbol.c_str());
  const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin_, name);
  lilv_node_free(name);
  if (port != nullptr) controls_[lilv_port_get_index(plugin_, port)] = value;
}

// Writes the time stamp, the atom header and the padded body: a 3-byte note takes 8 + 8 + 8 = 24
// bytes. An empty event is a header alone.
void LilvHost::AddMidi(uint32_t frame, const uint8_t* bytes, uint32_t size) {
  lv2_atom_forge_frame_time(&forge_, frame);
  lv2_atom_forge_atom(&forge_, size, Map(LV2_MIDI__MidiEvent));
  if (size != 0) lv2_atom_forge_write(&forge_, bytes, size);
}

// Forges a patch:Set naming the property and its new path. The pop closes the object but leaves
// the sequence open for more events.
void LilvHost::AddToneFile(uint32_t frame, const std::string& path) {
  LV2_Atom_Forge_Frame object;
  lv2_atom_forge_frame_time(&forge_, frame);
  lv2_atom_forge_object(&forge_, &object, 0, Map(LV2_PATCH__Set));
  lv2_atom_forge_key(&forge_, Map(LV2_PATCH__property));
  lv2_atom_forge_urid(&forge_, Map(kToneFileUri));
  lv2_atom_forge_key(&forge_, Map(LV2_PATCH__value));
  lv2_atom_forge_path(&forge_, path.c_str(), static_cast<uint32_t>(path.size() + 1));
  lv2_atom_forge_pop(&forge_, &object);
}

void LilvHost::AddPatchGet(uint32_t frame) {
  LV2_Atom_Forge_Frame object;
  lv2_atom_forge_frame_time(&forge_, frame);
  lv2_atom_forge_object(&forge_, &object, 0, Map(LV2_PATCH__Get));
  lv2_atom_forge_pop(&forge_, &object);
}

void LilvHost::Run(uint32_t frames, const std::function<void(const std::function<void()>&)>& audio) {
  lv2_atom_forge_pop(&forge_, &sequence_);
  auto* notify = reinterpret_cast<LV2_Atom*>(notify_.data());
  // An output atom port is handed over with its capacity as the size, here 65536 - 8 = 65528, and
  // type Chunk. The plugin overwrites both, so they are set again for each block.
  notify->size = static_cast<uint32_t>(notify_.size() - sizeof(LV2_Atom));
  notify->type = Map(LV2_ATOM__Chunk);
  // What audio() may watch: run, then the responses, in the order LV2 asks for. A given audio
  // callback has to call this itself, or the block is not played.
  auto block = [&] {
    lilv_instance_run(instance_, frames);
    if (worker_ != nullptr)
      for (uint32_t i = 0; i < responses_.count; ++i)
        worker_->work_response(lilv_instance_get_handle(instance_), responses_.slots[i].size,
                               responses_.slots[i].data.data());
    responses_.count = 0;
  };
  if (audio)
    audio(block);
  else
    block();
  // Kept outside block because mapping URIs and storing the path can allocate.
  ReadNotify();
  lv2_atom_forge_set_buffer(&forge_, Control(), kAtomBytes);
  lv2_atom_forge_sequence_head(&forge_, &sequence_, 0);
}

void LilvHost::DoWork() {
  // Works on a copy and empties the queue first, so a job scheduled meanwhile is kept for the next
  // DoWork.
  MessageRing jobs = requests_;
  requests_.count = 0;
  for (uint32_t i = 0; i < jobs.count; ++i)
    worker_->work(lilv_instance_get_handle(instance_), Respond, this, jobs.slots[i].size, jobs.slots[i].data.data());
}

// Takes the path from a patch:Set without looking at its property key. With several in one block
// the last wins; with none the earlier announcement stays.
void LilvHost::ReadNotify() {
  const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(notify_.data());
  // The type is still Chunk if the plugin wrote no sequence.
  if (sequence->atom.type != Map(LV2_ATOM__Sequence)) return;
  LV2_ATOM_SEQUENCE_FOREACH(sequence, ev) {
    if (ev->body.type != Map(LV2_ATOM__Object)) continue;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
    if (object->body.otype != Map(LV2_PATCH__Set)) continue;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(object, Map(LV2_PATCH__value), &value, 0);
    if (value != nullptr && value->type == Map(LV2_ATOM__Path))
      announced_ = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
  }
}

namespace {

// What the port value callback needs: lilv takes a plain function pointer, so the lambda cannot
// capture and gets this through its data argument.
struct PortValues {
  LilvHost* host;
  const LilvPlugin* plugin;
  LilvWorld* world;
  std::vector<float>* controls;
};

}  // namespace

// Saves the current control values together with the plugin's own state. Returns an empty string
// when lilv gives no state or no text.
std::string LilvHost::SaveState(const std::string& directory) {
  PortValues values{this, plugin_, world_, &controls_};
  auto get = [](const char* symbol, void* data, uint32_t* size, uint32_t* type) -> const void* {
    auto* v = static_cast<PortValues*>(data);
    LilvNode* name = lilv_new_string(v->world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(v->plugin, name);
    lilv_node_free(name);
    if (port == nullptr) return nullptr;
    *size = sizeof(float);
    *type = v->host->Map(LV2_ATOM__Float);
    return &(*v->controls)[lilv_port_get_index(v->plugin, port)];
  };
  LilvState* state = lilv_state_new_from_instance(plugin_, instance_, &map_, nullptr, nullptr, nullptr,
                                                  directory.c_str(), get, &values, 0, features_.data());
  if (state == nullptr) return "";
  char* text = lilv_state_to_string(world_, &map_, &unmap_, state, "urn:qumbra:test-state", nullptr);
  std::string turtle = text != nullptr ? text : "";
  lilv_free(text);
  lilv_state_free(state);
  return turtle;
}

// True means the text was parsed. No port setter is passed, so saved control values are not put
// back into controls_; the plugin's own state is what gets restored.
bool LilvHost::RestoreState(const std::string& turtle) {
  LilvState* state = lilv_state_new_from_string(world_, &map_, turtle.c_str());
  if (state == nullptr) return false;
  lilv_state_restore(state, instance_, nullptr, nullptr, 0, features_.data());
  lilv_state_free(state);
  return true;
}

}  // namespace qumbra::test

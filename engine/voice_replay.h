// Recorded voices, played back. A voice's samples follow from its state
// alone and its channel's inputs (modulation and bend offset): a note that
// starts in the state of one heard before, and meets the same events (its
// release, a change of those inputs) at the same ages, gives the same
// samples. So the engine records each path a voice takes, one node per
// stretch between events, and a voice that follows a recorded path takes
// the recording instead of its lanes. Once something new happens to it (an
// event at an age no voice met it, or the end of what was recorded), its
// state is rebuilt from the nearest snapshot of the path, stepped on to its
// age, and it renders live again, recording where nobody did. A path is
// recorded once a second voice takes it: most that one voice takes never
// come again, and recording them would only cost memory.
//
// Recording costs fresh memory, and playback only saves kernel work where
// the voices it takes out of the lanes leave a quarter or a group of lanes
// empty; on varied or dense songs it rarely does. So the engine counts the
// work its replays saved, and past a first stretch every song gets, records
// only while it has recorded at most kRecordedPerSaved samples per unit of
// that work; the recordings made still play.
//
// Everything is allocated when replay is switched on, as one block; once the
// room runs out, the recordings so far still play and new notes render live.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/block_source.h"
#include "engine/fm_voice.h"
#include "engine/intrusive_list.h"
#include "engine/voice_lanes.h"

namespace qumbra {

class FmChannel;
using ActiveVoices = IntrusiveList<FmVoice, ActiveVoicesTag>;

class VoiceReplay {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFF;

  VoiceReplay() = default;
  ~VoiceReplay() { Create(0); }
  VoiceReplay(const VoiceReplay&) = delete;
  VoiceReplay& operator=(const VoiceReplay&) = delete;

  // Room for about bytes of recordings, snapshots and nodes, in one block
  // from source (which must outlive it); 0 switches replay off and frees it,
  // and so does a source with no block to give. Voices tracked before are
  // forgotten, so only switch while none replays (FmSynth::EnableReplay sees
  // to that).
  void Create(size_t bytes, BlockSource& source = HeapBlocks());
  bool On() const { return nodeCapacity_ != 0; }

  // A voice started (false: render it live) or released itself in the live
  // path: its new node. Its fields must be current.
  bool Started(FmVoice* voice);
  void Released(FmVoice* voice);
  // Before a release: true when the voice replays and some voice was released
  // at its age before, so it replays on into that release. Otherwise a
  // recording voice leaves its node with a snapshot and the live release follows.
  bool ReleaseReplayed(FmVoice* voice, const VoiceLanes& lanes);
  // A voice leaves the engine.
  void Removed(FmVoice* voice, const VoiceLanes& lanes);
  // The voice's running fields as they are at its age: rebuilt from the
  // recording's snapshot for a voice that replays.
  void Rebuild(FmVoice* voice) const;

  // Before the lanes tick frames samples with the channels' current inputs:
  // channel input changes become events, voices whose recording is too short
  // for the block go live (into lanes), voices at a recording's end take it
  // over, and recorders leave snapshots.
  void BeginBlock(const ActiveVoices& voices, uint32_t frames, const FmChannel* channels, VoiceLanes& lanes);
  // After the lanes ticked: replaying voices add their samples into the
  // mixer's rows as VoiceLanes::SumChannels adds the lanes', recorders add
  // theirs to the recording, and every tracked voice ages.
  void EndBlock(const ActiveVoices& voices, uint32_t frames, uint32_t rhythmChannels, const int32_t* channelPan,
                const VoiceLanes& lanes, int32_t (*melodic)[VoiceLanes::kBlockFrames],
                int32_t (*left)[VoiceLanes::kBlockFrames], int32_t (*right)[VoiceLanes::kBlockFrames]);
  // Some replaying voice ended in the last EndBlock.
  bool AnyEnding() const { return endingReplays_ != 0; }
  // Then: the last frame of that block in which one ended.
  uint32_t LastEndFrame() const { return lastEndFrame_; }

  // Samples recorded, and samples played back instead of rendered.
  uint64_t RecordedSamples() const { return recordedSamples_; }
  uint64_t ReplayedSamples() const { return replayedSamples_; }
  // The kernel work replay saved so far, in quarter frames: a quarter of
  // lanes, for a frame, that the replaying voices would have filled costs
  // its table lookups; a group they would have needed costs about four
  // quarters more.
  uint64_t SavedWork() const { return savedWork_; }
  // Whether voices may record now.
  bool Recording() const { return recordedSamples_ < kFreeRecording + kRecordedPerSaved * savedWork_; }

  // Samples every song may record before its replays must pay for more:
  // 8 MB, the first phrases of a song, whose repeats come later.
  static constexpr uint64_t kFreeRecording = uint64_t{1} << 21;
  // Samples recorded per quarter frame saved, past kFreeRecording: about where
  // a recorded sample's fresh memory costs as much as the work saved.
  static constexpr uint64_t kRecordedPerSaved = 2;

 private:
  // What a voice's samples depend on beyond its constants: per operator its
  // level, phase, output, hold counter and envelope state, and the voice's
  // LFO and smoothed output.
  struct State {
    int32_t level[6];
    uint32_t phase[6];
    int32_t output[6];
    int32_t hold[6];
    uint8_t envelope[6];
    uint8_t lfoState;
    int32_t voiceOutput;
    int32_t lfoCount;
    int32_t fadeLevel;
    uint32_t lfoPhase;
    uint32_t finishedCarriers;
  };
  struct Snapshot {
    uint32_t age;
    uint32_t previous;  // the node's earlier snapshot, or kNone
    State state;
  };
  enum Event : uint32_t { kStart, kRelease, kInputs };
  struct Node {
    uint64_t hash;
    uint32_t parent;  // kNone for a start
    uint32_t at;      // the age in the parent where this branched
    uint32_t event;   // Event
    uint32_t key;     // a start's key words in keys_
    int32_t modulation;  // the channel's inputs along the node
    int32_t bendOffset;
    uint32_t length;  // samples recorded
    uint32_t firstChunk;
    uint32_t lastChunk;
    uint32_t lastSnapshot;
    uint32_t entered;  // voices that took the node
    bool ended;   // the voice ended at the last recorded sample
    bool frozen;  // no room for more samples
    FmVoice* recorder;
  };

  uint32_t Find(uint64_t hash, uint32_t parent, uint32_t at, uint32_t event, const uint32_t* key, int32_t modulation,
                int32_t bendOffset) const;
  uint32_t Add(uint64_t hash, uint32_t parent, uint32_t at, uint32_t event, const uint32_t* key,
               int32_t modulation, int32_t bendOffset);
  // The node after an event at the voice's age, kNone when none was made.
  static uint64_t ChildHash(const FmVoice* voice, uint32_t event, int32_t modulation, int32_t bendOffset);
  uint32_t FindChild(const FmVoice* voice, uint32_t event, int32_t modulation, int32_t bendOffset) const;
  // A live voice takes that node: found, or made with its first snapshot;
  // with no room left the voice goes on untracked.
  void Branch(FmVoice* voice, uint32_t event, int32_t modulation, int32_t bendOffset);
  bool Replayable(const Node& node, uint32_t age, uint32_t frames) const;
  void Enter(FmVoice* voice, uint32_t node);
  void TakeSnapshot(uint32_t node, const FmVoice* voice);
  void Record(FmVoice* voice, uint32_t frames, const VoiceLanes& lanes);
  void Play(FmVoice* voice, uint32_t frames, uint32_t rhythmChannels, const int32_t* channelPan,
            int32_t (*melodic)[VoiceLanes::kBlockFrames], int32_t (*left)[VoiceLanes::kBlockFrames],
            int32_t (*right)[VoiceLanes::kBlockFrames]);
  void Leave(FmVoice* voice, const VoiceLanes& lanes);
  void GoLive(FmVoice* voice, VoiceLanes& lanes);
  void Inputs(FmVoice* voice, const FmChannel& channel, uint32_t frames, VoiceLanes& lanes);
  void Begin(FmVoice* voice, uint32_t frames, const FmChannel* channels, VoiceLanes& lanes, bool recording);
  // What the replaying voices saved the lanes in the block just ticked.
  void CountSaved(uint32_t replaying, uint32_t frames, const VoiceLanes& lanes);
  const int32_t* Samples(uint32_t chunk) const { return samples_ + size_t{chunk} * kChunk; }

  // Recordings go in chunks of kChunk samples, each holding the ages
  // [j * kChunk, (j + 1) * kChunk) of its node.
  static constexpr uint32_t kChunk = 1024;
  // The block's source hears of each stretch of a part before it fills:
  // 2 MB, a huge page.
  static constexpr size_t kSpanBytes = size_t{2} << 20;
  // A recorder leaves a snapshot at the first block past each kSnapshotSpacing
  // samples, so a rebuilt voice steps at most that plus a block on its own.
  static constexpr uint32_t kSnapshotSpacing = 256;
  static constexpr uint32_t kKeyWords = 160;  // a start's key: 6 operators x 24 + 16

  // The parts of block_, each filled from its start; the source heard of
  // [0, ready_) of each.
  enum Part : uint32_t { kSamples, kNodes, kKeys, kTable, kChunkLinks, kSnapshots, kParts };
  // Before the part is written up to end.
  void Ready(Part part, size_t end);
  std::byte* parts_[kParts] = {};
  size_t partBytes_[kParts] = {};
  size_t ready_[kParts] = {};

  // Parts of block_, which blockBytes_ long came from source_.
  void* block_ = nullptr;
  size_t blockBytes_ = 0;
  BlockSource* source_ = nullptr;
  Node* nodes_ = nullptr;
  uint32_t* table_ = nullptr;  // node indices by hash, kNone when empty
  uint32_t* keys_ = nullptr;
  int32_t* samples_ = nullptr;
  uint32_t* nextChunk_ = nullptr;
  Snapshot* snapshots_ = nullptr;
  uint32_t nodeCapacity_ = 0;
  uint32_t nodeCount_ = 0;
  uint32_t tableMask_ = 0;
  uint32_t chunkCapacity_ = 0;
  uint32_t chunkCount_ = 0;
  uint32_t snapshotCapacity_ = 0;
  uint32_t snapshotCount_ = 0;
  uint32_t endingReplays_ = 0;
  uint32_t lastEndFrame_ = 0;
  uint64_t recordedSamples_ = 0;
  uint64_t replayedSamples_ = 0;
  uint64_t savedWork_ = 0;  // quarter frames
};

}  // namespace qumbra

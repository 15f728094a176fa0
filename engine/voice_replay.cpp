/*
 * Records the samples voices render and plays them back when a later voice takes the same path,
 * which then needs no lane. Paths form a tree: a root node stands for a voice's start state and
 * channel inputs, a child for a release or a change of inputs at some age in its parent.
 * BeginBlock, run before the lanes tick, settles who replays, renders or records; EndBlock, run
 * after, adds recorded samples to the mix rows or stores fresh ones. Snapshots hold the state from
 * which a replaying voice returns to live rendering.
 */
#include "engine/voice_replay.h"

#include <cstring>
#include <type_traits>

#include "engine/fixed_arith.h"
#include "engine/fm_channel.h"
#include "engine/fm_tables.h"

namespace qumbra {

namespace {

// The product carries differences upwards, and the shift folds high bits back into the low ones,
// which Find and Add mask for the table index. Chained calls depend on the order of the values.
uint64_t Mix(uint64_t hash, uint64_t value) {
  hash = (hash ^ value) * 0x9E3779B97F4A7C15ull;  // 2^64 / golden ratio
  return hash ^ (hash >> 29);
}

// Everything a started voice's samples depend on, besides its channel's
// inputs: its constants and its running fields, as words, zero-padded.
void StartKey(const FmVoice& v, uint32_t* words) {
  // 16 words for the voice and 23 per operator: six operators fill 16 + 6 * 23 = 154, which
  // kKeyWords must hold. The caller zeroes the array, since the slots of absent operators are not
  // written. Pan stays out because Play applies the replaying voice's own.
  uint32_t n = 0;
  auto put = [&](auto x) { words[n++] = static_cast<uint32_t>(x); };
  put(v.operatorCount);
  put(v.carrierCount);
  put(v.velocityFactor);
  put(v.lowPass);
  put(v.lfoIncrement);
  put(v.lfoDelay);
  put(v.lfoFadeRate);
  put(v.lfoFadeCeiling);
  put(v.amplitudeDepth);
  put(v.pitchDepth);
  put(v.lfoPhase);
  put(v.lfoState);
  put(v.lfoDelayCounter);
  put(v.lfoFadeLevel);
  put(v.output);
  put(v.finishedCarriers);
  for (uint32_t k = 0; k < v.operatorCount; ++k) {
    const FmOperator& o = v.op[k];
    const int32_t constants[] = {o.ht, o.at1, o.at2, o.dt1, o.dt2, o.st, o.rt1, o.rt2,
                                 o.il, o.al,  o.tl,  o.dl,  o.sl,  o.rl, o.ml};
    for (int32_t c : constants) put(c);
    put(o.gain);
    put(o.increment);
    // The carrier flag sits at bit 8, above the bits of the six slots: modulators 0x03 in a
    // carrier give 0x103.
    put(o.modulatorMask | uint32_t{o.carrier} << 8);
    put(o.phase);
    put(o.level);
    put(o.holdCounter);
    put(o.state);
    put(o.output);
  }
}

}  // namespace

// Drops all recordings and, for bytes other than 0, sets up an empty store. Node indices that
// voices still hold from before mean nothing afterwards, so no voice may be tracked across this
// call.
void VoiceReplay::Create(size_t bytes, BlockSource& source) {
  // The block goes back to the source it came from, with the size it was asked for, so this comes
  // before both fields are cleared.
  if (block_ != nullptr) source_->Free(block_, blockBytes_);
  block_ = nullptr;
  blockBytes_ = 0;
  source_ = nullptr;
  nodes_ = nullptr;
  table_ = keys_ = nextChunk_ = nullptr;
  samples_ = nullptr;
  snapshots_ = nullptr;
  nodeCapacity_ = nodeCount_ = tableMask_ = 0;
  chunkCapacity_ = chunkCount_ = snapshotCapacity_ = snapshotCount_ = 0;
  endingReplays_ = 0;
  recordedSamples_ = replayedSamples_ = savedWork_ = 0;
  if (bytes == 0) return;

  // Three quarters for samples, an eighth for snapshots (one per
  // kSnapshotSpacing samples takes about 15 % of what they cover), an eighth
  // for nodes with their keys and table. Only what is written gets memory.
  chunkCapacity_ = static_cast<uint32_t>(bytes / 4 * 3 / (kChunk * sizeof(int32_t) + sizeof(uint32_t)));
  snapshotCapacity_ = static_cast<uint32_t>(bytes / 8 / sizeof(Snapshot));
  const size_t perNode = sizeof(Node) + kKeyWords * sizeof(uint32_t) + 2 * sizeof(uint32_t);
  nodeCapacity_ = static_cast<uint32_t>(bytes / 8 / perNode);
  // Too small a budget ends in the same empty state as 0 bytes; the nested call also clears the
  // capacities just computed.
  if (chunkCapacity_ == 0 || snapshotCapacity_ == 0 || nodeCapacity_ < 2) {
    Create(0);
    return;
  }
  // A power of two, so that a mask does for a modulo, and at least twice the nodes, so that free
  // entries remain and the probes in Find and Add end. 1000 nodes give 2048 entries and the mask
  // 2047.
  uint32_t tableSize = 1;
  while (tableSize < 2 * nodeCapacity_) tableSize <<= 1;
  tableMask_ = tableSize - 1;
  // The parts in one block, each from a kSpanBytes boundary of it, so that
  // the stretches its source readies as they fill lie as huge pages do; the
  // arrays are of plain types, so their elements begin where they are written.
  static_assert(std::is_trivially_default_constructible_v<Node> && std::is_trivially_destructible_v<Node>);
  static_assert(std::is_trivially_default_constructible_v<Snapshot> && std::is_trivially_destructible_v<Snapshot>);
  // The sizes stand in the order of the Part values, since the loop below pairs sizes[p] with
  // parts_[p].
  const size_t sizes[kParts] = {size_t{chunkCapacity_} * kChunk * sizeof(int32_t),
                                size_t{nodeCapacity_} * sizeof(Node),
                                size_t{nodeCapacity_} * kKeyWords * sizeof(uint32_t),
                                size_t{tableSize} * sizeof(uint32_t),
                                size_t{chunkCapacity_} * sizeof(uint32_t),
                                size_t{snapshotCapacity_} * sizeof(Snapshot)};
  size_t total = 0;
  for (size_t n : sizes) total += (n + kSpanBytes - 1) / kSpanBytes * kSpanBytes;
  std::byte* block = static_cast<std::byte*>(source.Allocate(total));
  if (block == nullptr) {
    Create(0);
    return;
  }
  block_ = block;
  blockBytes_ = total;
  source_ = &source;
  std::byte* next = block;
  for (uint32_t p = 0; p < kParts; ++p) {
    parts_[p] = next;
    partBytes_[p] = sizes[p];
    ready_[p] = 0;
    next += (sizes[p] + kSpanBytes - 1) / kSpanBytes * kSpanBytes;
  }
  samples_ = reinterpret_cast<int32_t*>(parts_[kSamples]);
  nodes_ = reinterpret_cast<Node*>(parts_[kNodes]);
  keys_ = reinterpret_cast<uint32_t*>(parts_[kKeys]);
  table_ = reinterpret_cast<uint32_t*>(parts_[kTable]);
  nextChunk_ = reinterpret_cast<uint32_t*>(parts_[kChunkLinks]);
  snapshots_ = reinterpret_cast<Snapshot*>(parts_[kSnapshots]);
  // The table is the one part filled up front, because probes read entries before any node is
  // added. Bytes of 0xFF make each entry 0xFFFFFFFF, which has to equal kNone. The other parts are
  // written element by element before they are read.
  Ready(kTable, sizes[kTable]);
  std::memset(table_, 0xFF, sizes[kTable]);
}

// Tells the source about the part's next spans until they cover its first end bytes; call it
// before writing there. It goes forward only, which suits parts whose indices are handed out in
// rising order. end must lie within the part, so callers check the capacity first.
void VoiceReplay::Ready(Part part, size_t end) {
  while (ready_[part] < end) {
    const size_t left = partBytes_[part] - ready_[part];
    // The last span is clipped to the part's size, though ready_ still moves on by a whole span
    // and may pass that size.
    source_->WillFill(parts_[part] + ready_[part], left < kSpanBytes ? left : kSpanBytes);
    ready_[part] += kSpanBytes;
  }
}

// Linear probing from the hash's low bits up to the first free entry. Nodes are never taken out
// one by one, so a free entry proves the node is absent.
uint32_t VoiceReplay::Find(uint64_t hash, uint32_t parent, uint32_t at, uint32_t event, const uint32_t* key,
                           int32_t modulation, int32_t bendOffset) const {
  for (uint32_t i = static_cast<uint32_t>(hash) & tableMask_; table_[i] != kNone; i = (i + 1) & tableMask_) {
    const Node& n = nodes_[table_[i]];
    // Equal hashes don't prove equal paths, so the fields are compared too: a false match would
    // play another sound. Start nodes also compare the whole key; for other events key may be
    // null.
    if (n.hash != hash || n.parent != parent || n.at != at || n.event != event || n.modulation != modulation ||
        n.bendOffset != bendOffset)
      continue;
    if (event == kStart && std::memcmp(keys_ + size_t{n.key} * kKeyWords, key, kKeyWords * sizeof(uint32_t)))
      continue;
    return table_[i];
  }
  return kNone;
}

// Appends a node and enters it in the table without looking for a duplicate, so the caller tries
// Find first. It must then take the node's first snapshot before another node or snapshot uses up
// the room checked here.
uint32_t VoiceReplay::Add(uint64_t hash, uint32_t parent, uint32_t at, uint32_t event, const uint32_t* key,
                          int32_t modulation, int32_t bendOffset) {
  // Every node needs room for its first snapshot, which rebuilding starts from.
  if (nodeCount_ == nodeCapacity_ || snapshotCount_ == snapshotCapacity_) return kNone;
  const uint32_t index = nodeCount_++;
  Ready(kNodes, (size_t{index} + 1) * sizeof(Node));
  Node& n = nodes_[index];
  // The memory comes uninitialised, so all fields are set here, by position: the order must follow
  // Node's declaration.
  n = Node{hash, parent, at, event, kNone, modulation, bendOffset, 0, kNone, kNone, kNone, 0, false, false, nullptr};
  if (event == kStart) {
    // A key's row has its node's index, so the rows of child nodes stay unused.
    n.key = index;
    Ready(kKeys, (size_t{index} + 1) * kKeyWords * sizeof(uint32_t));
    std::memcpy(keys_ + size_t{index} * kKeyWords, key, kKeyWords * sizeof(uint32_t));
  }
  uint32_t i = static_cast<uint32_t>(hash) & tableMask_;
  while (table_[i] != kNone) i = (i + 1) & tableMask_;
  table_[i] = index;
  return index;
}

// Hashes the parent, the age in it, the event and the new inputs. The voice must still be on the
// parent node, so this comes before Enter.
uint64_t VoiceReplay::ChildHash(const FmVoice* voice, uint32_t event, int32_t modulation, int32_t bendOffset) {
  return Mix(Mix(Mix(Mix(voice->replayNode, voice->replayAge), event), static_cast<uint32_t>(modulation)),
             static_cast<uint32_t>(bendOffset));
}

// The age has to match to the sample: a release at age 512 does not find the child of one at 500.
uint32_t VoiceReplay::FindChild(const FmVoice* voice, uint32_t event, int32_t modulation, int32_t bendOffset) const {
  return Find(ChildHash(voice, event, modulation, bendOffset), voice->replayNode, voice->replayAge, event, nullptr,
              modulation, bendOffset);
}

// Moves a live voice to the child for this event, making it if needed. The voice's own fields must
// be current, as a new child's snapshot copies them. An existing child changes nothing about
// rendering: the voice stays live, but counts as one more that took the path.
void VoiceReplay::Branch(FmVoice* voice, uint32_t event, int32_t modulation, int32_t bendOffset) {
  uint32_t child = FindChild(voice, event, modulation, bendOffset);
  const bool made = child == kNone;
  if (made)
    child = Add(ChildHash(voice, event, modulation, bendOffset), voice->replayNode, voice->replayAge, event, nullptr,
                modulation, bendOffset);
  if (child == kNone) {
    voice->replayNode = kNone;  // no room: the voice goes on untracked
    return;
  }
  Enter(voice, child);
  // Taken after Enter has set the age to 0, so that the child's snapshot chain starts at its
  // beginning.
  if (made) TakeSnapshot(child, voice);
}

// With 1000 samples recorded and age 800, a block of 256 frames can be replayed only if the
// recording ended; otherwise 200 frames are the most.
bool VoiceReplay::Replayable(const Node& node, uint32_t age, uint32_t frames) const {
  // An ended recording plays to its end, and the voice ends with it.
  return node.ended ? age < node.length : age + frames <= node.length;
}

void VoiceReplay::Enter(FmVoice* voice, uint32_t node) {
  voice->replayNode = node;
  voice->replayAge = 0;
  // Begin reads this count to tell a path taken more than once from a single visit.
  ++nodes_[node].entered;
  voice->replayChunk = nodes_[node].firstChunk;
}

// Saves the voice's own fields, not its lane's, so a voice in a lane needs Sync first.
void VoiceReplay::TakeSnapshot(uint32_t node, const FmVoice* voice) {
  Node& n = nodes_[node];
  // A second snapshot at one age is skipped, which keeps the ages along the chain strictly falling
  // from the newest back.
  if (n.lastSnapshot != kNone && snapshots_[n.lastSnapshot].age == voice->replayAge) return;
  if (snapshotCount_ == snapshotCapacity_) return;  // rebuilding then steps from an earlier one
  Ready(kSnapshots, (size_t{snapshotCount_} + 1) * sizeof(Snapshot));
  Snapshot& s = snapshots_[snapshotCount_];
  s.age = voice->replayAge;
  s.previous = n.lastSnapshot;
  n.lastSnapshot = snapshotCount_++;
  State& st = s.state;
  for (uint32_t k = 0; k < kMaxOperators; ++k) {
    const FmOperator& o = voice->op[k];
    st.level[k] = o.level;
    st.phase[k] = o.phase;
    st.output[k] = o.output;
    st.hold[k] = o.holdCounter;
    st.envelope[k] = static_cast<uint8_t>(o.state);
  }
  st.lfoState = static_cast<uint8_t>(voice->lfoState);
  st.voiceOutput = voice->output;
  st.lfoCount = voice->lfoDelayCounter;
  st.fadeLevel = voice->lfoFadeLevel;
  st.lfoPhase = voice->lfoPhase;
  st.finishedCarriers = voice->finishedCarriers;
}

// Brings a replaying voice's stale fields up to its age: finds the newest snapshot not past it,
// then renders the rest a sample at a time. With snapshots at 0, 1000 and 2000 and age 1500, it
// loads 1000 and makes 500 steps. The node's inputs hold for all of them, since a change of inputs
// starts another node. The search ends at the latest at the snapshot of age 0.
void VoiceReplay::Rebuild(FmVoice* voice) const {
  if (!voice->replaying) return;
  const Node& n = nodes_[voice->replayNode];
  uint32_t s = n.lastSnapshot;
  while (snapshots_[s].age > voice->replayAge) s = snapshots_[s].previous;
  const State& st = snapshots_[s].state;
  for (uint32_t k = 0; k < kMaxOperators; ++k) {
    FmOperator& o = voice->op[k];
    o.level = st.level[k];
    o.phase = st.phase[k];
    o.output = st.output[k];
    o.holdCounter = st.hold[k];
    o.state = static_cast<EnvelopeState>(st.envelope[k]);
  }
  voice->lfoState = static_cast<LfoState>(st.lfoState);
  voice->output = st.voiceOutput;
  voice->lfoDelayCounter = st.lfoCount;
  voice->lfoFadeLevel = st.fadeLevel;
  voice->lfoPhase = st.lfoPhase;
  voice->finishedCarriers = st.finishedCarriers;
  // The recording went on past this age, so no step ends the voice.
  for (uint32_t age = snapshots_[s].age; age < voice->replayAge; ++age) voice->StepAlone(n.modulation, n.bendOffset);
}

// Returns true when the voice replays and so needs no lane, false when it must render live. It
// goes straight to the table, so Create must have set one up before.
bool VoiceReplay::Started(FmVoice* voice) {
  voice->replayNode = kNone;
  voice->replaying = false;
  if (voice->finishedCarriers >= voice->carrierCount) return false;  // ends at once
  const FmChannel& ch = *voice->channel;
  // The bend offset the next block's channel step will give.
  const int32_t modulation = ch.modulation;
  const int32_t bendOffset = (ch.bendRange * ch.bend) >> 5;
  uint32_t key[kKeyWords] = {};
  StartKey(*voice, key);
  // The inputs are hashed and compared beside the key, which leaves them out. Roots have no parent
  // and age 0.
  uint64_t hash = Mix(Mix(kStart, static_cast<uint32_t>(modulation)), static_cast<uint32_t>(bendOffset));
  for (uint32_t w : key) hash = Mix(hash, w);
  const uint32_t found = Find(hash, kNone, 0, kStart, key, modulation, bendOffset);
  if (found != kNone) {
    Enter(voice, found);
    // Nothing recorded yet (the path was taken once, or a voice that started
    // in this same pause renders it): this one renders live.
    voice->replaying = nodes_[found].length != 0;
    return voice->replaying;
  }
  const uint32_t made = Add(hash, kNone, 0, kStart, key, modulation, bendOffset);
  if (made == kNone) return false;
  Enter(voice, made);
  TakeSnapshot(made, voice);
  return false;
}

// Call before the operators release. True means that the voice now plays a recorded release and
// nothing else is needed. On false, a replaying voice has to be rebuilt, then released, then
// passed to Released; a recorder has by now left a snapshot of its state before the release.
bool VoiceReplay::ReleaseReplayed(FmVoice* voice, const VoiceLanes& lanes) {
  if (voice->replayNode == kNone) return false;
  const Node& n = nodes_[voice->replayNode];
  if (voice->replaying) {
    const uint32_t child = FindChild(voice, kRelease, n.modulation, n.bendOffset);
    if (child != kNone && nodes_[child].length != 0) {
      Enter(voice, child);
      return true;
    }
    return false;
  }
  Leave(voice, lanes);
  return false;
}

void VoiceReplay::Released(FmVoice* voice) {
  if (voice->replayNode == kNone) return;
  // The voice renders live from here; a replaying one was rebuilt before its
  // operators released.
  voice->replaying = false;
  const Node& n = nodes_[voice->replayNode];
  // The inputs stay the parent's: just the event and the age set this child apart.
  Branch(voice, kRelease, n.modulation, n.bendOffset);
}

// Ends the voice's recording, if it is the node's recorder; other voices pass through unchanged.
// The node must be valid, and the voice must still have its lane for Sync to read.
void VoiceReplay::Leave(FmVoice* voice, const VoiceLanes& lanes) {
  Node& n = nodes_[voice->replayNode];
  if (n.recorder != voice) return;
  // Whoever reaches the end of the recording goes on from here.
  lanes.Sync(voice);
  TakeSnapshot(voice->replayNode, voice);
  n.recorder = nullptr;
}

// Call while a live voice still has its lane, since Leave may copy from it. This also keeps the
// node from pointing at a voice that is gone.
void VoiceReplay::Removed(FmVoice* voice, const VoiceLanes& lanes) {
  if (voice->replayNode == kNone) return;
  if (!voice->replaying) Leave(voice, lanes);
  voice->replayNode = kNone;
  voice->replaying = false;
}

// The order matters: Rebuild does nothing once replaying is false, and Start copies the voice's
// fields into the lane, so they must be rebuilt by then.
void VoiceReplay::GoLive(FmVoice* voice, VoiceLanes& lanes) {
  Rebuild(voice);
  voice->replaying = false;
  lanes.Start(voice);
}

// Takes the voice to the child for its channel's new inputs. A replaying voice goes on replaying
// if the child's recording covers this block from its start; otherwise it goes live first and then
// branches.
void VoiceReplay::Inputs(FmVoice* voice, const FmChannel& ch, uint32_t frames, VoiceLanes& lanes) {
  if (voice->replaying) {
    const uint32_t child = FindChild(voice, kInputs, ch.modulation, ch.bendOffset);
    if (child != kNone && Replayable(nodes_[child], 0, frames)) {
      Enter(voice, child);
      return;
    }
    GoLive(voice, lanes);  // rebuilt with the inputs it had
  } else {
    Leave(voice, lanes);
    // Leave syncs a recorder only, but Branch may snapshot any live voice, so its fields are
    // brought up to date here.
    lanes.Sync(voice);
  }
  Branch(voice, kInputs, ch.modulation, ch.bendOffset);
}

// Call once the channels have this block's inputs and before the lanes tick, since voices that go
// live here need a lane for the block. Recording() is asked once, so that all voices of the block
// get the same answer.
void VoiceReplay::BeginBlock(const ActiveVoices& voices, uint32_t frames, const FmChannel* channels,
                             VoiceLanes& lanes) {
  endingReplays_ = 0;
  const bool recording = Recording();
  voices.ForEach([&](FmVoice* v) {
    Begin(v, frames, channels, lanes, recording);
    return true;
  });
}

void VoiceReplay::Begin(FmVoice* v, uint32_t frames, const FmChannel* channels, VoiceLanes& lanes, bool recording) {
  if (v->replayNode == kNone) return;
  const FmChannel& ch = channels[v->channelIndex & 15];
  if (ch.modulation != nodes_[v->replayNode].modulation || ch.bendOffset != nodes_[v->replayNode].bendOffset) {
    Inputs(v, ch, frames, lanes);
    if (v->replayNode == kNone) return;
  }
  // Looked up after Inputs, which may have moved the voice to another node.
  Node& n = nodes_[v->replayNode];
  if (v->replaying) {
    if (Replayable(n, v->replayAge, frames)) return;
    GoLive(v, lanes);
  }
  if (!recording) {
    // Recording is paused: a recorder stops here, leaving a snapshot. Once
    // replays have paid for more, whoever reaches the recording's end takes
    // it on below.
    Leave(v, lanes);
    return;
  }
  // Age and length must be equal so that the new samples join the old without gap or overlap. A
  // voice that went live at 800 of 1000 samples does not qualify.
  if (n.recorder == nullptr && !n.ended && !n.frozen && v->replayAge == n.length && n.entered > 1) {
    // At the end of what was recorded, with nobody recording: take it on.
    // A node only one voice took is not recorded: most never come again.
    lanes.Sync(v);
    TakeSnapshot(v->replayNode, v);
    n.recorder = v;
  }
  // A recorder that has just taken over has a snapshot at its present age, so the distance is 0
  // and no second one follows.
  if (n.recorder == v && v->replayAge - snapshots_[n.lastSnapshot].age >= kSnapshotSpacing) {
    lanes.Sync(v);
    TakeSnapshot(v->replayNode, v);
  }
}

// Adds up the kernel work the replays spared, in units of one quarter for one frame, with a
// group's vector steps counted as 4.
void VoiceReplay::CountSaved(uint32_t replaying, uint32_t frames, const VoiceLanes& lanes) {
  if (replaying == 0) return;
  // Rendered live, the replaying voices would first fill the free lanes of
  // the quarters in use (voices take the lowest free lane), then new
  // quarters; the lanes pack into the fewest groups.
  uint32_t live = 0;
  uint32_t quarters = 0;
  for (uint32_t b = 0; b < lanes.lanes; b += 4) {
    uint32_t here = 0;
    for (uint32_t i = b; i < b + 4; ++i) here += lanes.operators[i] != 0;
    live += here;
    quarters += here != 0;
  }
  // 14 live voices packed in 4 quarters leave 2 free lanes. 5 replaying ones would then need (5 -
  // 2 + 3) / 4 = 1 more quarter and, as 19 voices take 2 groups instead of 1, one more group: 1 +
  // 4 = 5 units per frame.
  const uint32_t free = 4 * quarters - live;
  const uint32_t g = VoiceLanes::kGroup;
  const uint32_t moreQuarters = replaying > free ? (replaying - free + 3) / 4 : 0;
  const uint32_t moreGroups = (live + replaying + g - 1) / g - (live + g - 1) / g;
  savedWork_ += uint64_t{moreQuarters + 4 * moreGroups} * frames;
}

// Adds the recorded samples to the channel's rows as the lanes' sums would, and moves the voice
// on. Begin has already made sure that the recording covers the block or ends within it.
void VoiceReplay::Play(FmVoice* v, uint32_t frames, uint32_t rhythmChannels, const int32_t* channelPan,
                       int32_t (*melodic)[VoiceLanes::kBlockFrames], int32_t (*left)[VoiceLanes::kBlockFrames],
                       int32_t (*right)[VoiceLanes::kBlockFrames]) {
  const Node& n = nodes_[v->replayNode];
  const uint32_t age = v->replayAge;
  // An ended recording of 1000 samples at age 900 gives the last 100 of a 256-frame block.
  const uint32_t count = n.ended && n.length - age < frames ? n.length - age : frames;
  const int32_t c = static_cast<int32_t>(v->channelIndex & 15);
  const bool rhythm = rhythmChannels >> c & 1;
  // Pan is applied on playback, so voices at different positions can share a recording. The right
  // side reads the same table with both positions mirrored.
  const int32_t toLeft = PanTable[v->pan][channelPan[c]];
  const int32_t toRight = PanTable[127 - v->pan][127 - channelPan[c]];
  // The cursor holds the chunk of the voice's age, or at a chunk's end the
  // one before, when the next was not yet recorded.
  uint32_t chunk = v->replayChunk;
  int32_t last = v->output;
  for (uint32_t f = 0; f < count;) {
    const uint32_t at = age + f;
    // The link is followed here just for a block that starts on a chunk boundary. Within a block
    // the end of the loop has already followed it, and at age 0 Enter has set the first chunk.
    if (at % kChunk == 0 && at != 0 && f == 0) chunk = nextChunk_[chunk];
    const uint32_t offset = at % kChunk;
    const uint32_t run = count - f < kChunk - offset ? count - f : kChunk - offset;
    const int32_t* s = Samples(chunk) + offset;
    if (!rhythm) {
      int32_t* sum = melodic[c] + f;
      for (uint32_t i = 0; i < run; ++i) sum[i] = WrapAdd(sum[i], s[i]);
    } else {
      int32_t* l = left[c] + f;
      int32_t* r = right[c] + f;
      for (uint32_t i = 0; i < run; ++i) {
        const int32_t x = s[i] >> 6;
        l[i] = WrapAdd(l[i], WrapMul(toLeft, x));
        r[i] = WrapAdd(r[i], WrapMul(toRight, x));
      }
    }
    last = s[run - 1];
    f += run;
    if (offset + run == kChunk && f < count) chunk = nextChunk_[chunk];
  }
  v->replayChunk = chunk;
  {
    // The next block's samples, fetched while the rest of this one renders.
    const uint32_t next = age + count;
    const uint32_t offset = next % kChunk;
    if (offset != 0 && next < n.length) {
      const int32_t* s = Samples(chunk) + offset;
      // 16 samples are 64 bytes, one cache line on x86. The fetch stops at the chunk's end.
      for (uint32_t i = 0; i < VoiceLanes::kBlockFrames && offset + i < kChunk; i += 16) __builtin_prefetch(s + i);
    }
  }
  v->output = last;
  v->replayAge = age + count;
  replayedSamples_ += count;
  if (n.ended && v->replayAge == n.length) {
    // As the lanes' voice that ended: every carrier finished, and it leaves
    // after the block.
    v->finishedCarriers = v->carrierCount;
    const uint32_t end = count == 0 ? 0 : count - 1;
    // The block's first ending replaces the value left from an earlier block; later ones can only
    // raise it, so it ends as the latest frame.
    if (endingReplays_++ == 0 || end > lastEndFrame_) lastEndFrame_ = end;
  }
}

// Appends the voice's column of blockOutput to its node, after the lanes have ticked. The voice is
// the node's recorder, so its age equals the node's length on entry.
void VoiceReplay::Record(FmVoice* v, uint32_t frames, const VoiceLanes& lanes) {
  Node& n = nodes_[v->replayNode];
  const uint32_t lane = v->lane;
  const bool ends = lanes.ending[lane] != 0;
  // endFrame is an index: a voice that finished in frame 99 gives 100 samples.
  const uint32_t count = ends ? lanes.endFrame[lane] + 1 : frames;
  const int32_t* from = lanes.blockOutput + lane;
  for (uint32_t f = 0; f < count;) {
    // Offset 0 means that the last chunk is full or that there is none yet.
    const uint32_t offset = n.length % kChunk;
    if (offset == 0) {
      if (chunkCount_ == chunkCapacity_) {
        // Out of chunks: the node keeps what it has and takes no more. Voices can replay up to
        // there, then go live from the latest snapshot before their age.
        n.frozen = true;
        n.recorder = nullptr;
        break;
      }
      const uint32_t chunk = chunkCount_++;
      Ready(kSamples, (size_t{chunk} + 1) * kChunk * sizeof(int32_t));
      Ready(kChunkLinks, (size_t{chunk} + 1) * sizeof(uint32_t));
      nextChunk_[chunk] = kNone;
      if (n.lastChunk == kNone)
        n.firstChunk = chunk;
      else
        nextChunk_[n.lastChunk] = chunk;
      n.lastChunk = chunk;
    }
    const uint32_t run = count - f < kChunk - offset ? count - f : kChunk - offset;
    int32_t* to = samples_ + size_t{n.lastChunk} * kChunk + offset;
    // blockOutput holds a row of all lanes per frame, so one voice's samples lie lanes.lanes
    // apart.
    for (uint32_t i = 0; i < run; ++i) to[i] = from[size_t{f + i} * lanes.lanes];
    f += run;
    n.length += run;
    recordedSamples_ += run;
  }
  v->replayAge += frames;
  // A frozen node is not marked ended: its last samples are missing, and replays would cut the
  // voice short.
  if (ends && !n.frozen) {
    n.ended = true;
    n.recorder = nullptr;
  }
}

// Call after the lanes have ticked, with the same frames as BeginBlock, and before ended voices
// lose their lanes, as Record reads them. Live voices that don't record just age, so that Begin
// can tell when one stands at the recording's end.
void VoiceReplay::EndBlock(const ActiveVoices& voices, uint32_t frames, uint32_t rhythmChannels,
                           const int32_t* channelPan, const VoiceLanes& lanes,
                           int32_t (*melodic)[VoiceLanes::kBlockFrames], int32_t (*left)[VoiceLanes::kBlockFrames],
                           int32_t (*right)[VoiceLanes::kBlockFrames]) {
  uint32_t replaying = 0;
  voices.ForEach([&](FmVoice* v) {
    if (v->replayNode == kNone) return true;
    if (v->replaying) {
      Play(v, frames, rhythmChannels, channelPan, melodic, left, right);
      ++replaying;
    } else if (nodes_[v->replayNode].recorder == v)
      Record(v, frames, lanes);
    else
      v->replayAge += frames;
    return true;
  });
  CountSaved(replaying, frames, lanes);
}

}  // namespace qumbra

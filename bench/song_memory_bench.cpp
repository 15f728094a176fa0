// Memory of a loaded song: a flood of note-ons (running status, delta 0 or
// 1, three bytes an event) made in memory and loaded from one track and from
// 16 tracks; a flood going backward in time, the worst order for the
// loader's merge; and the shared MIDI files. Every allocation of the program
// is counted through the global operator new and delete below (the heap
// bytes each block takes), and the process's peak resident size is read
// around each load.
//   kept_B/event: heap bytes the loaded song holds, per event
//   peak_B/event: the most heap bytes the load held at once beyond the
//                 file image, per event
//   peak_MB:      that peak with the file image, in MB
//   rss_peak_MB:  the process's peak resident size over the load (its code,
//                 the image and the rest of the program included)
#include <benchmark/benchmark.h>
#include <malloc.h>  // malloc_usable_size: what a block really takes

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "player/song.h"

namespace {

std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

// What a block takes from the heap: what malloc made usable and its own
// header word, so that small blocks count as much as they really cost.
size_t HeapBytes(void* p) { return malloc_usable_size(p) + sizeof(size_t); }

void* CountedNew(size_t size, size_t align) {
  if (size == 0) size = 1;
  void* p = align <= alignof(std::max_align_t) ? std::malloc(size)
                                               : std::aligned_alloc(align, (size + align - 1) / align * align);
  if (p == nullptr) return nullptr;
  const size_t bytes = HeapBytes(p);
  const size_t live = liveBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  size_t peak = peakBytes.load(std::memory_order_relaxed);
  while (live > peak && !peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return p;
}

void CountedDelete(void* p) {
  if (p == nullptr) return;
  liveBytes.fetch_sub(HeapBytes(p), std::memory_order_relaxed);
  std::free(p);
}

void* ThrowingNew(size_t size, size_t align) {
  void* p = CountedNew(size, align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(size_t size) { return ThrowingNew(size, 0); }
void* operator new[](size_t size) { return ThrowingNew(size, 0); }
void* operator new(size_t size, std::align_val_t align) { return ThrowingNew(size, static_cast<size_t>(align)); }
void* operator new[](size_t size, std::align_val_t align) { return ThrowingNew(size, static_cast<size_t>(align)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedNew(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountedNew(size, 0); }
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return CountedNew(size, static_cast<size_t>(align));
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return CountedNew(size, static_cast<size_t>(align));
}
void operator delete(void* p) noexcept { CountedDelete(p); }
void operator delete[](void* p) noexcept { CountedDelete(p); }
void operator delete(void* p, size_t) noexcept { CountedDelete(p); }
void operator delete[](void* p, size_t) noexcept { CountedDelete(p); }
void operator delete(void* p, std::align_val_t) noexcept { CountedDelete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedDelete(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { CountedDelete(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { CountedDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedDelete(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { CountedDelete(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { CountedDelete(p); }

namespace {

namespace fs = std::filesystem;

constexpr size_t kFloodBytes = 50u << 20;
constexpr double kMB = 1024.0 * 1024.0;

void Put(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) out.push_back(b);
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A format-1 file of `tracks` tracks sharing kFloodBytes of note-ons: the
// first of each track carries status 90, the rest run on it; every second
// event of a track is a tick after the one before, the others on its tick.
std::vector<uint8_t> NoteFlood(int tracks) {
  std::vector<uint8_t> file;
  file.reserve(kFloodBytes + 64 * static_cast<size_t>(tracks));
  Put(file, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<uint8_t>(tracks), 1, 0xE0});
  const size_t eventsPerTrack = kFloodBytes / 3 / static_cast<size_t>(tracks);
  for (int t = 0; t < tracks; ++t) {
    Put(file, {'M', 'T', 'r', 'k'});
    Put32(file, static_cast<uint32_t>(eventsPerTrack * 3 + 1 + 4));  // the status byte, End of Track
    for (size_t i = 0; i < eventsPerTrack; ++i) {
      file.push_back(static_cast<uint8_t>(i % 2));
      if (i == 0) file.push_back(static_cast<uint8_t>(0x90 | (t & 15)));
      file.push_back(static_cast<uint8_t>(36 + (i * 7 + static_cast<size_t>(t)) % 60));
      file.push_back(static_cast<uint8_t>(1 + i % 127));
    }
    Put(file, {0, 0xFF, 0x2F, 0});
  }
  return file;
}

// The worst order for the loader's merge: one track whose every delta time,
// FFFFFFFF, wraps the tick to one before the last, so that no two events
// are in order. Seven bytes an event.
std::vector<uint8_t> BackwardFlood() {
  std::vector<uint8_t> file;
  file.reserve(kFloodBytes + 64);
  Put(file, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0});
  const size_t events = kFloodBytes / 7;
  Put(file, {'M', 'T', 'r', 'k'});
  Put32(file, static_cast<uint32_t>(events * 7 + 1 + 4));
  for (size_t i = 0; i < events; ++i) {
    Put(file, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F});
    if (i == 0) file.push_back(0x90);
    file.push_back(static_cast<uint8_t>(36 + i * 7 % 60));
    file.push_back(static_cast<uint8_t>(1 + i % 127));
  }
  Put(file, {0, 0xFF, 0x2F, 0});
  return file;
}

// The process's peak resident size in bytes since the last ResetPeakRss, or
// 0 where /proc does not tell.
size_t PeakRss() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      size_t kb = 0;
      status >> kb;
      return kb * 1024;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct LoadFigures {
  size_t events = 0;
  size_t keptBytes = 0;  // held by the loaded song
  size_t peakBytes = 0;  // most held during the load, the image not counted
  size_t peakRss = 0;
};

LoadFigures MeasureLoad(const std::vector<uint8_t>& image) {
  LoadFigures figures;
  qumbra::Song song;
  ResetPeakRss();
  const size_t before = liveBytes.load();
  peakBytes.store(before);
  const bool loaded = song.LoadImage(image.data(), image.size());
  benchmark::DoNotOptimize(loaded);
  figures.peakBytes = peakBytes.load() - before;
  figures.keptBytes = liveBytes.load() - before;
  figures.peakRss = PeakRss();
  figures.events = song.Events().size();
  return figures;
}

// peakWithImage: the largest peak of a load, its image included.
void Report(benchmark::State& state, const LoadFigures& f, size_t peakWithImage) {
  const double events = static_cast<double>(std::max<size_t>(f.events, 1));
  state.counters["events"] = static_cast<double>(f.events);
  state.counters["kept_B/event"] = static_cast<double>(f.keptBytes) / events;
  state.counters["peak_B/event"] = static_cast<double>(f.peakBytes) / events;
  state.counters["peak_MB"] = static_cast<double>(peakWithImage) / kMB;
  state.counters["rss_peak_MB"] = static_cast<double>(f.peakRss) / kMB;
}

void LoadNoteFlood(benchmark::State& state) {
  const std::vector<uint8_t> image = NoteFlood(static_cast<int>(state.range(0)));
  LoadFigures figures;
  for (auto _ : state) figures = MeasureLoad(image);
  Report(state, figures, figures.peakBytes + image.size());
}
BENCHMARK(LoadNoteFlood)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

void LoadBackwardFlood(benchmark::State& state) {
  const std::vector<uint8_t> image = BackwardFlood();
  LoadFigures figures;
  for (auto _ : state) figures = MeasureLoad(image);
  Report(state, figures, figures.peakBytes + image.size());
}
BENCHMARK(LoadBackwardFlood)->Unit(benchmark::kMillisecond)->Iterations(1);

// The shared MIDI files one after another, the figures summed over them.
void LoadSharedSongs(benchmark::State& state) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(QUMBRA_MIDI_DIR, ec))
    if (entry.path().extension() == ".mid") paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  if (paths.empty()) {
    state.SkipWithError("no MIDI files in " QUMBRA_MIDI_DIR);
    return;
  }
  std::vector<std::vector<uint8_t>> images;
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    images.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The bytes per event over all the files together; the MB of the largest load.
  LoadFigures total;
  size_t peakWithImage = 0;
  for (auto _ : state) {
    total = LoadFigures{};
    for (const auto& image : images) {
      const LoadFigures f = MeasureLoad(image);
      total.events += f.events;
      total.keptBytes += f.keptBytes;
      total.peakBytes += f.peakBytes;
      total.peakRss = std::max(total.peakRss, f.peakRss);
      peakWithImage = std::max(peakWithImage, f.peakBytes + image.size());
    }
  }
  Report(state, total, peakWithImage);
}
BENCHMARK(LoadSharedSongs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

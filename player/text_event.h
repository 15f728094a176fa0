// A meta event whose text the song shows: text (track 0), copyright notice,
// sequence or track name (track 0) or lyric.
#pragma once

#include <cstdint>

#include "player/song_event.h"

namespace qumbra {

inline constexpr uint8_t kMetaText = 0x01;
inline constexpr uint8_t kMetaCopyright = 0x02;
inline constexpr uint8_t kMetaTrackName = 0x03;
inline constexpr uint8_t kMetaLyric = 0x05;

class TextEvent final : public SongEvent {
 public:
  // text: the event's data bytes, zero-terminated (and so ending at the
  // first zero byte when shown), living as long as the event (in the song's
  // arena).
  TextEvent(uint32_t tick, uint8_t metaType, uint8_t track, const char* text);

  // Text: becomes the song's text if it has none. Lyric: replaces it.
  void Play(PlayContext& context) override;
  // Copyright and name: become the song's copyright or title if it has none.
  void Link(Song& song) override;

  uint8_t MetaType() const { return type_; }
  uint8_t Track() const { return track_; }
  const char* Text() const { return text_; }

 private:
  uint8_t type_;
  uint8_t track_;
  const char* text_;
};

}  // namespace qumbra

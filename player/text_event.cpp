#include "player/text_event.h"

#include "player/song.h"

namespace qumbra {

TextEvent::TextEvent(uint32_t tick, uint8_t metaType, uint8_t track, const char* text)
    : SongEvent(tick, EventKind::Meta), type_(metaType), track_(track), text_(text) {}

void TextEvent::Play(PlayContext& context) {
  if (type_ == kMetaText) context.song.SetTextIfNone(Text());
  if (type_ == kMetaLyric) context.song.SetLyric(Text());
}

void TextEvent::Link(Song& song) {
  if (type_ == kMetaCopyright) song.SetCopyrightIfNone(Text());
  if (type_ == kMetaTrackName) song.SetTitleIfNone(Text());
}

}  // namespace qumbra

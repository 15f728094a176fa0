// No sound device in this program.
#include "platform/audio_output.h"

namespace qumbra {

std::unique_ptr<AudioOutput> OpenAudioOutput(int32_t, int32_t, int32_t, uint32_t) { return nullptr; }

}  // namespace qumbra

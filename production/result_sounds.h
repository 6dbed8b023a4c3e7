// The sounds that tell an operator how a write ended without a look: a
// rising two-note chime for success, three low buzzes for failure, and a
// falling high-low siren when hands-free has stopped or lost the USBasp and
// waits for the operator. Made as
// WAV files in memory, so they do not depend on the user's sound scheme and
// cost the program no resource bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace production {

struct Tone {
  unsigned hertz;  // 0: silence
  unsigned milliseconds;
};

inline constexpr unsigned kSoundSampleRate = 11025;

// An 8-bit mono PCM WAV file of the tones one after another; each tone fades
// in and out over a few milliseconds, so it does not click.
std::string WaveOf(const std::vector<Tone>& tones);

const std::vector<Tone>& SuccessTones();
const std::vector<Tone>& FailureTones();
const std::vector<Tone>& AlarmTones();

}  // namespace production

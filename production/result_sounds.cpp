/*
 * Builds a complete WAV file in memory from a list of tones, as 8-bit mono PCM. WaveOf makes the
 * samples first because the header in front of them states their length. The other functions
 * supply the fixed tone lists to pass to it.
 */
#include "production/result_sounds.h"

namespace production {
namespace {

// Shifting makes the low byte come first whatever the machine's own byte order.
void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string WaveOf(const std::vector<Tone>& tones) {
  std::string samples;
  for (const Tone& tone : tones) {
    const std::uint32_t count = kSoundSampleRate * tone.milliseconds / 1000;
    const std::uint32_t fade = kSoundSampleRate * 5 / 1000;
    for (std::uint32_t i = 0; i < count; ++i) {
      // Unsigned 8-bit samples rest at 128, so a tone of 0 hertz is silence.
      int level = 128;
      if (tone.hertz != 0) {
        // A square wave: loud from a small speaker, and the libm-free sine is not needed.
        const bool high = (2ULL * i * tone.hertz / kSoundSampleRate) % 2 == 0;
        std::uint32_t amplitude = 90;
        // Distance to the nearer end of the tone, 1 at its first and last sample. Within `fade`
        // samples of an end the amplitude shrinks in proportion, which avoids a click.
        const std::uint32_t edge = i + 1 < count - i ? i + 1 : count - i;
        if (edge < fade) amplitude = amplitude * edge / fade;
        level = high ? 128 + static_cast<int>(amplitude) : 128 - static_cast<int>(amplitude);
      }
      samples += static_cast<char>(level);
    }
  }
  std::string wave = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36.
  PutLittleEndian(wave, static_cast<std::uint32_t>(36 + samples.size()), 4);
  wave += "WAVEfmt ";
  PutLittleEndian(wave, 16, 4);                // format chunk size
  PutLittleEndian(wave, 1, 2);                 // PCM
  PutLittleEndian(wave, 1, 2);                 // mono
  PutLittleEndian(wave, kSoundSampleRate, 4);  // samples per second
  PutLittleEndian(wave, kSoundSampleRate, 4);  // bytes per second
  PutLittleEndian(wave, 1, 2);                 // block align
  PutLittleEndian(wave, 8, 2);                 // bits per sample
  wave += "data";
  PutLittleEndian(wave, static_cast<std::uint32_t>(samples.size()), 4);
  return wave + samples;
}

const std::vector<Tone>& SuccessTones() {
  // Static, so the returned reference stays valid after the call.
  static const std::vector<Tone> kTones = {{1047, 120}, {0, 30}, {1568, 220}};
  return kTones;
}

const std::vector<Tone>& AlarmTones() {
  static const std::vector<Tone> kTones = {{1319, 150}, {0, 30}, {880, 150},  {0, 30}, {1319, 150}, {0, 30},
                                           {880, 150},  {0, 30}, {1319, 150}, {0, 30}, {880, 300}};
  return kTones;
}

const std::vector<Tone>& FailureTones() {
  static const std::vector<Tone> kTones = {{220, 180}, {0, 80}, {220, 180}, {0, 80}, {220, 180}};
  return kTones;
}

}  // namespace production

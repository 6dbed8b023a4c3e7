/*
 * Measures what a listener would hear in the wave bytes, not the tone lists that went in. The
 * tests pass WaveOf's result to Heard, which checks the header and then cuts the samples into
 * stretches of sound and silence. Silences come back as tones of 0 hertz, so sounds and gaps take
 * turns and the tests index both. Pitches and lengths are measured from samples, hence the
 * tolerances.
 */
#include "production/result_sounds.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Wave headers store numbers lowest byte first, so the bytes are taken from the last to the first.
std::uint32_t Read32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// The tones heard in a wave, worked out from its samples alone: stretches of
// sound and of silence, each sound's pitch from its level changes.
std::vector<production::Tone> Heard(const std::string& wave) {
  EXPECT_EQ(wave.compare(0, 4, "RIFF"), 0);
  EXPECT_EQ(Read32(wave, 4), wave.size() - 8);
  EXPECT_EQ(wave.compare(8, 8, "WAVEfmt "), 0);
  EXPECT_EQ(Read32(wave, 24), production::kSoundSampleRate);
  EXPECT_EQ(wave.compare(36, 4, "data"), 0);
  const std::string samples = wave.substr(44);
  EXPECT_EQ(Read32(wave, 40), samples.size());
  std::vector<production::Tone> tones;
  std::size_t at = 0;
  while (at < samples.size()) {
    const bool silent = samples[at] == static_cast<char>(128);
    std::size_t end = at;
    int rises = 0;
    // A sound ends at a stretch of 10 ms of silence.
    while (end < samples.size()) {
      const bool quiet = samples[end] == static_cast<char>(128);
      if (!silent && quiet) {
        std::size_t run = end;
        while (run < samples.size() && samples[run] == static_cast<char>(128)) ++run;
        // A tone's own samples can touch 128 as it crosses the middle, so a short quiet run stays
        // part of the sound unless it reaches the end of the wave.
        if (run - end > production::kSoundSampleRate / 100 || run == samples.size()) break;
      }
      if (silent && !quiet) break;
      // One upward crossing of 128 counts as one cycle: 100 rises in 200 ms give 100 * 1000 / 200
      // = 500 Hz.
      if (end > at && static_cast<unsigned char>(samples[end]) > 128 &&
          static_cast<unsigned char>(samples[end - 1]) <= 128)
        ++rises;
      ++end;
    }
    const unsigned ms = static_cast<unsigned>((end - at) * 1000 / production::kSoundSampleRate);
    tones.push_back({silent ? 0u : static_cast<unsigned>(rises * 1000ULL / (ms ? ms : 1)), ms});
    at = end;
  }
  return tones;
}

TEST(ResultSoundsTest, SuccessRisesAndFailureBuzzesLowThreeTimes) {
  const auto success = Heard(production::WaveOf(production::SuccessTones()));
  ASSERT_EQ(success.size(), 3u);
  EXPECT_NEAR(success[0].hertz, 1047, 60);
  EXPECT_EQ(success[1].hertz, 0u);
  EXPECT_NEAR(success[2].hertz, 1568, 80);
  EXPECT_GT(success[2].hertz, success[0].hertz) << "success rises";

  const auto failure = Heard(production::WaveOf(production::FailureTones()));
  ASSERT_EQ(failure.size(), 5u);
  for (int i : {0, 2, 4}) {
    EXPECT_NEAR(failure[i].hertz, 220, 20) << i;
    EXPECT_NEAR(failure[i].milliseconds, 180, 10) << i;
  }
  EXPECT_LT(failure[0].hertz * 3, success[0].hertz) << "failure must sound clearly lower";
}

// Hands-free waiting for the operator: neither a chime nor a buzz, but a siren.
TEST(ResultSoundsTest, TheAlarmAlternatesHighAndLow) {
  const auto alarm = Heard(production::WaveOf(production::AlarmTones()));
  ASSERT_EQ(alarm.size(), 11u);
  // Odd entries are the gaps; sounds 0, 4 and 8 are high, 2, 6 and 10 low.
  for (int i = 0; i < 11; i += 2) EXPECT_NEAR(alarm[i].hertz, i % 4 == 0 ? 1319 : 880, 70) << i;
  EXPECT_GT(alarm.back().milliseconds, alarm.front().milliseconds) << "it ends on a long low note";
}

TEST(ResultSoundsTest, ToneLengthsAndSilence) {
  const auto tones = Heard(production::WaveOf({{0, 50}, {500, 200}}));
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_NEAR(tones[0].milliseconds, 50, 2);
  EXPECT_NEAR(tones[1].milliseconds, 200, 2);
  EXPECT_NEAR(tones[1].hertz, 500, 25);
  // With no tones only the 44-byte header is left.
  EXPECT_EQ(production::WaveOf({}).size(), 44u);
}

}  // namespace

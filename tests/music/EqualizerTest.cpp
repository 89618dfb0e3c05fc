/*
 * Checks a five-band equalizer and a beat meter by feeding them generated samples. Sines go
 * through the equalizer in place, buffer by buffer, and what comes out is held against the
 * response worked out from the equalizer's own coefficients, or against the same signal taken
 * another way: untouched, as integers, or split by channel. Gains, preset and the on switch live
 * in an in-memory settings store, so an equalizer built later on the same store starts from what
 * an earlier one wrote. The meter has no store; its level and peak depend on the buffers fed
 * before, so the order of feeds matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "music/MEqualizer.h"
#include "platform/Settings.h"

using namespace music;

namespace {

constexpr double kPi = std::numbers::pi;

// |H(e^jw)| of one band's biquad at f.
double magnitude(const std::array<double, 5>& k, double f, double rate) {
  // z1 stands for a delay of one sample at f, so k holds the three feed-forward terms and then the
  // two feedback ones, already divided by the leading feedback term, hence the plain 1.0 below.
  const std::complex<double> z1 = std::polar(1.0, -2 * kPi * f / rate), z2 = z1 * z1;
  return std::abs((k[0] + k[1] * z1 + k[2] * z2) / (1.0 + k[3] * z1 + k[4] * z2));
}

std::vector<float> sine(double f, double rate, int frames, int channels = 1, double amp = 0.5) {
  std::vector<float> out(std::size_t(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) out[std::size_t(i) * channels + c] = float(amp * std::sin(2 * kPi * f * i / rate));
  return out;
}

// `from` must lie before the end of v: with no sample summed, n stays 0 and the result is not a
// number.
double rms(const std::vector<float>& v, std::size_t from, int stride = 1, int offset = 0) {
  double s = 0;
  std::size_t n = 0;
  for (std::size_t i = from + offset; i < v.size(); i += stride) s += double(v[i]) * v[i], ++n;
  return std::sqrt(s / n);
}

// Runs samples through in pipeline-sized buffers.
void run(MEqualizer& eq, std::vector<float>& v, int channels = 1, int chunkFrames = 512) {
  // Counted in floats, while MBuf takes bytes, hence the × 4. The last buffer may be short: 88200
  // mono samples make 172 buffers of 512 and one of 136.
  const std::size_t step = std::size_t(chunkFrames) * channels;
  for (std::size_t at = 0; at < v.size(); at += step) {
    MBuf b{v.data() + at, std::uint32_t(std::min(step, v.size() - at) * 4), std::uint32_t(channels)};
    eq.process(&b, 1);
  }
}

class Eq : public ::testing::Test {
 protected:
  // New for each test, but shared by the equalizers within one.
  platform::MemSettings settings;
};

}  // namespace

TEST_F(Eq, CoefficientsAt44100) {
  struct Case {
    int band;
    double db;
    std::array<double, 5> want;
  } cases[] = {
      {0, 7, {1.002455, -1.990087, 0.987740, -1.990117, 0.990165}},
      {1, 6, {1.010873, -1.977089, 0.967278, -1.977089, 0.978151}},
      {4, 7, {1.353441, 0.371116, 0.250245, 0.712117, 0.262686}},
  };
  for (const Case& c : cases) {
    const auto k = MEqualizer::biquad(c.band, c.db, 44100);
    // The wanted values have six decimals, so the tolerance is half of the last one.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(k[i], c.want[i], 5e-7) << "band " << c.band << " coef " << i;
  }
  // 0 dB is the identity.
  for (int b = 0; b < 5; ++b) {
    const auto k = MEqualizer::biquad(b, 0, 48000);
    EXPECT_NEAR(magnitude(k, 1000, 48000), 1.0, 1e-12);
  }
}

TEST_F(Eq, ResponseAtEachBandCentre) {
  const double rate = 44100;
  for (int band = 0; band < 5; ++band) {
    for (float db : {6.0f, -9.0f}) {
      SCOPED_TRACE(::testing::Message() << "band " << band << " at " << db << " dB");
      // A store per case, or the gain of the band before would be loaded and add to this one.
      platform::MemSettings fresh;
      MEqualizer eq(fresh);
      eq.setGain(band, db);
      const double f = MEqualizer::kFreq[band];
      std::vector<float> v = sine(f, rate, int(rate * 2));
      const std::vector<float> in = v;
      run(eq, v);
      // Of 88200 samples the last 22050 are measured, half a second.
      const std::size_t tail = v.size() * 3 / 4;  // past the filters' settling
      const double measured = 20 * std::log10(rms(v, tail) / rms(in, tail));
      const auto k = MEqualizer::biquad(band, db, rate);
      // Boosts are paid for in advance, cuts are not: +6 dB gives about 0.501, -9 dB gives 1. A
      // peak band at +6 dB therefore measures about 0 dB at its centre, and a shelf about -3 dB.
      const double pre = std::pow(10.0, -std::max(double(db), 0.0) / 20);
      EXPECT_NEAR(measured, 20 * std::log10(pre * magnitude(k, f, rate)), 0.05);
      // Peaks give their whole gain at the centre, shelves half of it.
      const double own = (band == 0 || band == 4) ? db / 2.0 : db;
      EXPECT_NEAR(20 * std::log10(magnitude(k, f, rate)), own, 1e-6);
      EXPECT_NEAR(eq.pre(), pre, 1e-6);
    }
  }
}

TEST_F(Eq, TheTopBandMovesBelowHalfTheRate) {
  // At this rate half the rate is 11025 Hz, below the band's usual 14000 Hz, so the midpoint sits
  // at 0.45 of the rate instead: 9922.5 Hz. At 44100 that bound would be 19845 Hz and the band
  // stays put.
  const auto k = MEqualizer::biquad(4, 8, 22050);
  EXPECT_NEAR(20 * std::log10(magnitude(k, 9922.5, 22050)), 4, 1e-6);  // the shelf's midpoint
  const auto k44 = MEqualizer::biquad(4, 8, 44100);
  EXPECT_NEAR(20 * std::log10(magnitude(k44, 14000, 44100)), 4, 1e-6);
}

TEST_F(Eq, BypassIsBitExact) {
  std::vector<float> in = sine(440, 44100, 4096, 2, 0.9);
  in[7] = 1.5f;  // beyond full scale too
  {
    MEqualizer eq(settings);  // on, all gains 0
    std::vector<float> v = in;
    run(eq, v, 2);
    EXPECT_FALSE(eq.live());
    EXPECT_EQ(v, in);
  }
  {
    MEqualizer eq(settings);
    eq.pick(MEqualizer::presets()[1]);
    // Has to follow the pick, since picking a preset switches the equalizer on.
    eq.setOn(false);
    std::vector<float> v = in;
    run(eq, v, 2);
    EXPECT_EQ(v, in);
    EXPECT_FALSE(eq.active());
  }
}

TEST_F(Eq, PreGainOfPresets) {
  MEqualizer eq(settings);
  struct Case {
    const char* id;
    double pre;
  } cases[] = {{"bass", std::pow(10, -7.0 / 20)}, {"nt", std::pow(10, -1.0 / 20)}, {"flat", 1}};
  // The pre-gain follows the largest boost: 7 dB gives about 0.447, 1 dB about 0.891. Flat comes
  // last, so it also shows the value returning to 1.
  for (const Case& c : cases) {
    for (const auto& p : MEqualizer::presets())
      if (p.id == c.id) eq.pick(p);
    EXPECT_NEAR(eq.pre(), c.pre, 1e-6) << c.id;
  }
  for (int b = 0; b < 5; ++b) eq.setGain(b, -3);
  EXPECT_EQ(eq.pre(), 1.0f);
  EXPECT_EQ(MEqualizer::presets().size(), 12);
}

TEST_F(Eq, Int16SaturatesSymmetrically) {
  MEqualizer eq(settings);
  eq.prepare(44100, false, true);
  for (int b = 0; b < 5; ++b) eq.setGain(b, 12);
  // With every band up, the neighbours of 910 Hz add their boosts past the
  // pre-gain (about +1.8 dB there).
  std::vector<std::int16_t> v(44100);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::int16_t(32767 * std::sin(2 * kPi * 910 * i / 44100.0));
  MBuf b{v.data(), std::uint32_t(v.size() * 2), 1};
  eq.process(&b, 1);
  // The lower limit is -32767 and not -32768, because samples are clamped to ±1.0 and then scaled
  // by 32767.
  EXPECT_EQ(*std::max_element(v.begin(), v.end()), 32767);
  EXPECT_EQ(*std::min_element(v.begin(), v.end()), -32767);

  // -32768 reads as exactly -1.0 and 32767 as 32767 / 32768: the same filter
  // on those floats gives what the integers come out as, ×32767 and
  // truncated toward zero.
  platform::MemSettings other;
  MEqualizer ints(other), floats(other);
  ints.prepare(44100, false, true);
  ints.setGain(2, 3);
  floats.setGain(2, 3);
  std::int16_t two[2] = {-32768, 32767};
  float same[2] = {-1.0f, 32767 / 32768.0f};
  MBuf t{two, 4, 1}, f{same, 8, 1};
  // Both calls work in place, so `same` holds the filtered floats by the time it is scaled below.
  ints.process(&t, 1);
  floats.process(&f, 1);
  EXPECT_EQ(two[0], std::int16_t(std::trunc(std::clamp(same[0], -1.0f, 1.0f) * 32767)));
  EXPECT_EQ(two[1], std::int16_t(std::trunc(std::clamp(same[1], -1.0f, 1.0f) * 32767)));
}

TEST_F(Eq, FloatIsNotClamped) {
  MEqualizer eq(settings);
  for (int b = 0; b < 5; ++b) eq.setGain(b, 12);
  // The pre-gain for 12 dB is about 0.251, yet the summed boosts near 910 Hz bring a full-scale
  // sine out at about 1.23, which a clamp would cut to 1.
  std::vector<float> v = sine(910, 44100, 44100, 1, 1.0);
  run(eq, v);
  EXPECT_GT(*std::max_element(v.begin(), v.end()), 1.05f);
}

TEST_F(Eq, ChannelSlots) {
  MEqualizer eq(settings);
  eq.setGain(1, 9);
  // Interleaved stereo and the same stereo in two buffers come out the same.
  std::vector<float> inter = sine(230, 44100, 2048, 2);
  // The right channel is made unlike the left, so that swapped channels or shared filter memory
  // would show.
  for (std::size_t i = 1; i < inter.size(); i += 2) inter[i] *= -0.5f;
  std::vector<float> l(2048), r(2048);
  for (int i = 0; i < 2048; ++i) l[i] = inter[2 * i], r[i] = inter[2 * i + 1];
  run(eq, inter, 2, 2048);
  // Sets no gain of its own: the 9 dB on band 1 comes from the store, where the first equalizer
  // wrote it.
  MEqualizer split(settings);
  split.prepare(44100, true, false);
  split.rebuild();
  MBuf two[2] = {{l.data(), 2048 * 4, 1}, {r.data(), 2048 * 4, 1}};
  split.process(two, 2);
  for (int i = 0; i < 2048; ++i) {
    ASSERT_EQ(l[i], inter[2 * i]) << i;
    ASSERT_EQ(r[i], inter[2 * i + 1]) << i;
  }
  // Ten channels: the eighth and later share one filter memory.
  MEqualizer ten(settings);
  std::vector<float> v = sine(230, 44100, 1024, 10);
  run(ten, v, 10, 1024);
  // All ten channels carry the same sine, so channels with a memory of their own agree exactly.
  // Indexes 7 to 9 run through one memory in turn, each picking up the state the other left, and
  // so drift from channel 0.
  for (int c = 1; c < 7; ++c) EXPECT_EQ(v[1000 * 10 + c], v[1000 * 10]) << c;
  for (int c = 7; c < 10; ++c) EXPECT_NE(v[1000 * 10 + c], v[1000 * 10]) << c;
}

TEST_F(Eq, BadBuffersAreLeftAlone) {
  MEqualizer eq(settings);
  eq.setGain(2, 6);
  float three[3] = {0.5f, 0.5f, 0.5f};
  // The last buffer holds three floats for two channels: one whole frame is filtered and the third
  // float stays. It also shows that bad buffers ahead do not stop a good one.
  MBuf bufs[3] = {{nullptr, 12, 1}, {three, 8, 4}, {three, 12, 2}};  // null; fewer samples than channels; a partial frame
  eq.process(bufs, 3);
  EXPECT_NE(three[0], 0.5f);
  EXPECT_EQ(three[2], 0.5f);  // the trailing partial frame
}

TEST_F(Eq, StoredSettings) {
  struct Case {
    const char* name;
    QVariant g;
    std::array<float, 5> want;
  } cases[] = {
      {"four values", QVariantList{1.0, 2.0, 3.0, 4.0}, {0, 0, 0, 0, 0}},
      {"clamped", QVariantList{20.0, -30.0, 1.5, 0.0, 0.0}, {12, -12, 1.5f, 0, 0}},
      {"as texts from the settings file", QStringList{"7", "5", "1", "0", "0"}, {7, 5, 1, 0, 0}},
      {"not numbers", QVariantList{"a", 1.0, 1.0, 1.0, 1.0}, {0, 0, 0, 0, 0}},
      {"not a list", QVariant(3.0), {0, 0, 0, 0, 0}},
  };
  // One bad entry or a wrong count drops the whole list, not just that band. The preset reads
  // "flat" even beside gains that are not zero, as its name is stored apart from them.
  for (const Case& c : cases) {
    platform::MemSettings s;
    s.setValue("eq_g", c.g);
    MEqualizer eq(s);
    EXPECT_EQ(eq.gains(), c.want) << c.name;
    EXPECT_TRUE(eq.on()) << c.name;
    EXPECT_EQ(eq.preset(), "flat") << c.name;
  }
  platform::MemSettings s;
  s.setValue("eq_on", false);
  s.setValue("eq_p", "rock");
  MEqualizer eq(s);
  EXPECT_FALSE(eq.on());
  EXPECT_EQ(eq.preset(), "rock");

  // Every change writes all three back.
  eq.setGain(2, 13);
  EXPECT_EQ(eq.gains()[2], 12);
  EXPECT_EQ(eq.preset(), "custom");
  EXPECT_TRUE(eq.on());
  EXPECT_EQ(s.value("eq_on").toBool(), true);
  EXPECT_EQ(s.value("eq_p").toString(), "custom");
  EXPECT_EQ(s.value("eq_g").toList().at(2).toDouble(), 12.0);
  // Bands run from 0 to 4.
  eq.setGain(5, 3);  // no such band
  EXPECT_EQ(eq.gains()[2], 12);
  eq.setOn(false);
  eq.pick(MEqualizer::presets()[0]);  // "flat" switches on, and stays in bypass
  EXPECT_TRUE(eq.on());
  EXPECT_FALSE(eq.live());
  MEqualizer again(s);
  EXPECT_EQ(again.preset(), "flat");
}

TEST_F(Eq, MeterLowPassAndDecay) {
  // The coefficient shrinks as the rate grows, which keeps the cutoff at about the same frequency.
  EXPECT_NEAR(MBeat::lowPass(44100), 0.021145, 1e-6);
  EXPECT_NEAR(MBeat::lowPass(48000), 0.019443, 1e-6);

  MBeat m;
  m.prepare(44100, true);
  std::vector<float> loud = sine(80, 44100, 1024, 2, 0.8);
  std::vector<float> quiet = sine(80, 44100, 1024, 2, 0.1);
  std::vector<float> silence(2048, 0);
  // `now` is a made-up clock; the meter hands the last one back through lastFeed().
  auto feed = [&](std::vector<float>& v, double now) {
    MBuf b{v.data(), std::uint32_t(v.size() * 4), 2};
    m.feed(&b, 1, 1024, now);
  };
  for (int i = 0; i < 20; ++i) feed(loud, i);
  EXPECT_GT(m.level(), 0.5f);
  EXPECT_EQ(m.lastFeed(), 19);
  const float loudPeak = m.peak();
  feed(quiet, 20);
  // Only one quiet buffer has gone in, so the peak has fallen by a single step of 0.9993.
  EXPECT_NEAR(m.peak(), loudPeak * 0.9993f, 1e-4);
  for (int i = 0; i < 30; ++i) feed(quiet, 20);
  // A quiet passage after a loud one reads low until the peak has decayed;
  // on its own it reads full.
  MBeat alone;
  alone.prepare(44100, true);
  // 31 buffers, as many quiet ones as the first meter had. There the peak still stands at about
  // 0.978 of the loud one, and the level is read against it.
  for (int i = 0; i < 31; ++i) {
    MBuf b{quiet.data(), std::uint32_t(quiet.size() * 4), 2};
    alone.feed(&b, 1, 1024, 0);
  }
  EXPECT_LT(m.level(), 0.1f);
  EXPECT_GT(alone.level(), 0.8f);
  // Silence: the level falls by 0.88 a buffer, the peak down to 0.01.
  for (int i = 0; i < 50; ++i) feed(silence, 21 + i);  // the low-pass rings down first
  const float lv = m.level();
  feed(silence, 100);
  EXPECT_NEAR(m.level(), lv * 0.88f, 1e-6);
  // Far more than needed: from a peak of 1, steps of 0.9993 reach 0.01 in under 7000 buffers.
  for (int i = 0; i < 20000; ++i) feed(silence, 200);
  EXPECT_FLOAT_EQ(m.peak(), 0.01f);
  // Nothing to measure: nothing changes.
  MBuf none{nullptr, 0, 2};
  m.feed(&none, 1, 1024, 999);
  m.feed(nullptr, 0, 1024, 999);
  // Still the time of the last silent feed, not 999: a buffer without data does not count as a
  // feed.
  EXPECT_EQ(m.lastFeed(), 200);
  m.reset();
  EXPECT_EQ(m.level(), 0);
  EXPECT_EQ(m.lastFeed(), 0);
  // Reset puts the peak at 0.02, above the 0.01 that decay stops at.
  EXPECT_FLOAT_EQ(m.peak(), 0.02f);
}

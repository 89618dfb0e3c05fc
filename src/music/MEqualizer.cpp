/*
 * Turns five band gains into filter coefficients, runs them over decoded samples, and measures the
 * strength of the bass. setGain(), pick() and setOn() end in changed(), which stores the settings
 * and calls rebuild(); that publishes coefficients, pre-gain and two flags in atomics, and
 * process() picks them up from there. The coefficients depend on the sample rate, so a new rate
 * from prepare() takes effect only with the next rebuild(). MBeat works apart from this: feed()
 * carries its filter and peak from buffer to buffer until reset().
 */
#include "music/MEqualizer.h"

#include <QVariantList>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Settings.h"

namespace music {

const QList<MEqualizer::Preset>& MEqualizer::presets() {
  static const QList<Preset> list = {
      {"flat", "Плоский", {0, 0, 0, 0, 0}},    {"bass", "Бас", {7, 5, 1, 0, 0}},
      {"treb", "Высокие", {0, 0, 0, 4, 7}},    {"voc", "Вокал", {-2, -1, 3, 4, 1}},
      {"rock", "Рок", {5, 3, -2, 3, 5}},       {"pop", "Поп", {-1, 2, 4, 2, -1}},
      {"jazz", "Джаз", {3, 2, -1, 2, 4}},      {"elec", "Электроника", {5, 3, 0, 3, 4}},
      {"hip", "Хип-хоп", {6, 5, 0, 1, 2}},     {"cls", "Классика", {3, 2, -1, 2, 3}},
      {"ac", "Акустика", {3, 3, 1, 2, 2}},     {"nt", "Ночь", {-4, -1, 1, 0, -3}},
  };
  return list;
}

namespace {

// A stored number: a number, or (the settings file keeps texts) a text that
// reads whole as one.
std::optional<double> number(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return v.toDouble();
    case QMetaType::QString: {
      bool ok = false;
      const double d = v.toString().toDouble(&ok);
      if (ok && std::isfinite(d)) return d;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

MEqualizer::MEqualizer(platform::Settings& settings) : settings_(settings) {
  if (settings_.contains("eq_on")) on = settings_.value("eq_on").toBool();
  const QVariant p = settings_.value("eq_p");
  preset = p.typeId() == QMetaType::QString ? p.toString() : QStringLiteral("flat");
  const QVariant g = settings_.value("eq_g");
  if (g.typeId() == QMetaType::QVariantList || g.typeId() == QMetaType::QStringList) {
    const QVariantList l = g.toList();
    std::array<float, 5> out{};
    // The list is taken whole or not at all: a text "3" becomes 3 and a 20 is cut to 12, but four
    // entries, or one that cannot be read, leave all gains at 0.
    bool ok = l.size() == 5;
    for (int i = 0; ok && i < 5; ++i) {
      const auto d = number(l[i]);
      if (!d) ok = false;
      else out[i] = float(std::clamp(*d, -12.0, 12.0));
    }
    if (ok) gains = out;
  }
  // Not changed(): loading writes nothing back to the settings.
  rebuild();
}

bool MEqualizer::active() const {
  if (!on()) return false;
  return std::any_of(gains->begin(), gains->end(), [](float g) { return g != 0; });
}

void MEqualizer::setGain(int band, float db) {
  if (band < 0 || band >= 5) return;
  gains.mutate([&](std::array<float, 5>& g) { g[band] = std::clamp(db, -12.0f, 12.0f); });
  preset = QStringLiteral("custom");
  on = true;
  changed();
}

void MEqualizer::pick(const Preset& p) {
  preset = p.id;
  gains = p.g;
  on = true;
  changed();
}

void MEqualizer::setOn(bool v) {
  on = v;
  changed();
}

void MEqualizer::changed() {
  settings_.setValue("eq_on", on());
  settings_.setValue("eq_p", preset());
  QVariantList g;
  for (float x : gains()) g << double(x);
  settings_.setValue("eq_g", g);
  rebuild();
}

// Bands 1 to 3 are peaking filters, band 0 is a low shelf and band 4 a high shelf. A is the square
// root of the linear gain: +12 dB gives 10^0.3, about 2. At 0 dB A is 1, numerator and denominator
// become equal, and the band passes its input unchanged.
std::array<double, 5> MEqualizer::biquad(int band, double gainDB, double rate) {
  // The frequency must stay below half the sample rate: at 22050 Hz the top band moves from 14000
  // to 9922.5 Hz.
  const double f0 = std::min(0.45 * rate, kFreq[band]);
  const double A = std::pow(10.0, gainDB / 40);
  const double w0 = 2 * std::numbers::pi * f0 / rate;
  const double s = std::sin(w0), c = std::cos(w0);
  double b0, b1, b2, a0, a1, a2;
  if (band >= 1 && band <= 3) {
    const double alpha = s / 2.1;
    b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A;
    a0 = 1 + alpha / A, a1 = -2 * c, a2 = 1 - alpha / A;
  } else {
    const double alpha = s / 2 * std::sqrt(2.0);
    const double k = 2 * std::sqrt(A) * alpha;
    if (band == 0) {
      b0 = A * ((A + 1) - (A - 1) * c + k), b1 = 2 * A * ((A - 1) - (A + 1) * c), b2 = A * ((A + 1) - (A - 1) * c - k);
      a0 = (A + 1) + (A - 1) * c + k, a1 = -2 * ((A - 1) + (A + 1) * c), a2 = (A + 1) + (A - 1) * c - k;
    } else {
      b0 = A * ((A + 1) + (A - 1) * c + k), b1 = -2 * A * ((A - 1) + (A + 1) * c), b2 = A * ((A + 1) + (A - 1) * c - k);
      a0 = (A + 1) - (A - 1) * c + k, a1 = 2 * ((A - 1) - (A + 1) * c), a2 = (A + 1) - (A - 1) * c - k;
    }
  }
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

void MEqualizer::rebuild() {
  // Switched off, the gains count as 0 while the stored curve stays, so `live` ends at 0 and
  // process() returns at once.
  std::array<float, 5> g = on() ? gains() : std::array<float, 5>{0, 0, 0, 0, 0};
  const double r = rate();
  for (int b = 0; b < 5; ++b) {
    const auto k = biquad(b, g[b], r);
    for (int i = 0; i < 5; ++i) coef_[5 * b + i].store(float(k[i]), std::memory_order_relaxed);
  }
  // Headroom for the largest boost: a top gain of 7 dB scales the input by 10^(-7/20), about 0.45.
  // A curve that only cuts keeps a pre-gain of 1.
  const float m = *std::max_element(g.begin(), g.end());
  pre_.store(float(std::pow(10.0, -std::max(double(m), 0.0) / 20)), std::memory_order_relaxed);
  clear_.store(1, std::memory_order_release);
  live_.store(std::any_of(g.begin(), g.end(), [](float x) { return x != 0; }) ? 1 : 0, std::memory_order_release);
}

void MEqualizer::prepare(double rate, bool isFloat, bool interleaved) {
  isFloat_.store(isFloat, std::memory_order_relaxed);
  interleaved_.store(interleaved, std::memory_order_relaxed);
  rate_.store(rate, std::memory_order_release);
}

void MEqualizer::process(MBuf* list, int count) {
  if (!live_.load(std::memory_order_acquire)) return;
  if (clear_.load(std::memory_order_acquire)) {
    std::fill(std::begin(state_), std::end(state_), 0.0f);
    clear_.store(0, std::memory_order_relaxed);
  }
  float k[25];
  for (int i = 0; i < 25; ++i) k[i] = coef_[i].load(std::memory_order_relaxed);
  const float pre = pre_.load(std::memory_order_relaxed);
  const bool isFloat = isFloat_.load(std::memory_order_relaxed);
  const bool inter = interleaved_.load(std::memory_order_relaxed);
  for (int i = 0; i < count; ++i) {
    MBuf& buf = list[i];
    if (!buf.data) continue;
    const std::uint32_t n = buf.channels <= 1 ? 1 : buf.channels;
    const std::uint32_t samples = isFloat ? buf.bytes / 4 : buf.bytes / 2;
    if (n > samples) continue;
    const std::uint32_t frames = samples / n;
    for (std::uint32_t f = 0; f < frames; ++f) {
      for (std::uint32_t c = 0; c < n; ++c) {
        // Ten floats of filter memory per slot, chosen by channel in interleaved data and by
        // buffer otherwise; the cap at 7 keeps the index inside the 80.
        float* z = state_ + 10 * std::min<std::uint32_t>(inter ? c : std::uint32_t(i), 7);
        const std::size_t at = std::size_t(f) * n + c;
        float x = isFloat ? static_cast<float*>(buf.data)[at] : float(static_cast<std::int16_t*>(buf.data)[at]) / 32768.0f;
        x *= pre;
        for (int b = 0; b < 5; ++b) {
          const float* q = k + 5 * b;
          float& z1 = z[2 * b];
          float& z2 = z[2 * b + 1];
          // Transposed direct form II: z1 must take the old z2 before z2 is overwritten. The bands
          // run in series, each on the output of the one before.
          const float y = q[0] * x + z1;
          z1 = q[1] * x - q[3] * y + z2;
          z2 = q[2] * x - q[4] * y;
          x = y;
        }
        if (isFloat) {
          static_cast<float*>(buf.data)[at] = x;
        } else {
          // Filtered samples can leave the range, and converting such a float to int16 is
          // undefined, so the clamp comes first; 1.0 becomes 32767.
          const float y = std::clamp(x, -1.0f, 1.0f) * 32767.0f;
          static_cast<std::int16_t*>(buf.data)[at] = std::int16_t(std::trunc(y));
        }
      }
    }
  }
}

void MBeat::reset() {
  level_.store(0, std::memory_order_relaxed);
  lastFeed_.store(0, std::memory_order_relaxed);
  peak_ = 0.02f;
  lp_ = 0;
}

void MBeat::prepare(float sampleRate, bool isFloat) {
  sampleRate_ = sampleRate;
  isFloat_ = isFloat;
}

float MBeat::lowPass(float sampleRate) {
  // At 44100 Hz the factor is about 0.021.
  return float(1 - std::exp(-2 * std::numbers::pi * 150 / double(sampleRate)));
}

void MBeat::feed(const MBuf* list, int count, int frames, double now) {
  if (count < 1 || !list[0].data || frames <= 0) return;
  const MBuf& buf = list[0];
  const std::uint32_t n = buf.channels <= 1 ? 1 : buf.channels;
  const std::uint32_t samples = isFloat_ ? buf.bytes / 4 : buf.bytes / 2;
  if (n > samples) return;
  const std::uint32_t cnt = std::max<std::uint32_t>(samples / n, 1);
  const float a = lowPass(sampleRate_);
  double sum = 0;
  for (std::uint32_t f = 0; f < cnt; ++f) {
    const std::size_t at = std::size_t(f) * n;
    const float x = isFloat_ ? static_cast<const float*>(buf.data)[at]
                             : float(static_cast<const std::int16_t*>(buf.data)[at]) / 32768.0f;
    lp_ += a * (x - lp_);
    sum += double(lp_) * lp_;
  }
  const float rms = float(std::sqrt(sum / cnt));
  // A louder buffer raises the peak at once, and each call lets it sink by 0.07 %, so the level
  // adapts to quieter music. The floor of 0.01 keeps the division defined in silence.
  peak_ = std::max(std::max(peak_ * 0.9993f, rms), 0.01f);
  float v = std::min(rms / peak_, 1.0f);
  // Squaring sets beats off from the rest: half the peak gives 0.25.
  v *= v;
  const float cur = level_.load(std::memory_order_relaxed);
  // Rises at once and falls slowly: from 1, with v at 0, two calls give 0.88 and then 0.77.
  level_.store(v > cur ? v : cur * 0.88f + v * 0.12f, std::memory_order_relaxed);
  lastFeed_.store(now, std::memory_order_relaxed);
}

}  // namespace music

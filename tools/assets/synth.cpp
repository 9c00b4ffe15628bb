/*
 * Turns a text file of recipes into mono float samples, and can write such samples as 16-bit WAV.
 * synthesiseAll reads the file as blocks closed by `end`: a sound block collects voices that
 * renderVoice and renderNote mix into one buffer, while a music block collects instruments and
 * token patterns that renderMusic plays into a loop. Both paths meet in renderNote, where
 * oscillators, filters, drive and envelope run sample by sample, and both finish in level, which
 * sets the loudness. One random generator, seeded from the block's name, is passed through a whole
 * block, so the order in which its notes are rendered affects noise and jitter.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <stdexcept>

#include "art_random.h"
#include "textdata.h"

namespace pairfall::assets {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kSr = static_cast<float>(kSampleRate);

// Loudness the effects are brought to before each recipe's own offset, and the
// music's overall level, in dBFS; the ceiling keeps every sample off full scale.
constexpr float kEffectLoudnessDb = -15.0f;
constexpr float kMusicLoudnessDb = -27.0f;
constexpr float kPeakCeiling = 0.89f;  // about -1 dBFS

// Amplitude decibels: -20 dB gives 0.1, and +6 dB gives about 2.
float dbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

enum class Wave { Sine, Triangle, Square, Saw, Noise };
enum class Filter { None, Low, High, Band };

// Everything one line of a recipe can say about a sound source.
struct Voice {
  Wave wave = Wave::Sine;
  // Frequencies are in Hz. A pitchTo of 0 means no glide, and a sweep of 0 spreads the glide over
  // the whole note.
  float pitch = 440, pitchTo = 0, sweep = 0;
  bool expSweep = true;
  // Times are in seconds. Music ignores start and len, as well as the repeat settings and the
  // notes list, because its patterns supply the timing and pitches.
  float start = 0, len = 0.2f;
  // The release lies inside the note's length, not after it. Sustain is a level, while the other
  // three are times.
  float attack = 0.004f, decay = 0, sustain = 1, release = 0.05f;
  float amp = 1;
  float vibRate = 0, vibCents = 0;
  // Frequency modulation acts on the sine wave alone. The ratio multiplies the note's frequency,
  // the index is the phase swing in radians, and fmDecay is the time constant of its fading, 0
  // meaning constant.
  float fmRatio = 0, fmIndex = 0, fmDecay = 0;
  Filter filter = Filter::None;
  // A cutoffTo of 0 keeps the cutoff fixed.
  float cutoff = 0, cutoffTo = 0, q = 0.707f;
  float highpass = 0;
  int repeat = 1;
  // Applied per repeat: seconds between hits, semitones added, gain factor. Jitter is a random
  // offset of up to that many cents either way.
  float every = 0.1f, transpose = 0, fade = 1, jitter = 0;
  std::vector<float> notes;
  int unison = 1;
  float detune = 0;
  float duty = 0.5f;
  float drive = 0;
  float echo = 0;  // music: share sent to the echo bus
};

// Accepts a note name with an octave or a plain number in Hz; `where` goes into the error text of
// the number parsers.
float noteFrequency(const std::string& word, const std::string& where) {
  static const int semis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (!word.empty() && word[0] >= 'A' && word[0] <= 'G') {
    int semi = semis[word[0] - 'A'];
    size_t i = 1;
    if (i < word.size() && word[i] == '#') semi += 1, ++i;
    else if (i < word.size() && word[i] == 'b') semi -= 1, ++i;
    const int octave = toInt(word.substr(i), where);
    // MIDI numbering: A4 is 12 * 5 + 9 = 69, which gives 440 Hz. Cb4 becomes 59, the same as B3,
    // so accidentals may cross the octave without special handling.
    const int midi = 12 * (octave + 1) + semi;
    return 440.0f * std::pow(2.0f, static_cast<float>(midi - 69) / 12.0f);
  }
  return toFloat(word, where);
}

// Looks at the first character alone, which is enough to end a notes list, since the keys of a
// voice line start in lower case. Malformed notes are caught later by noteFrequency.
bool looksLikeNote(const std::string& w) {
  return !w.empty() && ((w[0] >= 'A' && w[0] <= 'G') || (w[0] >= '0' && w[0] <= '9'));
}

// `first` is the index of the word tone or noise: 0 on a sound's voice line, 2 after `instrument
// NAME`.
Voice parseVoice(const std::vector<std::string>& w, size_t first, const std::string& where) {
  Voice v;
  if (first >= w.size()) throw std::runtime_error(where + ": expected tone or noise");
  if (w[first] == "noise") v.wave = Wave::Noise;
  else if (w[first] != "tone") throw std::runtime_error(where + ": expected tone or noise, got " + w[first]);

  // The loop has no step of its own: the key and each value() or num() call advance i, so a key
  // consumes exactly as many words as it needs.
  for (size_t i = first + 1; i < w.size();) {
    const std::string& key = w[i++];
    auto value = [&]() -> const std::string& {
      if (i >= w.size()) throw std::runtime_error(where + ": " + key + " needs a value");
      return w[i++];
    };
    auto num = [&] { return toFloat(value(), where); };
    if (key == "wave") {
      const std::string& s = value();
      if (s == "sine") v.wave = Wave::Sine;
      else if (s == "triangle") v.wave = Wave::Triangle;
      else if (s == "square") v.wave = Wave::Square;
      else if (s == "saw") v.wave = Wave::Saw;
      else throw std::runtime_error(where + ": unknown wave " + s);
    } else if (key == "pitch") v.pitch = noteFrequency(value(), where);
    else if (key == "to") v.pitchTo = noteFrequency(value(), where);
    else if (key == "sweep") v.sweep = num();
    else if (key == "curve") v.expSweep = value() != "lin";
    else if (key == "start") v.start = num();
    else if (key == "len") v.len = num();
    else if (key == "attack") v.attack = num();
    else if (key == "decay") v.decay = num();
    else if (key == "sustain") v.sustain = num();
    else if (key == "release") v.release = num();
    else if (key == "amp") v.amp = num();
    else if (key == "vibrato") v.vibRate = num(), v.vibCents = num();
    else if (key == "fm") v.fmRatio = num(), v.fmIndex = num();
    else if (key == "fmdecay") v.fmDecay = num();
    else if (key == "lowpass") v.filter = Filter::Low, v.cutoff = num();
    else if (key == "bandpass") v.filter = Filter::Band, v.cutoff = num();
    else if (key == "cutoff_to") v.cutoffTo = num();
    else if (key == "q") v.q = num();
    else if (key == "highpass") v.highpass = num();
    else if (key == "repeat") v.repeat = toInt(value(), where);
    else if (key == "every") v.every = num();
    else if (key == "transpose") v.transpose = num();
    else if (key == "fade") v.fade = num();
    else if (key == "jitter") v.jitter = num();
    else if (key == "unison") v.unison = toInt(value(), where), v.detune = num();
    else if (key == "duty") v.duty = num();
    else if (key == "drive") v.drive = num();
    else if (key == "echo") v.echo = num();
    else if (key == "notes") {
      while (i < w.size() && looksLikeNote(w[i])) v.notes.push_back(noteFrequency(w[i++], where));
      if (v.notes.empty()) throw std::runtime_error(where + ": notes needs at least one note");
    } else throw std::runtime_error(where + ": unknown key " + key);
  }
  if (v.len <= 0) throw std::runtime_error(where + ": len must be positive");
  // renderNote divides by the unison count and sizes its phase list from it, so zero must not get
  // through.
  if (v.repeat < 1 || v.unison < 1) throw std::runtime_error(where + ": repeat and unison start at 1");
  return v;
}

// RBJ cookbook biquad, transposed direct form II.
struct Biquad {
  // The starting coefficients pass the input through unchanged; z1 and z2 carry the filter's
  // memory between samples.
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

  // Replaces the coefficients but keeps z1 and z2, so a cutoff can move in the middle of a note
  // without restarting the filter.
  void set(Filter kind, float freq, float q) {
    // Stays below half the sample rate, the highest frequency samples can represent, where this
    // filter design breaks down.
    freq = std::clamp(freq, 10.0f, kSr * 0.45f);
    const float w0 = 2 * kPi * freq / kSr, cw = std::cos(w0), alpha = std::sin(w0) / (2 * q);
    float nb0 = 1, nb1 = 0, nb2 = 0;
    switch (kind) {
      case Filter::Low: nb0 = (1 - cw) / 2, nb1 = 1 - cw, nb2 = (1 - cw) / 2; break;
      case Filter::High: nb0 = (1 + cw) / 2, nb1 = -(1 + cw), nb2 = (1 + cw) / 2; break;
      case Filter::Band: nb0 = alpha, nb1 = 0, nb2 = -alpha; break;
      case Filter::None: return;
    }
    const float a0 = 1 + alpha;
    // Dividing by a0 lets run() leave that coefficient out. The low-pass then has gain 1 at zero
    // frequency, and the band-pass has gain 1 at its centre.
    b0 = nb0 / a0, b1 = nb1 / a0, b2 = nb2 / a0, a1 = -2 * cw / a0, a2 = (1 - alpha) / a0;
  }
  float run(float x) {
    const float y = b0 * x + z1;
    // z1 needs the old z2, so these two updates must stay in this order.
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// Correction that rounds off a waveform's jump to reduce aliasing. t is the phase in 0..1 and dt
// the phase step per sample; outside one step of the wrap it is 0. For a saw, the values 1 just
// before the wrap and -1 just after it are both pulled to 0.
float polyBlep(float t, float dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

float envelope(const Voice& v, float t, float len) {
  if (t < 0 || t >= len) return 0;
  // Level without the release: a quarter sine up to 1, a squared fall to sustain, then constant.
  auto held = [&](float at) {
    if (v.attack > 0 && at < v.attack) return std::sin(0.5f * kPi * at / v.attack);
    at -= v.attack;
    if (v.decay > 0 && at < v.decay) {
      const float k = 1 - at / v.decay;
      return v.sustain + (1 - v.sustain) * k * k;
    }
    return v.sustain;
  };
  const float releaseAt = std::max(0.0f, len - v.release);
  if (t < releaseAt) return held(t);
  const float k = 1 - (t - releaseAt) / std::max(1e-4f, v.release);
  // The release fades from the level reached when it began, even in the middle of the attack. With
  // len 0.2 and release 0.05 it starts at 0.15; at 0.175 k is 0.5 and the factor 0.25.
  return held(releaseAt) * k * k;
}

// Renders one note of a voice into `out` (mixing), starting at `start` seconds.
void renderNote(const Voice& v, float freq, float start, float len, float gain, std::vector<float>& out, Random& rng) {
  const int first = static_cast<int>(std::lround(start * kSr));
  const int count = static_cast<int>(std::ceil(len * kSr));
  // The buffer grows to fit the furthest note end and never shrinks, so notes may overlap and
  // arrive in any order of time.
  if (first + count > static_cast<int>(out.size())) out.resize(static_cast<size_t>(first + count), 0.0f);

  // Keeps the glide's interval for other pitches: with pitch 440 and pitchTo 880, a note at 220
  // glides to 440.
  const float target = v.pitchTo > 0 ? v.pitchTo * (freq / v.pitch) : freq;
  const float sweepTime = v.sweep > 0 ? v.sweep : len;
  std::vector<double> phases(static_cast<size_t>(v.unison));
  std::vector<float> ratios(static_cast<size_t>(v.unison), 1.0f);
  for (int u = 0; u < v.unison; ++u) {
    // Spread start phases so unison voices do not begin as one loud spike.
    phases[static_cast<size_t>(u)] = static_cast<double>(u) / v.unison * 0.37;
    // Spreads the copies evenly from -1 to 1. Three copies with a detune of 10 sit at -10, 0 and
    // +10 cents.
    const float spread = v.unison > 1 ? (static_cast<float>(u) / (v.unison - 1) * 2 - 1) : 0.0f;
    ratios[static_cast<size_t>(u)] = std::pow(2.0f, spread * v.detune / 1200.0f);
  }
  double fmPhase = 0;
  Biquad filter, high;
  const bool sweepFilter = v.filter != Filter::None && v.cutoffTo > 0;
  if (v.filter != Filter::None) filter.set(v.filter, v.cutoff, v.q);
  if (v.highpass > 0) high.set(Filter::High, v.highpass, 0.707f);
  // Dividing by tanh(drive) brings a full-scale input back to 1, so drive changes the shape more
  // than the peak.
  const float driveNorm = v.drive > 0 ? std::tanh(v.drive) : 1.0f;

  for (int n = 0; n < count; ++n) {
    const float t = static_cast<float>(n) / kSr;
    const float e = envelope(v, t, len);
    const float k = std::min(1.0f, t / sweepTime);
    float f = freq;
    // The exponential curve covers equal intervals in equal times: halfway from 440 to 880 it is
    // at 622 Hz, the linear one at 660. After sweepTime k stays at 1 and the pitch holds.
    if (target != freq) f = v.expSweep ? freq * std::pow(target / freq, k) : freq + (target - freq) * k;
    if (v.vibCents > 0) {
      // Vibrato eases in so short notes stay steady.
      const float depth = v.vibCents * std::min(1.0f, t / 0.15f);
      f *= std::pow(2.0f, depth / 1200.0f * std::sin(2 * kPi * v.vibRate * t));
    }
    // New coefficients cost trigonometry, so a moving cutoff is updated once in 32 samples rather
    // than at each one.
    if (sweepFilter && n % 32 == 0) {
      filter.set(v.filter, v.cutoff * std::pow(v.cutoffTo / v.cutoff, std::min(1.0f, t / len)), v.q);
    }

    float s = 0;
    if (v.wave == Wave::Noise) {
      s = rng.unit() * 2 - 1;
    } else {
      for (int u = 0; u < v.unison; ++u) {
        const float fu = f * ratios[static_cast<size_t>(u)];
        const float dt = fu / kSr;
        double& ph = phases[static_cast<size_t>(u)];
        const float p = static_cast<float>(ph);
        switch (v.wave) {
          case Wave::Sine: {
            float mod = 0;
            if (v.fmIndex > 0) {
              const float index = v.fmDecay > 0 ? v.fmIndex * std::exp(-t / v.fmDecay) : v.fmIndex;
              mod = index * std::sin(2 * kPi * static_cast<float>(fmPhase));
            }
            s += std::sin(2 * kPi * p + mod);
            break;
          }
          // Runs from -1 at phase 0 to 1 at phase 0.5 and back. It has no jumps, so it needs no
          // polyBlep.
          case Wave::Triangle: s += 1 - 4 * std::fabs(p - 0.5f); break;
          case Wave::Saw: s += 2 * p - 1 - polyBlep(p, dt); break;
          case Wave::Square: {
            float q = p < v.duty ? 1.0f : -1.0f;
            q += polyBlep(p, dt);
            // The falling edge is at p = duty, so the phase is shifted to put that edge at 0. The
            // added 1 keeps fmod's argument from going negative.
            q -= polyBlep(std::fmod(p + 1 - v.duty, 1.0f), dt);
            s += q;
            break;
          }
          case Wave::Noise: break;
        }
        ph += dt;
        // Phases must stay in 0..1, as the wave formulas and polyBlep assume; keeping them small
        // also preserves precision in long notes.
        ph -= std::floor(ph);
      }
      s /= static_cast<float>(v.unison);
      // The modulator advances once per sample from the undetuned frequency, so the unison copies
      // share one modulator.
      fmPhase += f * v.fmRatio / kSr;
      fmPhase -= std::floor(fmPhase);
    }
    if (v.filter != Filter::None) s = filter.run(s);
    if (v.highpass > 0) s = high.run(s);
    if (v.drive > 0) s = std::tanh(v.drive * s) / driveNorm;
    // The envelope comes after the drive, so the amount of distortion does not change as the note
    // fades.
    out[static_cast<size_t>(first + n)] += s * e * v.amp * gain;
  }
}

// A recipe line may stand for several notes: a list of pitches or a repeated hit.
void renderVoice(const Voice& v, std::vector<float>& out, Random& rng) {
  // A notes list takes precedence: repeat, transpose and jitter are not used with it, but every
  // and fade are.
  if (!v.notes.empty()) {
    for (size_t i = 0; i < v.notes.size(); ++i) {
      renderNote(v, v.notes[i], v.start + static_cast<float>(i) * v.every, v.len,
                 std::pow(v.fade, static_cast<float>(i)), out, rng);
    }
    return;
  }
  for (int r = 0; r < v.repeat; ++r) {
    // Transposition adds up from hit to hit: with 2, the hits are 0, 2 and 4 semitones up. With a
    // fade of 0.5 their gains are 1, 0.5 and 0.25.
    float semis = v.transpose * static_cast<float>(r);
    if (v.jitter > 0) semis += (rng.unit() * 2 - 1) * v.jitter / 100.0f;
    renderNote(v, v.pitch * std::pow(2.0f, semis / 12.0f), v.start + static_cast<float>(r) * v.every, v.len,
               std::pow(v.fade, static_cast<float>(r)), out, rng);
  }
}

float peak(const std::vector<float>& s) {
  float p = 0;
  for (float x : s) p = std::max(p, std::fabs(x));
  return p;
}

// Music is measured over its whole length, effects by their loudest short window. A silent buffer
// stays silent: its peak of 0 skips the ceiling branch, so nothing is divided by zero.
void level(std::vector<float>& s, float targetDb, bool wholeRms) {
  const float now = wholeRms ? rmsDb(s) : windowLoudnessDb(s);
  float gain = dbToGain(targetDb - now);
  const float p = peak(s);
  // The ceiling wins over the target loudness. With a peak of 0.6 and a wanted gain of 2, the
  // result would reach 1.2, so the gain drops to 0.89 / 0.6, about 1.48.
  if (p * gain > kPeakCeiling) gain = kPeakCeiling / p;
  for (float& x : s) x *= gain;
}

// ---------------------------------------------------------------- music

struct Event {
  // Both are in beats, with `beat` counted from the start of the pattern.
  double beat = 0, beats = 0;
  std::vector<float> pitches;  // empty: the instrument's own pitch
  float velocity = 1;
};

// Writes out repeats, so "C4*3" becomes three C4 tokens. The count matters later, because each
// token stands for one step of the pattern.
std::vector<std::string> expandTokens(const std::vector<std::string>& words, size_t first, const std::string& where) {
  std::vector<std::string> tokens;
  for (size_t i = first; i < words.size(); ++i) {
    const std::string& w = words[i];
    const size_t star = w.find('*');
    if (star == std::string::npos) {
      tokens.push_back(w);
      continue;
    }
    const int times = toInt(w.substr(star + 1), where);
    for (int k = 0; k < times; ++k) tokens.push_back(w.substr(0, star));
  }
  return tokens;
}

// Each token takes one step: "-" lengthens the previous event, "." rests, "x" plays the
// instrument's own pitch, and anything else is a note or a chord. With a step of 0.5, "C4 - . x"
// gives C4 at beat 0 lasting 1 beat and a hit at beat 1.5.
std::vector<Event> parsePattern(const std::vector<std::string>& tokens, double step, const std::string& where) {
  std::vector<Event> events;
  double beat = 0;
  for (const std::string& raw : tokens) {
    std::string t = raw;
    float velocity = 1;
    // A trailing "!" accents and "?" softens; the mark is removed before the token is interpreted.
    if (t.size() > 1 && t.back() == '!') velocity = 1.3f, t.pop_back();
    else if (t.size() > 1 && t.back() == '?') velocity = 0.55f, t.pop_back();
    if (t == "-") {
      if (!events.empty()) events.back().beats += step;
    } else if (t == ".") {
    } else if (t == "x") {
      events.push_back({beat, step, {}, velocity});
    } else {
      Event e{beat, step, {}, velocity};
      size_t from = 0;
      // Splits a chord such as "C4+E4+G4" at the plus signs into one event with three pitches.
      while (from <= t.size()) {
        const size_t plus = t.find('+', from);
        const std::string note = t.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        e.pitches.push_back(noteFrequency(note, where));
        if (plus == std::string::npos) break;
        from = plus + 1;
      }
      events.push_back(e);
    }
    beat += step;
  }
  return events;
}

// One `seq` line, with its repeats already written out.
struct Track {
  std::string instrument;
  double step = 0;
  std::vector<std::string> tokens;
};

struct Music {
  std::string name;
  // A bar is four beats. levelDb is an offset added to the common music level.
  float bpm = 100, bars = 8, levelDb = 0;
  float echoBeats = 0.75f, echoFeedback = 0.3f;
  std::map<std::string, Voice> instruments;
  std::vector<Track> tracks;
};

// Feedback delay run around the loop until its tail has wrapped onto the start.
std::vector<float> circularEcho(const std::vector<float>& send, int delay, float feedback) {
  const size_t n = send.size();
  std::vector<float> wet(n, 0.0f);
  float damp = 0;
  // Each pass reads the end of the previous one through the wrapped index, so the tail feeds back
  // into the start. Eight rounds let it settle while the feedback is well below 1.
  for (int pass = 0; pass < 8; ++pass) {
    for (size_t i = 0; i < n; ++i) {
      // Adding n before subtracting keeps the unsigned index from wrapping below zero, and the
      // inner modulo handles a delay longer than the loop.
      const float back = wet[(i + n - static_cast<size_t>(delay) % n) % n];
      damp += 0.35f * (back - damp);  // darker repeats sound further away
      wet[i] = send[i] + feedback * damp;
    }
  }
  // Leaves just the repeats, because the caller adds them to a dry signal that already holds the
  // direct sound.
  for (size_t i = 0; i < n; ++i) wet[i] -= send[i];
  return wet;
}

Sound renderMusic(const Music& m) {
  const double secondsPerBeat = 60.0 / m.bpm;
  const double totalBeats = m.bars * 4.0;
  // At 100 bpm, 8 bars are 32 beats of 0.6 s, or 19.2 s. This rounded sample count is the exact
  // length of the finished loop.
  const size_t loop = static_cast<size_t>(std::llround(totalBeats * secondsPerBeat * kSr));
  std::vector<float> dry(loop, 0.0f), send(loop, 0.0f);
  Random rng(hashName(m.name));

  // Several seq lines of one instrument play one after another, not together, with the step of the
  // first. The map also fixes the rendering order by instrument name.
  std::map<std::string, Track> merged;
  for (const Track& t : m.tracks) {
    Track& into = merged[t.instrument];
    if (into.tokens.empty()) into = t;
    else into.tokens.insert(into.tokens.end(), t.tokens.begin(), t.tokens.end());
  }
  for (const auto& [name, track] : merged) {
    const Voice& v = m.instruments.at(name);
    const std::vector<Event> pattern = parsePattern(track.tokens, track.step, m.name + " seq " + name);
    const double patternBeats = static_cast<double>(track.tokens.size()) * track.step;
    const double laps = totalBeats / patternBeats;
    // A pattern that does not tile the piece is a typo, and it would break the loop.
    if (std::fabs(laps - std::round(laps)) > 1e-6)
      throw std::runtime_error(m.name + ": pattern of " + name + " lasts " + std::to_string(patternBeats) +
                               " beats, which does not divide " + std::to_string(totalBeats));
    std::vector<float> voiceOut;
    for (double offset = 0; offset < totalBeats; offset += patternBeats) {
      for (const Event& e : pattern) {
        const double beat = offset + e.beat;
        if (beat >= totalBeats) break;
        const float start = static_cast<float>(beat * secondsPerBeat);
        // The release is added to the written length, so the note fades after its last step
        // instead of during it.
        const float len = static_cast<float>(e.beats * secondsPerBeat) + v.release;
        const std::vector<float> pitches = e.pitches.empty() ? std::vector<float>{v.pitch} : e.pitches;
        // Dividing by the square root of the note count keeps chords near the loudness of single
        // notes: four notes play at half gain each.
        const float gain = e.velocity / std::sqrt(static_cast<float>(pitches.size()));
        for (float f : pitches) renderNote(v, f, start, len, gain, voiceOut, rng);
      }
    }
    // Notes ringing past the end continue at the start: the loop has no seam.
    for (size_t i = 0; i < voiceOut.size(); ++i) {
      // The modulo folds whatever lies beyond the loop back onto its beginning.
      dry[i % loop] += voiceOut[i];
      send[i % loop] += voiceOut[i] * v.echo;
    }
  }
  const int delay = static_cast<int>(std::lround(m.echoBeats * secondsPerBeat * kSr));
  const std::vector<float> wet = circularEcho(send, delay, m.echoFeedback);
  for (size_t i = 0; i < loop; ++i) dry[i] += wet[i];
  Sound s{m.name, std::move(dry), true};
  // Levelling comes last, so the echo counts toward the measured loudness.
  level(s.samples, kMusicLoudnessDb + m.levelDb, true);
  return s;
}

// ---------------------------------------------------------------- recipes

float namedFloat(const std::vector<std::string>& w, const std::string& key, float fallback, const std::string& where) {
  // Tests each word that has one after it. A key at the very end of the line has no value and
  // yields the fallback.
  for (size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i] == key) return toFloat(w[i + 1], where);
  return fallback;
}

}  // namespace

float rmsDb(const std::vector<float>& s) {
  double sum = 0;
  for (float x : s) sum += static_cast<double>(x) * x;
  const double rms = std::sqrt(sum / std::max<size_t>(1, s.size()));
  // The floor of 1e-9 turns silence, or an empty buffer, into -180 dB instead of the logarithm of
  // zero.
  return 20.0f * static_cast<float>(std::log10(std::max(rms, 1e-9)));
}

// Loudness of the loudest stretch of a twentieth of a second, so silence around a short effect
// does not make it count as quieter. Buffers no longer than that are measured whole.
float windowLoudnessDb(const std::vector<float>& s) {
  const size_t window = kSampleRate / 20;
  if (s.size() <= window) return rmsDb(s);
  double sum = 0, best = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    sum += static_cast<double>(s[i]) * s[i];
    // Running sum: add the newest square and drop the one that left the window, so the cost does
    // not depend on the window's size.
    if (i >= window) sum -= static_cast<double>(s[i - window]) * s[i - window];
    if (i + 1 >= window) best = std::max(best, sum);
  }
  const double rms = std::sqrt(std::max(best, 0.0) / window);
  return 20.0f * static_cast<float>(std::log10(std::max(rms, 1e-9)));
}

// Returns the sounds in file order. Any malformed line throws with its file and line number, and
// nothing is returned in that case.
std::vector<Sound> synthesiseAll(const std::string& recipesPath) {
  std::vector<Sound> sounds;
  enum class Block { None, Sound, Music } block = Block::None;
  std::vector<Voice> voices;
  std::string name;
  float levelDb = 0, length = 0;
  Music music;

  for (const DataLine& line : readDataFile(recipesPath)) {
    const std::string where = recipesPath + ":" + std::to_string(line.number);
    const auto& w = line.words;
    if (block == Block::None) {
      if (w.size() < 2 || (w[0] != "sound" && w[0] != "music"))
        throw std::runtime_error(where + ": expected 'sound NAME' or 'music NAME'");
      name = w[1];
      levelDb = namedFloat(w, "level", 0, where);
      length = namedFloat(w, "length", 0, where);
      if (w[0] == "sound") {
        block = Block::Sound;
        voices.clear();
      } else {
        block = Block::Music;
        // Starts afresh, so no instruments or tracks carry over from the previous piece.
        music = Music{};
        music.name = name;
        music.levelDb = levelDb;
        music.bpm = namedFloat(w, "bpm", 100, where);
        music.bars = namedFloat(w, "bars", 8, where);
        music.echoBeats = namedFloat(w, "echo", 0.75f, where);
        music.echoFeedback = namedFloat(w, "feedback", 0.3f, where);
      }
      continue;
    }
    if (w[0] == "end") {
      if (block == Block::Sound) {
        Sound s{name, {}, false};
        // Seeding from the name keeps a sound's noise the same when other recipes are added or
        // moved.
        Random rng(hashName(name));
        for (const Voice& v : voices) renderVoice(v, s.samples, rng);
        if (s.samples.empty()) throw std::runtime_error(where + ": sound " + name + " is silent");
        // A few milliseconds of fade so filters ringing at the end never click.
        const size_t fade = std::min<size_t>(s.samples.size(), kSampleRate / 250);
        for (size_t i = 0; i < fade; ++i)
          s.samples[s.samples.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
        // Padding follows the fade, which must act on the real end of the sound. A length shorter
        // than the sound does not cut it.
        const auto padded = static_cast<size_t>(std::lround(length * kSr));
        if (padded > s.samples.size()) s.samples.resize(padded, 0.0f);
        level(s.samples, kEffectLoudnessDb + levelDb, false);
        sounds.push_back(std::move(s));
      } else {
        // Checked at `end`, so a seq line may come before its instrument, and renderMusic can look
        // up instruments without a test of its own.
        for (const Track& t : music.tracks)
          if (!music.instruments.count(t.instrument))
            throw std::runtime_error(where + ": seq uses unknown instrument " + t.instrument);
        sounds.push_back(renderMusic(music));
      }
      block = Block::None;
      continue;
    }
    if (block == Block::Sound) {
      voices.push_back(parseVoice(w, 0, where));
    } else if (w[0] == "instrument") {
      if (w.size() < 3) throw std::runtime_error(where + ": expected 'instrument NAME tone|noise ...'");
      music.instruments[w[1]] = parseVoice(w, 2, where);
    } else if (w[0] == "seq") {
      if (w.size() < 4) throw std::runtime_error(where + ": expected 'seq INSTRUMENT STEP TOKENS...'");
      music.tracks.push_back({w[1], toFloat(w[2], where), expandTokens(w, 3, where)});
    } else {
      throw std::runtime_error(where + ": unknown keyword " + w[0]);
    }
  }
  // The file ended inside a block; `name` still holds the one left open.
  if (block != Block::None) throw std::runtime_error(recipesPath + ": missing 'end' after " + name);
  return sounds;
}

bool writeWav(const std::string& path, const std::vector<float>& samples) {
  std::ofstream out(path, std::ios::binary);
  // Writes the low byte first by shifting, as WAV requires, whatever the byte order of the
  // machine.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&](std::uint16_t v) {
    out.put(static_cast<char>(v & 0xFF));
    out.put(static_cast<char>(v >> 8));
  };
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // The size of what follows this field: 4 for "WAVE", 24 for the fmt chunk and 8 for the data
  // header, plus the samples.
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kSampleRate);
  // Bytes per second, then bytes per sample frame and bits per sample: mono at 16 bits is 2 bytes
  // a frame.
  u32(kSampleRate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  for (float x : samples) {
    // Clamping comes first, as a value beyond full scale would wrap in 16 bits. Both ends are
    // symmetric, 1 giving 32767 and -1 giving -32767.
    const long v = std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
  }
  // A failed open or write leaves the stream in a failed state, so this one test at the end
  // reports it.
  return static_cast<bool>(out);
}

}  // namespace pairfall::assets

/*
 * Turns a JSON recipe into finished audio samples, converts samples to and from 16-bit WAV bytes,
 * and measures clips. Render sizes one buffer, a Renderer adds every layer and music note into it,
 * and then delay, reverb and highpass run over that buffer in place. After that a loop's tail is
 * folded onto its start, or a one-shot gets edge fades, and peak scaling comes last. Random values
 * come from one generator inside the Renderer, so the order in which layers and notes are rendered
 * is part of the result: adding a layer early in a recipe changes the random values of later ones.
 */
#include "tools/sounds/Synth.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <map>

namespace skarvel::sounds {

using Json = nlohmann::json;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Amplitude scale, so 20 dB is a factor of 10 and -6 dB is about 0.501.
double DbToGain(double db) { return std::pow(10.0, db / 20.0); }

// splitmix64: small, fast and the same on every platform.
struct Random {
    uint64_t state;
    // The multiply and add wrap modulo 2^64, which is defined for unsigned integers. Seed 0 still
    // starts from the non-zero constant.
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    // Only state persists between calls. It steps by a fixed odd constant, and the shifts and
    // multiplies scramble a copy of it, so equal seeds give equal sequences.
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Dropping 11 bits leaves 53, as many as a double holds exactly, and the factor is 2^-53. The
    // largest result is therefore just below 1.
    double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double Signed() { return Unit() * 2.0 - 1.0; }                                // [-1, 1)
};

// A missing key yields the fallback, while a key that is present with an unusable type throws and
// names the key. A null counts as present, so it throws when a number is wanted. Numbers convert
// between kinds: 2.5 read as int becomes 2.
template <class T> T Get(const Json& j, const char* key, T fallback) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    try {
        return it->get<T>();
    } catch (const Json::exception&) {
        throw RecipeError(std::string("\"") + key + "\" has the wrong type");
    }
}

double Positive(const Json& j, const char* key, double fallback) {
    double v = Get<double>(j, key, fallback);
    // Written as a negated comparison so that NaN would be rejected along with zero and negative
    // values.
    if (!(v > 0)) throw RecipeError(std::string("\"") + key + "\" must be greater than 0");
    return v;
}

// Interleaved float buffer that silently drops what falls past its end.
struct Buffer {
    // frames counts per channel, so data holds channels * frames floats, left before right.
    int channels;
    long frames;
    std::vector<float> data;
    Buffer(int ch, long n) : channels(ch), frames(n), data(size_t(ch) * size_t(n), 0.0f) {}
    // Adds to what is already there, which is how layers and notes mix. Frames before the start
    // are dropped too, so callers may pass any frame number.
    void Add(long frame, double left, double right) {
        if (frame < 0 || frame >= frames) return;
        if (channels == 1) {
            // One splits a mono layer into two halves of its gain, and this sum restores the full
            // gain.
            data[size_t(frame)] += float(left + right);
        } else {
            data[size_t(frame) * 2] += float(left);
            data[size_t(frame) * 2 + 1] += float(right);
        }
    }
};

struct Biquad {
    // The defaults pass the signal through unchanged. z1 and z2 carry the filter's memory and Set
    // leaves them alone, so the cutoff can move in mid-signal without restarting the filter.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    enum Type { None, Low, High, Band };
    // Coefficients after the well-known audio-EQ cookbook formulas.
    void Set(Type type, double freq, double q, double rate) {
        // Keeps the cutoff below half the sample rate, where the formulas stop making sense. At
        // 48000 Hz the upper limit is 21600 Hz.
        freq = std::clamp(freq, 5.0, rate * 0.45);
        double w = 2 * kPi * freq / rate, c = std::cos(w), s = std::sin(w), alpha = s / (2 * q);
        double a0 = 1 + alpha;
        switch (type) {
            case Low: b0 = (1 - c) / 2; b1 = 1 - c; b2 = (1 - c) / 2; break;
            case High: b0 = (1 + c) / 2; b1 = -(1 + c); b2 = (1 + c) / 2; break;
            case Band: b0 = alpha; b1 = 0; b2 = -alpha; break;
            case None: b0 = a0; b1 = b2 = 0; break;
        }
        a1 = -2 * c;
        a2 = 1 - alpha;
        // Process has no a0 term, so every coefficient is divided by it here.
        b0 /= a0; b1 /= a0; b2 /= a0; a1 /= a0; a2 /= a0;
    }
    // The order of the three updates matters: z1 has to take in the old z2 before z2 is
    // overwritten.
    double Process(double x) {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

Biquad::Type FilterType(const std::string& name) {
    if (name == "lowpass") return Biquad::Low;
    if (name == "highpass") return Biquad::High;
    if (name == "bandpass") return Biquad::Band;
    throw RecipeError("unknown filter type \"" + name + "\" (lowpass, highpass, bandpass)");
}

struct Envelope {
    // Times are in seconds and sustain is a level from 0 to 1. These values apply when a layer has
    // no "env".
    double attack = 0.002, decay = 0, sustain = 1, release = 0.01;
    static Envelope From(const Json& layer) {
        Envelope e;
        auto it = layer.find("env");
        if (it == layer.end()) return e;
        e.attack = std::max(0.0, Get<double>(*it, "attack", e.attack));
        e.decay = std::max(0.0, Get<double>(*it, "decay", e.decay));
        // The default depends on the decay just read: with a decay the sound dies away to 0,
        // without one it stays at full level.
        e.sustain = std::clamp(Get<double>(*it, "sustain", e.decay > 0 ? 0.0 : 1.0), 0.0, 1.0);
        // The floor of half a millisecond keeps At from dividing by zero and stops a note from
        // being cut off in a single sample.
        e.release = std::max(0.0005, Get<double>(*it, "release", e.release));
        return e;
    }
    // The attack is a quarter sine from 0 to 1; an attack of 0 skips that branch, so nothing is
    // divided by it. Without a decay the level stays at 1 and sustain is not consulted. With one,
    // exp(-5) is about 0.007, so after "decay" seconds over 99% of the fall is done.
    double Held(double t) const {  // level while the note is held
        if (t < attack) return std::sin(0.5 * kPi * t / attack);
        if (decay <= 0) return 1.0;
        return sustain + (1 - sustain) * std::exp(-5.0 * (t - attack) / decay);
    }
    // The release starts from whatever level Held reached at the moment of letting go, even in
    // mid-attack, so there is no jump. It falls as a cube: halfway through the release the level
    // is 0.125 of where it began.
    double At(double t, double held) const {
        if (t < 0) return 0;
        if (t <= held) return Held(t);
        double r = (t - held) / release;
        if (r >= 1) return 0;
        double k = 1 - r;
        return Held(held) * k * k * k;
    }
};

// What a note or the clip hands to a layer.
struct Context {
    double start = 0;      // seconds into the clip
    double noteFreq = 0;   // 0 outside a note
    double noteDur = -1;   // held length of the note; < 0 outside a note
    double gain = 1;
    double pan = 0;
    double pitch = 1;      // factor from repeats
    // Render sets this for the recipe's own layers. Repeats clear it and music notes leave it
    // false, because both have their own place in time.
    bool topLevel = false; // may be a continuous loop layer
};

struct Renderer {
    // Held by reference, so the recipe has to outlive the Renderer.
    const Json& recipe;
    ClipFormat format;
    bool loop;
    // Length of the clip without the loop tail; buffer.frames includes the tail.
    long clipFrames;
    double crossfade;  // seconds
    Buffer buffer;
    // Shared by repeats, notes and layers, and consumed in rendering order.
    Random random;

    Renderer(const Json& r, const ClipFormat& s, long totalFrames)
        : recipe(r),
          format(s),
          loop(Get<bool>(r, "loop", false)),
          clipFrames(std::lround(s.length * s.rate)),
          crossfade(Get<double>(r, "crossfade", 0.05)),
          buffer(s.channels, totalFrames),
          random(Get<uint64_t>(r, "seed", 1)) {}

    // In a loop every continuous frequency becomes a whole number of cycles per loop.
    double Periodic(double f) const {
        // In a 4 s loop, 110.1 Hz gives 440.4 cycles, rounded to 440, so the result is 110 Hz. The
        // wave then arrives at the loop's end in the phase it started with. A frequency that would
        // round to zero cycles is returned as it is, so a slow modulator does not freeze.
        double cycles = std::round(f * format.length);
        return cycles >= 1 ? cycles / format.length : f;
    }

    // Expands "repeat" into separate calls of One, each with an adjusted copy of the context. A
    // layer without "repeat" goes straight through with the context unchanged.
    void Layer(const Json& layer, const Context& ctx) {
        if (!layer.is_object()) throw RecipeError("a layer must be an object");
        auto rep = layer.find("repeat");
        if (rep == layer.end()) return One(layer, ctx);
        int count = Get<int>(*rep, "count", 1);
        if (count < 1 || count > 10000) throw RecipeError("\"repeat.count\" must be 1..10000");
        double every = Get<double>(*rep, "every", 0.1), jitter = Get<double>(*rep, "jitter", 0);
        double gainStep = Get<double>(*rep, "gain_step", 1), pitchStep = Get<double>(*rep, "pitch_step", 1);
        double pitchJitter = Get<double>(*rep, "pitch_jitter", 0), gainJitter = Get<double>(*rep, "gain_jitter", 0);
        double panJitter = Get<double>(*rep, "pan_jitter", 0);
        Context c = ctx;
        // Each copy is an event with its own start time. Left true, a copy in a loop could count
        // as continuous and fill the whole clip.
        c.topLevel = false;
        for (int k = 0; k < count; ++k) {
            // Jitter only delays a copy. This line and the next three draw one random value each
            // even when their jitter is 0, so turning a jitter on does not shift the draws that
            // follow.
            c.start = ctx.start + k * every + jitter * random.Unit();
            // The step compounds: with "pitch_step" 1.5, copy 2 plays at 2.25 times the pitch. A
            // "pitch_jitter" of 2 spreads the factor between about 0.89 and 1.12.
            c.pitch = ctx.pitch * std::pow(pitchStep, k) * std::pow(2.0, pitchJitter * random.Signed() / 12);
            c.gain = ctx.gain * std::pow(gainStep, k) * (1 - gainJitter * random.Unit());
            c.pan = ctx.pan + panJitter * random.Signed();
            One(layer, c);
        }
    }

    // Settles every parameter first, and all recipe errors are thrown there, before this layer has
    // written a sample. The loop then makes one sample at a time in a fixed chain: pitch,
    // oscillators, filter, tremolo, envelope, pan.
    void One(const Json& layer, const Context& ctx) {
        const double rate = format.rate;
        const std::string wave = Get<std::string>(layer, "wave", "sine");
        enum { Sine, Saw, Triangle, Noise } kind;
        if (wave == "sine") kind = Sine;
        else if (wave == "saw") kind = Saw;
        else if (wave == "triangle") kind = Triangle;
        else if (wave == "noise") kind = Noise;
        else throw RecipeError("unknown wave \"" + wave + "\" (sine, saw, triangle, noise)");

        double f0 = 0, f1 = 0;
        // A fixed "freq" wins over the note's pitch, so a click or thump inside a voice can stay
        // put while other layers follow the melody. Noise may have neither, and its frequencies
        // stay 0.
        if (layer.contains("freq")) {
            f0 = Positive(layer, "freq", 1);
            f1 = Get<double>(layer, "freq_end", f0);
        } else if (ctx.noteFreq > 0) {
            double ratio = Get<double>(layer, "ratio", 1);
            f0 = ctx.noteFreq * ratio;
            f1 = ctx.noteFreq * Get<double>(layer, "ratio_end", ratio);
        } else if (kind != Noise) {
            throw RecipeError("a " + wave + " layer needs \"freq\"");
        }
        // Applied after the choice above, so repeats shift fixed frequencies as well as note
        // pitches.
        f0 *= ctx.pitch;
        f1 *= ctx.pitch;

        const double start = ctx.start + Get<double>(layer, "start", 0.0);
        // A continuous layer spans the whole loop and crossfades with itself at the seam. Giving
        // either "dur" or "start" turns it into an ordinary event with an envelope.
        const bool continuous = loop && ctx.topLevel && !layer.contains("dur") && !layer.contains("start");
        // The layer's own "dur" comes first, then the note's length, then the rest of the clip:
        // starting at 4 s in a 10 s clip holds for 6 s. The release comes on top of this.
        double held;
        if (layer.contains("dur")) held = Positive(layer, "dur", 1);
        else if (ctx.noteDur >= 0) held = ctx.noteDur;
        else held = std::max(0.0, format.length - start);
        const Envelope env = Envelope::From(layer);
        double sweep = Get<double>(layer, "sweep", std::max(held, 1e-3));
        if (continuous) {
            // A sweep would leave the end of the loop at a different pitch from its start, and the
            // crossfade would blend two different tones.
            if (f1 != f0) throw RecipeError("a layer that runs through a loop cannot sweep its pitch");
            f0 = f1 = Periodic(f0);
        }

        double gain = ctx.gain * Get<double>(layer, "gain", 1.0) * DbToGain(Get<double>(layer, "gain_db", 0.0));
        double pan = std::clamp(ctx.pan + Get<double>(layer, "pan", 0.0), -1.0, 1.0);
        // Mono ignores pan. Stereo uses a constant-power law: the centre gives each side about
        // 0.707, hard left gives 1 and 0, so loudness stays even across the field.
        double left = format.channels == 1 ? 0.5 * gain : gain * std::cos((pan + 1) * kPi / 4);
        double right = format.channels == 1 ? 0.5 * gain : gain * std::sin((pan + 1) * kPi / 4);

        // Modulators.
        double fmRatio = 0, fmIndex0 = 0, fmIndex1 = 0;
        if (auto fm = layer.find("fm"); fm != layer.end()) {
            fmRatio = Positive(*fm, "ratio", 1);
            fmIndex0 = Get<double>(*fm, "index", 1);
            fmIndex1 = Get<double>(*fm, "index_end", fmIndex0);
        }
        double amRate = 0, amDepth = 0, vibRate = 0, vibCents = 0;
        if (auto am = layer.find("am"); am != layer.end()) {
            amRate = Positive(*am, "rate", 1);
            amDepth = std::clamp(Get<double>(*am, "depth", 0.5), 0.0, 1.0);
            // Snapped like the pitch, so the tremolo is at the same point on both sides of the
            // seam.
            if (continuous) amRate = Periodic(amRate);
        }
        if (auto vib = layer.find("vibrato"); vib != layer.end()) {
            vibRate = Positive(*vib, "rate", 5);
            vibCents = Get<double>(*vib, "cents", 10);
            if (continuous) vibRate = Periodic(vibRate);
        }

        Biquad::Type ftype = Biquad::None;
        double fc0 = 0, fc1 = 0, q = 0.707, fsweep = sweep;
        bool tracked = false;
        if (auto f = layer.find("filter"); f != layer.end()) {
            ftype = FilterType(Get<std::string>(*f, "type", "lowpass"));
            fc0 = Positive(*f, "freq", 1000);
            fc1 = Get<double>(*f, "freq_end", fc0);
            q = Positive(*f, "q", 0.707);
            fsweep = Get<double>(*f, "sweep", fsweep);
            tracked = Get<bool>(*f, "track", false);  // cutoff follows the note's pitch
            // "freq" is the cutoff for a note at 440 Hz and scales from there: with 1000, a note
            // at 220 Hz is filtered at 500. Outside a note there is nothing to follow and the
            // cutoff stays as given.
            if (tracked && ctx.noteFreq > 0) {
                fc0 *= ctx.noteFreq * ctx.pitch / 440.0;
                fc1 *= ctx.noteFreq * ctx.pitch / 440.0;
            }
            if (continuous && fc1 != fc0) throw RecipeError("a layer that runs through a loop cannot sweep its filter");
        }
        Biquad filter, filter2;
        // An "order" of 4 or more runs the signal through a second identical filter for a steeper
        // slope; lower values use one.
        const int poles = layer.contains("filter") ? Get<int>(layer["filter"], "order", 2) : 2;

        int unison = std::clamp(Get<int>(layer, "unison", 1), 1, 16);
        double detune = Get<double>(layer, "detune", 0.0);
        std::vector<double> phase(static_cast<size_t>(unison), 0.0), spread(static_cast<size_t>(unison), 1.0);
        for (int u = 0; u < unison; ++u) {
            // Unison voices start at random phases because aligned ones would begin as a single
            // loud peak. A single tone starts at its given phase, so its onset is repeatable.
            phase[size_t(u)] = unison > 1 || kind == Noise ? random.Unit() : Get<double>(layer, "phase", 0.0);
            // Spreads the voices evenly from -detune to +detune: three voices at 10 cents sit at
            // -10, 0 and +10. The test also avoids dividing by zero for one voice.
            if (unison > 1) spread[size_t(u)] = std::pow(2.0, detune * (2.0 * u / (unison - 1) - 1) / 1200);
        }
        double modPhase = 0;
        // Voices with unrelated phases add in power rather than amplitude, so four of them are
        // each scaled by 0.5 to keep the loudness of one.
        const double voiceNorm = 1.0 / std::sqrt(double(unison));

        const long first = std::lround(start * rate);
        // At least one frame, because the ramps below divide by it.
        const long xf = std::max(1L, std::lround(crossfade * rate));
        // The layer stops at the end of the buffer, and a start beyond that gives a count of zero
        // or less, so the loop does not run. A continuous layer plays one crossfade past the clip;
        // others play their held time plus release.
        const long count = std::min(buffer.frames - first,
                                    continuous ? clipFrames + xf : std::lround((held + env.release) * rate) + 1);
        // Noise samples come from a generator of their own, seeded by one draw. A longer or
        // shorter noise therefore takes no more from the shared generator and leaves later layers
        // unchanged.
        uint64_t noiseSeed = random.Next();
        Random noise(noiseSeed);
        double sweepDur = std::max(sweep, 1e-4), fsweepDur = std::max(fsweep, 1e-4);

        for (long i = 0; i < count; ++i) {
            double t = i / rate;
            double level;
            if (continuous) {
                // Fade in over the first crossfade and out over the same span past the loop's
                // end; folding that span onto the start turns it into a crossfade.
                bool power = kind == Noise;
                // Snapped tones are the same on both sides of the seam, so linear ramps suit them:
                // 0.5 + 0.5 = 1 at the midpoint. Two stretches of noise are unrelated and add in
                // power, so theirs are sine ramps: 0.707 squared twice is 1.
                auto ramp = [&](double x) { return power ? std::sin(0.5 * kPi * x) : x; };
                if (i < xf) level = ramp(double(i) / xf);
                else if (i >= clipFrames) level = ramp(1.0 - double(i - clipFrames) / xf);
                else level = 1;
            } else {
                level = env.At(t, held);
            }
            double k = std::min(t / sweepDur, 1.0);
            // Moves by equal ratios: from 400 to 100 Hz, the halfway point is 200. After the sweep
            // k stays at 1 and the end pitch holds. The equality test also keeps noise, with both
            // at 0, from computing 0 / 0.
            double f = f0 == f1 ? f0 : f0 * std::pow(f1 / f0, k);
            if (vibRate > 0) f *= std::pow(2.0, vibCents / 1200 * std::sin(2 * kPi * vibRate * t));

            double fmOffset = 0;
            if (fmRatio > 0) {
                // The index glides linearly over the held time and keeps its end value through the
                // release.
                double index = fmIndex0 + (fmIndex1 - fmIndex0) * std::min(t / std::max(held, 1e-4), 1.0);
                double mf = continuous ? Periodic(f * fmRatio) : f * fmRatio;
                // The modulator shifts the carrier's phase. The index is in radians and the phases
                // are in cycles, hence the division by 2 pi.
                fmOffset = index * std::sin(2 * kPi * modPhase) / (2 * kPi);
                // Phase is accumulated instead of computed from t, so a changing pitch bends the
                // wave without a jump.
                modPhase += mf / rate;
                modPhase -= std::floor(modPhase);
            }

            double s = 0;
            for (int u = 0; u < unison; ++u) {
                double& p = phase[size_t(u)];
                double fu = f * spread[size_t(u)];
                if (continuous) fu = Periodic(fu);
                // Cycles advanced per sample. It is also the width of the saw's correction zone on
                // each side of its jump.
                double dt = fu / rate;
                double ph = p + fmOffset;
                // floor wraps a negative phase correctly as well, which matters because the FM
                // offset swings both ways.
                ph -= std::floor(ph);
                switch (kind) {
                    case Sine: s += std::sin(2 * kPi * ph); break;
                    case Saw: {
                        // The raw ramp drops from 1 to -1 at the wrap. Just before it the
                        // correction subtracts 1, just after it adds 1, so both sides meet at 0
                        // and the jump is spread over about two samples.
                        double v = 2 * ph - 1;
                        // PolyBLEP: rounds off the jump so the saw does not alias.
                        if (ph < dt) { double x = ph / dt; v -= x + x - x * x - 1; }
                        else if (ph > 1 - dt) { double x = (ph - 1) / dt; v -= x * x + x + x + 1; }
                        s += v;
                        break;
                    }
                    // Runs from 1 at phase 0 down to -1 at phase 0.5 and back.
                    case Triangle: s += 4 * std::abs(ph - 0.5) - 1; break;
                    case Noise: s += noise.Signed(); break;
                }
                p += dt;
                // Keeps the phase in [0, 1), so it loses no precision in a long clip.
                p -= std::floor(p);
            }
            s *= voiceNorm;

            if (ftype != Biquad::None) {
                // Computing coefficients needs a sine and a cosine, so it is done every 16
                // samples, a third of a millisecond at 48000 Hz. Sample 0 is included, so the
                // filter is set before its first use.
                if ((i & 15) == 0) {
                    double kf = std::min(t / fsweepDur, 1.0);
                    double fc = fc0 == fc1 ? fc0 : fc0 * std::pow(fc1 / fc0, kf);
                    filter.Set(ftype, fc, q, rate);
                    filter2.Set(ftype, fc, q, rate);
                }
                s = filter.Process(s);
                if (poles >= 4) s = filter2.Process(s);
            }
            // Tremolo only lowers the level: a depth of 0.5 swings the gain between 0.5 and 1.
            if (amRate > 0) s *= 1 - amDepth * 0.5 * (1 + std::sin(2 * kPi * amRate * t));
            // The envelope comes after the filter, so the filter's ringing fades out with the
            // note.
            s *= level;
            buffer.Add(first + i, s * left, s * right);
        }
    }

    void Layers(const Json& layers, Context ctx) {
        if (!layers.is_array()) throw RecipeError("\"layers\" must be a list");
        for (const Json& l : layers) Layer(l, ctx);
    }

    void Music(const Json& music);
};

// ---- music ----------------------------------------------------------------------------------

int PitchClass(const std::string& s, size_t& pos) {
    // Semitones above C, indexed by letter from A.
    static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (pos >= s.size() || s[pos] < 'A' || s[pos] > 'G') throw RecipeError("bad note or chord \"" + s + "\"");
    int pc = base[s[pos] - 'A'];
    ++pos;
    if (pos < s.size() && s[pos] == '#') { ++pc; ++pos; }
    else if (pos < s.size() && s[pos] == 'b') { --pc; ++pos; }
    // Left unwrapped on purpose of the octave sum that callers do: Cb gives -1, so Cb4 becomes 59,
    // the same note as B3. pos now stands after the letter and accidental, where the caller reads
    // on.
    return pc;
}

// "C#5" → MIDI note number.
int NoteNumber(const std::string& s) {
    size_t pos = 0;
    int pc = PitchClass(s, pos);
    if (pos >= s.size()) throw RecipeError("note \"" + s + "\" needs an octave");
    int octave;
    try {
        // stoi throws for text without a number and for values out of range; both end up as a
        // RecipeError. Negative octaves are accepted, so "C-1" is note 0.
        octave = std::stoi(s.substr(pos));
    } catch (...) {
        throw RecipeError("bad note \"" + s + "\"");
    }
    // "C#5" has pitch class 1, so 12 * 6 + 1 = 73.
    return 12 * (octave + 1) + pc;
}

// Note 69 is A4 at 440 Hz and every 12 steps double the frequency, so 57 gives 220.
double NoteFreq(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12); }

// "Am7" → semitones above C of its root, and its intervals.
std::vector<int> ChordTones(const std::string& name, int octave) {
    static const std::map<std::string, std::vector<int>> kinds = {
        {"", {0, 4, 7}},       {"m", {0, 3, 7}},        {"7", {0, 4, 7, 10}}, {"maj7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}}, {"sus2", {0, 2, 7}},     {"sus4", {0, 5, 7}},  {"add9", {0, 4, 7, 14}},
        {"dim", {0, 3, 6}},    {"madd9", {0, 3, 7, 14}}};
    size_t pos = 0;
    int pc = PitchClass(name, pos);
    // What follows the root has to match a key exactly, and an empty rest means a major chord.
    auto it = kinds.find(name.substr(pos));
    if (it == kinds.end()) throw RecipeError("unknown chord \"" + name + "\"");
    std::vector<int> tones;
    // The results are full MIDI note numbers in rising order: "Am7" at octave 4 gives 69, 72, 76,
    // 79.
    for (int i : it->second) tones.push_back(12 * (octave + 1) + pc + i);
    return tones;
}

// Walks each part's note list or rhythm and renders its voice once per note, with start, pitch and
// length handed over in a Context.
void Renderer::Music(const Json& music) {
    const double bpm = Positive(music, "bpm", 120);
    const int bars = Get<int>(music, "bars", 16);
    const int beatsPerBar = Get<int>(music, "beats_per_bar", 4);
    if (bars < 1 || beatsPerBar < 1) throw RecipeError("\"bars\" and \"beats_per_bar\" must be at least 1");
    const double beat = 60.0 / bpm, bar = beat * beatsPerBar;
    // The bars have to fill the clip to within 2 ms, or a loop would stumble at the seam. 16 bars
    // of 4 beats at 120 bpm need a clip of 32 s.
    if (std::abs(bars * bar - format.length) > 0.002)
        throw RecipeError("the music lasts " + std::to_string(bars * bar) + " s but the clip " +
                          std::to_string(format.length) + " s");
    std::vector<std::string> chords = Get<std::vector<std::string>>(music, "chords", {"C"});
    if (chords.empty()) throw RecipeError("\"chords\" is empty");
    const int chordBars = std::max(1, Get<int>(music, "chord_bars", 1));
    // The list repeats for as long as the music lasts. With chords Am, F and "chord_bars" 2, bars
    // 0 and 1 play Am, 2 and 3 play F, and bar 4 returns to Am. Names are parsed here at each hit,
    // so an unknown chord throws once a hit reaches its bar.
    auto chordAt = [&](int b, int octave) { return ChordTones(chords[size_t(b / chordBars) % chords.size()], octave); };

    const Json parts = Get<Json>(music, "parts", Json::array());
    for (const Json& part : parts) {
        const Json voice = Get<Json>(part, "voice", Json());
        if (!voice.is_array()) throw RecipeError("every part needs a \"voice\" list of layers");
        const std::string play = Get<std::string>(part, "play", "hits");
        const int octave = Get<int>(part, "octave", 4);
        // Bars count from 0 and "to_bar" is exclusive, so 4 to 8 plays four bars.
        const int fromBar = Get<int>(part, "from_bar", 0), toBar = std::min(bars, Get<int>(part, "to_bar", bars));
        const double gate = Get<double>(part, "gate", 0.9), human = Get<double>(part, "human", 0.08);
        Context ctx;
        ctx.gain = Get<double>(part, "gain", 1.0);
        ctx.pan = Get<double>(part, "pan", 0.0);

        auto note = [&](double time, double freq, double dur, double vel) {
            Context c = ctx;
            c.start = time;
            c.noteFreq = freq;
            c.noteDur = dur;
            // Only lowers the gain: 0.08 gives a factor between 0.92 and 1. It is drawn once per
            // note, so all layers of the voice vary together.
            c.gain = ctx.gain * vel * (1 - human * random.Unit());
            Layers(voice, c);
        };

        if (play == "notes") {
            std::vector<std::pair<int, double>> seq;  // midi (-1 rest), beats
            std::string text = Get<std::string>(part, "notes", "");
            size_t i = 0;
            // Splits on spaces, commas and bar lines. "E5/2 D5 -/1" becomes E5 for two beats, D5
            // for the default one beat and a rest of one beat.
            while (i < text.size()) {
                while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '|')) ++i;
                if (i >= text.size()) break;
                size_t j = i;
                while (j < text.size() && text[j] != ' ' && text[j] != ',' && text[j] != '|') ++j;
                std::string tok = text.substr(i, j - i);
                i = j;
                double beats = 1;
                if (auto slash = tok.find('/'); slash != std::string::npos) {
                    try {
                        beats = std::stod(tok.substr(slash + 1));
                    } catch (...) {
                        throw RecipeError("bad duration in \"" + tok + "\"");
                    }
                    tok = tok.substr(0, slash);
                }
                // A duration of 0 would leave t standing still in the loop below, which would then
                // not end.
                if (!(beats > 0)) throw RecipeError("bad duration in \"" + tok + "\"");
                seq.emplace_back(tok == "-" ? -1 : NoteNumber(tok), beats);
            }
            if (seq.empty()) throw RecipeError("a \"notes\" part has no notes");
            double t = fromBar * bar, end = toBar * bar;
            // The sequence starts again until the part's range is full. The small tolerance stops
            // rounding error from adding a sliver of a note at the end.
            for (size_t k = 0; t < end - 1e-9; ++k) {
                auto [midi, beats] = seq[k % seq.size()];
                // The last note is shortened to end with the range. The gate then shortens what
                // sounds but not the time to the next note: at 120 bpm two beats take 1 s, of
                // which 0.9 s is held.
                double dur = std::min(beats * beat, end - t);
                if (midi >= 0) note(t, NoteFreq(midi), dur * gate, 0.9);
                t += beats * beat;
            }
            continue;
        }

        const std::string rhythm = Get<std::string>(part, "rhythm", "x");
        if (rhythm.empty()) throw RecipeError("\"rhythm\" is empty");
        // Without "steps" a rhythm of up to 16 characters fills one bar, and a longer one runs at
        // 16 per bar, so 32 characters cover two bars.
        const int steps = std::max(1, Get<int>(part, "steps", int(std::min<size_t>(rhythm.size(), 16))));
        const double step = bar / steps;
        std::vector<int> arp = Get<std::vector<int>>(part, "arp", {0, 1, 2});
        if (arp.empty()) arp = {0};
        for (int b = fromBar; b < toBar; ++b) {
            long hit = 0;  // the arpeggio starts over with every bar, so bars repeat exactly
            for (int s = 0; s < steps; ++s) {
                // The position runs on across bars, counted from the part's first bar. With 12
                // characters and 8 steps the second bar begins at character 8.
                char c = rhythm[(size_t(b - fromBar) * size_t(steps) + size_t(s)) % rhythm.size()];
                if (c != 'x' && c != 'o') continue;
                double vel = c == 'x' ? 1.0 : 0.55;
                // A hit lasts until the next hit or rest; '-' holds it.
                int len = 1;
                while (s + len < steps && rhythm[(size_t(b - fromBar) * size_t(steps) + size_t(s + len)) % rhythm.size()] == '-') ++len;
                // The search for '-' stops at the bar line, so a hit is not held into the next
                // bar. In a 2 s bar of 16 steps, "x--" lasts 3 * 0.125 s, times the gate.
                double time = b * bar + s * step, dur = len * step * gate;
                std::vector<int> tones = chordAt(b, octave);
                if (play == "chord") {
                    // Divided by the root of the tone count, so a chord of four notes is not much
                    // louder than one of three.
                    for (int tone : tones) note(time, NoteFreq(tone), dur, vel / std::sqrt(double(tones.size())));
                } else if (play == "root") {
                    note(time, NoteFreq(tones[0]), dur, vel);
                } else if (play == "arp") {
                    int idx = arp[size_t(hit) % arp.size()];
                    int n = int(tones.size());
                    // Rounds down for negative indexes too, so an arpeggio can leave the chord in
                    // either direction. With three tones, 4 is the second tone an octave up, and
                    // -1 is the top tone an octave down.
                    int oct = idx >= 0 ? idx / n : -((-idx + n - 1) / n);
                    note(time, NoteFreq(tones[size_t(idx - oct * n)] + 12 * oct), dur, vel);
                } else if (play == "hits") {
                    // A frequency of 0 means there is no pitch to follow, so each tone layer needs
                    // its own "freq". The step's length still sets how long it is held.
                    note(time, 0, dur, vel);
                } else {
                    throw RecipeError("unknown \"play\" \"" + play + "\" (notes, chord, root, arp, hits)");
                }
                // Counts hits, not steps, so rests do not use up arpeggio notes.
                ++hit;
            }
        }
    }
}

// ---- effects --------------------------------------------------------------------------------

void Delay(Buffer& b, const Json& d, int rate) {
    long delay = std::max(1L, std::lround(Positive(d, "time", 0.3) * rate));
    // Feedback stays below 1 so the echoes die away.
    double feedback = std::clamp(Get<double>(d, "feedback", 0.3), 0.0, 0.95), mix = Get<double>(d, "mix", 0.25);
    double damp = std::clamp(Get<double>(d, "damp", 0.3), 0.0, 0.99);
    for (int ch = 0; ch < b.channels; ++ch) {
        std::vector<double> line(size_t(delay), 0.0);
        double lp = 0;
        for (long i = 0; i < b.frames; ++i) {
            float& x = b.data[size_t(i) * size_t(b.channels) + size_t(ch)];
            // The line is a ring of exactly "delay" frames, so this slot holds what was written
            // one delay time ago. It has to be read before it is overwritten below.
            double y = line[size_t(i % delay)];
            // A one-pole lowpass in the feedback path: the first echo is unfiltered and each later
            // one is duller.
            lp = y * (1 - damp) + lp * damp;
            // Stores the dry sample, so this has to come before x is replaced by the mix. With no
            // damping, feedback 0.3 and mix 0.25, a pulse of 1 returns as 0.25 and then 0.075.
            line[size_t(i % delay)] = x + lp * feedback;
            x = float(x + y * mix);
        }
    }
}

// A small room: parallel damped combs into two allpasses, slightly different per channel.
void Reverb(Buffer& b, const Json& r, int rate) {
    // Delay lengths in samples at 44100 Hz and size 1. They are all different, so the echoes of
    // the combs do not fall together and ring at one pitch.
    static const int combs[] = {1097, 1201, 1279, 1361, 1433, 1499};
    static const int allpasses[] = {557, 347};
    // The damping filter does not amplify, so a room below 1 makes each comb's feedback decay.
    double size = Get<double>(r, "size", 1.0), room = std::clamp(Get<double>(r, "room", 0.8), 0.0, 0.97);
    double damp = std::clamp(Get<double>(r, "damp", 0.3), 0.0, 0.99), mix = Get<double>(r, "mix", 0.2);
    double scale = rate / 44100.0 * size;
    for (int ch = 0; ch < b.channels; ++ch) {
        struct Line { std::vector<double> buf; size_t i = 0; double store = 0; };
        std::vector<Line> cs, as;
        // At 48000 Hz the first comb is 1194 frames long on the left and 1219 on the right. That
        // difference makes a centred sound spread out in stereo. A tiny "size" still leaves one
        // frame, so the modulo below has a divisor.
        for (int c : combs) cs.push_back({std::vector<double>(size_t(std::max(1.0, (c + 23 * ch) * scale)), 0.0)});
        for (int a : allpasses) as.push_back({std::vector<double>(size_t(std::max(1.0, (a + 11 * ch) * scale)), 0.0)});
        for (long i = 0; i < b.frames; ++i) {
            float& x = b.data[size_t(i) * size_t(b.channels) + size_t(ch)];
            // The input is scaled down because six combs are summed and each builds up through its
            // feedback.
            double in = x * 0.05, out = 0;
            for (Line& c : cs) {
                double y = c.buf[c.i];
                c.store = y * (1 - damp) + c.store * damp;
                c.buf[c.i] = in + c.store * room;
                c.i = (c.i + 1) % c.buf.size();
                out += y;
            }
            // The allpasses run one after the other, each feeding the next, and smear the combs'
            // separate echoes into a denser sound.
            for (Line& a : as) {
                double y = a.buf[a.i];
                a.buf[a.i] = out + y * 0.5;
                a.i = (a.i + 1) % a.buf.size();
                out = y - out;
            }
            x = float(x + out * mix);
        }
    }
}

void Highpass(Buffer& b, double freq, int rate) {
    for (int ch = 0; ch < b.channels; ++ch) {
        // Each channel gets a fresh filter, since the filter's memory belongs to one signal.
        Biquad f;
        f.Set(Biquad::High, freq, 0.707, rate);
        for (long i = 0; i < b.frames; ++i) {
            float& x = b.data[size_t(i) * size_t(b.channels) + size_t(ch)];
            x = float(f.Process(x));
        }
    }
}

}  // namespace

// The steps have to keep their order: effects run while the tail is still attached, so that echoes
// wrap round the loop too, and scaling comes after everything that can change the peak.
Audio Render(const Json& recipe, const ClipFormat& format) {
    if (!recipe.is_object()) throw RecipeError("a recipe must be a JSON object");
    if (!(format.length > 0) || format.length > 600) throw RecipeError("the clip's length must be 0..600 s");
    if (format.rate < 8000 || format.rate > 192000) throw RecipeError("unsupported sample rate");
    if (format.channels != 1 && format.channels != 2) throw RecipeError("clips are mono or stereo");
    const long frames = std::lround(format.length * format.rate);
    const bool loop = Get<bool>(recipe, "loop", false);
    // A loop renders past its end; that tail is folded back onto the start, so notes and echoes
    // that ring over the loop point carry on into the next pass.
    const double tail = loop ? std::clamp(Get<double>(recipe, "tail", 3.0), 0.0, format.length) : 0.0;
    // The tail is at most as long as the clip, so the folding below stays inside the output.
    const long tailFrames = std::lround(tail * format.rate);
    Renderer r(recipe, format, frames + tailFrames);
    // The fade at the start and the one at the end each need room of their own.
    if (loop && r.crossfade * 2 > format.length) throw RecipeError("\"crossfade\" is too long for the loop");

    Context top;
    top.topLevel = true;
    if (recipe.contains("layers")) r.Layers(recipe["layers"], top);
    if (recipe.contains("music")) r.Music(recipe["music"]);
    Buffer& b = r.buffer;
    if (recipe.contains("delay")) Delay(b, recipe["delay"], format.rate);
    if (recipe.contains("reverb")) Reverb(b, recipe["reverb"], format.rate);
    Highpass(b, Get<double>(recipe, "highpass", 20.0), format.rate);

    Audio out;
    out.rate = format.rate;
    out.channels = format.channels;
    const size_t ch = size_t(format.channels);
    out.samples.assign(b.data.begin(), b.data.begin() + long(size_t(frames) * ch));
    if (loop) {
        // In a 10 s loop with a 3 s tail, seconds 10 to 13 are added onto 0 to 3.
        for (size_t i = 0; i < size_t(tailFrames) * ch; ++i) out.samples[i] += b.data[size_t(frames) * ch + i];
        for (size_t c = 0; c < ch; ++c) {  // a constant offset wraps without a step
            double mean = 0;
            for (size_t i = c; i < out.samples.size(); i += ch) mean += out.samples[i];
            mean /= double(frames);
            for (size_t i = c; i < out.samples.size(); i += ch) out.samples[i] = float(out.samples[i] - mean);
        }
    }
    if (!loop) {
        // Short raised-cosine fades: every one-shot starts and ends at zero.
        long in = std::min(frames / 2, std::lround(Get<double>(recipe, "fade_in", 0.002) * format.rate));
        // Each fade takes at most half the clip, so on very short sounds they do not overlap.
        long outF = std::min(frames / 2, std::lround(Get<double>(recipe, "fade_out", 0.015) * format.rate));
        for (long i = 0; i < frames; ++i) {
            double w = 1;
            // The weight is 0 at the first frame here and 0 at the last frame below. A fade of
            // zero frames fails its test, so nothing is divided by zero.
            if (i < in) w *= 0.5 - 0.5 * std::cos(kPi * i / in);
            if (i >= frames - outF) w *= 0.5 - 0.5 * std::cos(kPi * (frames - 1 - i) / outF);
            if (w == 1) continue;
            for (size_t c = 0; c < ch; ++c) out.samples[size_t(i) * ch + c] = float(out.samples[size_t(i) * ch + c] * w);
        }
    }
    // One peak is taken over all channels, which keeps the stereo balance when the gain is
    // applied.
    float peak = 0;
    for (float s : out.samples) peak = std::max(peak, std::abs(s));
    // Also guards the division by peak below.
    if (peak <= 0) throw RecipeError("the recipe renders silence");
    // A "peak_db" of 0 is lowered to -1, and the default of -3 puts the peak near 0.708.
    const double gain = DbToGain(std::min(-1.0, Get<double>(recipe, "peak_db", -3.0))) / peak;
    for (float& s : out.samples) s = float(s * gain);
    return out;
}

// ---- WAV ------------------------------------------------------------------------------------

namespace {
// WAV stores numbers with the low byte first. Writing byte by byte gives that on any machine.
void Put16(std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { Put16(v, x & 0xFFFF); Put16(v, x >> 16); }
// Tags are four characters with no terminator.
void PutTag(std::vector<uint8_t>& v, const char* t) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(t[i]));
}
uint32_t Read32(const std::vector<uint8_t>& v, size_t at) {
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}
uint16_t Read16(const std::vector<uint8_t>& v, size_t at) { return uint16_t(v[at] | v[at + 1] << 8); }
}  // namespace

std::vector<uint8_t> EncodeWav(const Audio& a) {
    const uint32_t dataBytes = uint32_t(a.samples.size() * 2);
    std::vector<uint8_t> v;
    v.reserve(44 + dataBytes);
    PutTag(v, "RIFF");
    // Counts everything after this field: the remaining 36 header bytes and the samples.
    Put32(v, 36 + dataBytes);
    PutTag(v, "WAVE");
    PutTag(v, "fmt ");
    Put32(v, 16);
    Put16(v, 1);  // PCM
    Put16(v, uint32_t(a.channels));
    Put32(v, uint32_t(a.rate));
    Put32(v, uint32_t(a.rate * a.channels * 2));
    Put16(v, uint32_t(a.channels * 2));
    Put16(v, 16);
    PutTag(v, "data");
    Put32(v, dataBytes);
    for (float s : a.samples) {
        // Clamping first keeps an overshoot from wrapping round to the opposite sign. 1 and -1
        // become 32767 and -32767.
        long q = std::lround(std::clamp(double(s), -1.0, 1.0) * 32767.0);
        Put16(v, uint32_t(uint16_t(int16_t(q))));
    }
    return v;
}

// Walks the chunks in order, skips those it does not know and returns at the first "data" chunk.
// Anything other than 16-bit PCM is refused.
Audio DecodeWav(const std::vector<uint8_t>& v) {
    if (v.size() < 12 || std::memcmp(v.data(), "RIFF", 4) != 0 || std::memcmp(v.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error("not a RIFF/WAVE file");
    Audio a;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= v.size()) {
        uint32_t size = Read32(v, at + 4);
        size_t body = at + 8;
        // Compared by subtraction, which cannot go below zero because the loop has checked that
        // the chunk header fits.
        if (size > v.size() - body) throw std::runtime_error("truncated chunk");
        if (std::memcmp(v.data() + at, "fmt ", 4) == 0) {
            if (size < 16) throw std::runtime_error("short format chunk");
            if (Read16(v, body) != 1 || Read16(v, body + 14) != 16) throw std::runtime_error("not 16-bit PCM");
            a.channels = Read16(v, body + 2);
            a.rate = int(Read32(v, body + 4));
            if (a.channels < 1 || a.rate <= 0) throw std::runtime_error("bad format chunk");
            haveFormat = true;
        } else if (std::memcmp(v.data() + at, "data", 4) == 0) {
            // The channel count is needed for the frame check below: a stereo frame takes 4 bytes.
            if (!haveFormat) throw std::runtime_error("data before format");
            if (size % (2u * uint32_t(a.channels)) != 0) throw std::runtime_error("partial frame");
            a.samples.resize(size / 2);
            for (size_t i = 0; i < a.samples.size(); ++i) a.samples[i] = float(int16_t(Read16(v, body + 2 * i)) / 32768.0);
            return a;
        }
        // Chunks start on even offsets, so an odd size is followed by one padding byte.
        at = body + size + (size & 1);
    }
    throw std::runtime_error("no data chunk");
}

// ---- measurements ---------------------------------------------------------------------------

namespace {
// Averages the channels of one frame. Frame numbers wrap round the clip in both directions, so -1
// is the last frame. The clip must have at least one frame.
double Mono(const Audio& a, long frame) {
    long n = long(a.Frames());
    frame = ((frame % n) + n) % n;
    double s = 0;
    for (int c = 0; c < a.channels; ++c) s += a.samples[size_t(frame) * size_t(a.channels) + size_t(c)];
    return s / a.channels;
}

// In-place forward transform without scaling; the length has to be a power of two.
void Fft(std::vector<std::complex<double>>& x) {
    const size_t n = x.size();
    // Puts the elements in bit-reversed order, as the passes below expect: with 8 elements, 1 and
    // 4 trade places. The i < j test swaps each pair once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // Joins neighbouring transforms of half the length into one, doubling until the whole array is
    // covered.
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w(std::cos(-2 * kPi / double(len)), std::sin(-2 * kPi / double(len)));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk(1);
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                auto u = x[i + k], t = x[i + k + len / 2] * wk;
                x[i + k] = u + t;
                x[i + k + len / 2] = u - t;
            }
        }
    }
}

// Magnitude-weighted mean frequency over Hann-windowed blocks of 2048 covering the range.
double Centroid(const Audio& a, long from, long frames) {
    const size_t n = 2048;
    double num = 0, den = 0;
    std::vector<std::complex<double>> x(n);
    for (long b = from; b < from + frames; b += long(n)) {
        for (size_t i = 0; i < n; ++i) {
            double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n));
            // Frames past the range count as zero and are not wrapped, so the last block may be
            // partly empty.
            x[i] = b + long(i) < from + frames ? Mono(a, b + long(i)) * w : 0.0;
        }
        Fft(x);
        // Bin 0 is left out, so a constant offset does not count by itself. At 48000 Hz each bin
        // is about 23.4 Hz wide.
        for (size_t k = 1; k < n / 2; ++k) {
            double m = std::abs(x[k]);
            num += m * double(k) * a.rate / double(n);
            den += m;
        }
    }
    // Silence has no centroid and reports 0.
    return den > 0 ? num / den : 0;
}
}  // namespace

// The window wraps round the clip, so a negative start measures across the loop seam. All channels
// are pooled into one figure.
double WindowRms(const Audio& a, long from, long frames) {
    double sum = 0;
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < a.channels; ++c) {
            long n = long(a.Frames()), f = (((from + i) % n) + n) % n;
            double s = a.samples[size_t(f) * size_t(a.channels) + size_t(c)];
            sum += s * s;
        }
    }
    return frames > 0 ? std::sqrt(sum / double(frames * a.channels)) : 0;
}

double WindowCentroid(const Audio& a, long from, long frames) { return Centroid(a, from, frames); }

Stats Analyse(const Audio& a) {
    Stats st;
    const long n = long(a.Frames());
    // An empty clip keeps the default figures; the code below divides by its length.
    if (n == 0) return st;
    const size_t ch = size_t(a.channels);
    st.seconds = double(n) / a.rate;
    double peak = 0, sum = 0, diffSum = 0;
    for (size_t c = 0; c < ch; ++c) {
        double mean = 0;
        for (long i = 0; i < n; ++i) {
            double s = a.samples[size_t(i) * ch + c];
            peak = std::max(peak, std::abs(s));
            sum += s * s;
            mean += s;
            // Covers only steps inside the clip. The step from the last sample back to the first
            // is kept apart in seamStep, so the two can be compared: a seam no larger than the
            // usual steps does not stand out.
            if (i > 0) {
                double d = s - a.samples[size_t(i - 1) * ch + c];
                diffSum += d * d;
                st.maxStep = std::max(st.maxStep, std::abs(d));
            }
        }
        mean /= double(n);
        // Reports the channel with the largest offset and keeps its sign.
        if (std::abs(mean) > std::abs(st.dc)) st.dc = mean;
        st.first = std::max(st.first, double(std::abs(a.samples[c])));
        st.last = std::max(st.last, double(std::abs(a.samples[size_t(n - 1) * ch + c])));
        st.seamStep = std::max(st.seamStep, double(std::abs(a.samples[c] - a.samples[size_t(n - 1) * ch + c])));
    }
    // The logarithm of 0 is minus infinity, so silence is given as -200 dB. A level of 0.5 is
    // about -6.02.
    auto db = [](double x) { return x > 0 ? 20 * std::log10(x) : -200.0; };
    st.peakDb = db(peak);
    st.rmsDb = db(std::sqrt(sum / double(size_t(n) * ch)));
    st.diffRms = std::sqrt(diffSum / double(size_t(n) * ch));
    st.centroidHz = Centroid(a, 0, n);
    return st;
}

}  // namespace skarvel::sounds

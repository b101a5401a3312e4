// skarvel-sound build RECORD.json RECIPE.json CONTENT_DIR
//     Renders the recipe at the record's "length", "frequency" (48000 unless given) and
//     "channels" (1 unless given) into CONTENT_DIR/<the record's "file"> as 16-bit PCM WAV.
// skarvel-sound check FILE.wav...
//     Prints length, peak, RMS, DC, spectral centroid and the loop seam of each file.
//
// Recipe keys (all optional):
//   "loop" (false)        the clip repeats: what rings past the end is folded onto the start,
//                         layers without "start"/"dur" run through and crossfade at the seam
//                         ("crossfade", 0.05 s), and their frequencies snap to whole cycles per loop
//   "tail" (3)            seconds rendered past a loop's end and folded back
//   "peak_db" (-3)        the clip is scaled to this peak (never above -1)
//   "fade_in" (0.002), "fade_out" (0.015)   one-shot edge fades in seconds
//   "highpass" (20)       removes rumble and DC
//   "seed" (1)            every random value derives from it
//   "layers": [layer...]
//   "music": {"bpm", "bars", "beats_per_bar" (4), "chords": ["Am", "F", ...], "chord_bars" (1),
//             "parts": [{"voice": [layer...], "play": "notes"|"chord"|"root"|"arp"|"hits",
//                        "rhythm": "x.o.x-..", "steps" (16), "arp": [0, 1, 2], "notes": "E5/2 D5 -/1",
//                        "octave" (4), "gain", "pan", "gate" (0.9), "human" (0.08),
//                        "from_bar", "to_bar"}]}
//             rhythm: x hit, o soft hit, - holds the previous hit, . rest; one char per step
//   "delay": {"time", "feedback", "mix", "damp"}, "reverb": {"size", "room", "damp", "mix"}
// Layer keys:
//   "wave": sine|saw|triangle|noise, "freq" (Hz) or "ratio" (times the note's pitch),
//   "freq_end"/"ratio_end" with "sweep" (s): exponential pitch sweep,
//   "start", "dur" (s, held length), "env": {"attack" (0.002), "decay" (0: none; else the time to
//   fall most of the way to "sustain"), "sustain" (1, or 0 when a decay is given), "release" (0.01)},
//   "gain", "gain_db", "pan", "unison", "detune" (cents), "phase",
//   "filter": {"type": lowpass|highpass|bandpass, "freq", "freq_end", "sweep", "q", "order" (2|4),
//              "track" (cutoff follows the note)},
//   "fm": {"ratio", "index", "index_end"}, "am": {"rate", "depth"}, "vibrato": {"rate", "cents"},
//   "repeat": {"count", "every", "jitter", "gain_step", "pitch_step", "pitch_jitter" (semitones),
//              "gain_jitter", "pan_jitter"}
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/sounds/Synth.h"

namespace fs = std::filesystem;
using namespace skarvel::sounds;

namespace {

nlohmann::json ReadJson(const fs::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    try {
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(path.string() + ": " + e.what());
    }
}

int Build(const fs::path& recordPath, const fs::path& recipePath, const fs::path& contentDir) {
    nlohmann::json record = ReadJson(recordPath);
    if (record.value("record", "") != "AudioClip") throw std::runtime_error(recordPath.string() + " is not an AudioClip record");
    fs::path file = record.value("file", "");
    if (file.empty() || file.is_absolute() || file.lexically_normal().string().starts_with(".."))
        throw std::runtime_error(recordPath.string() + ": \"file\" must be a path inside the content folder");
    ClipFormat format;
    format.length = record.value("length", 0.0);
    format.rate = record.value("frequency", 48000);
    format.channels = record.value("channels", 1);
    Audio audio;
    try {
        audio = Render(ReadJson(recipePath), format);
    } catch (const RecipeError& e) {
        throw std::runtime_error(recipePath.string() + ": " + e.what());
    }
    std::vector<uint8_t> bytes = EncodeWav(audio);
    fs::path out = contentDir / file;
    fs::create_directories(out.parent_path());
    fs::path tmp = out;
    tmp += ".tmp";
    {
        std::ofstream o(tmp, std::ios::binary);
        o.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!o) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, out);
    return 0;
}

int Check(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) throw std::runtime_error(std::string("cannot open ") + argv[i]);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Audio a = DecodeWav(bytes);
        Stats s = Analyse(a);
        std::printf("%-28s %6.2f s %dch peak %6.2f dBFS rms %6.2f dBFS dc %+.5f centroid %6.0f Hz "
                    "ends %.4f/%.4f seam %.4f (step rms %.4f max %.4f)\n",
                    fs::path(argv[i]).filename().string().c_str(), s.seconds, a.channels, s.peakDb, s.rmsDb, s.dc,
                    s.centroidHz, s.first, s.last, s.seamStep, s.diffRms, s.maxStep);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::string cmd = argc > 1 ? argv[1] : "";
        if (cmd == "build" && argc == 5) return Build(argv[2], argv[3], argv[4]);
        if (cmd == "check" && argc >= 3) return Check(argc, argv);
        std::fprintf(stderr, "usage: skarvel-sound build RECORD.json RECIPE.json CONTENT_DIR\n"
                             "       skarvel-sound check FILE.wav...\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skarvel-sound: %s\n", e.what());
        return 1;
    }
}

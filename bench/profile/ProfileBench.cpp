// Loading and saving a large profile file: 100 levels with scores, 20 vehicles with upgrades.
// Load is reading the file and decoding it; save is encoding it and replacing the file
// atomically, its flush to disk and rename included.
//
// profile.vs_dotnet compares decoding plus encoding the profile-rich fixture in memory with
// .NET's BinaryFormatter doing the same in the oracle's timing loop, run once here under Mono.
#include "game/core/PlayerDataCodec.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using skarvel::PlayerData;
using skarvel::PlayerDataCodec;

// The values are fixed, so each run encodes the same profile and timings can be compared.
PlayerData LargeProfile() {
    PlayerData p;
    p.guid = *skarvel::Guid::Parse("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    p.deviceUuid = *skarvel::Guid::Parse("c1a2b3d4-e5f6-4789-9abc-def012345678");
    p.playerId = 4817;
    p.invite = "K7Q2ZP";
    p.nick = "Ørjan «Turbo» Đurić";
    p.country = "NO";
    p.coins = 123456;
    p.jams = 78;
    for (int v = 0; v < 20; ++v) {
        std::string id = "vehicle" + std::to_string(v);
        p.unlockedVehicles.push_back(id);
        p.equippedUpgradeLevels[id] = {v % 12, 3, 2, 1};
        p.availableUpgradeLevels[id] = {11, 11, v % 12, 4};
        // The 64-bit type is needed: from vehicle 18 on the product, 2222222202, no longer fits in
        // 32 signed bits.
        p.totalDistances[id] = int64_t{v} * 123456789;
    }
    for (int l = 0; l < 100; ++l) {
        // Level 47 becomes "world4-level7", so the hundred ids are distinct.
        std::string id = "world" + std::to_string(l / 10) + "-level" + std::to_string(l % 10);
        PlayerData::Score s(static_cast<float>(l) / 100.0f, l % 3 == 0, l * 101, 10.0f + static_cast<float>(l) * 1.37f);
        s.Rank = l;
        // One level in five, those ending in 4 or 9, holds the NONE score, which leaves 80 real
        // ones.
        p.bestScores[id] = l % 5 == 4 ? PlayerData::Score::NONE : s;
    }
    return p;
}

struct Files {
    std::string dir;
    std::string path;
    Files() {
        // mkdtemp writes the unique name over the X characters in place, so it needs this writable
        // copy, and t holds the real directory afterwards.
        std::string t = (std::filesystem::temp_directory_path() / "skarvel-bench-profile-XXXXXX").string();
        if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
        dir = t;
        path = dir + "/data";
    }
    ~Files() {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Made on first use and removed at normal exit. The load and save benchmarks and the oracle's
// build share this one directory.
Files& TheFiles() {
    static Files files;
    return files;
}

void BM_ProfileLoad(benchmark::State& state) {
    const PlayerData profile = LargeProfile();
    std::string error;
    // Writes the file before timing starts, so loading does not depend on the save benchmark
    // having run; a filter may leave that out. After SkipWithError the loop below runs no
    // iterations.
    if (!PlayerDataCodec::Save(TheFiles().path, profile, &error)) state.SkipWithError(error.c_str());
    for (auto _ : state) {
        auto loaded = PlayerDataCodec::Load(TheFiles().path, &error);
        if (!loaded) state.SkipWithError(error.c_str());
        // Keeps the compiler from dropping a result that nothing else uses.
        benchmark::DoNotOptimize(loaded);
    }
}

void BM_ProfileSave(benchmark::State& state) {
    const PlayerData profile = LargeProfile();
    std::string error;
    for (auto _ : state)
        if (!PlayerDataCodec::Save(TheFiles().path, profile, &error)) state.SkipWithError(error.c_str());
}

// The two halves without the file system, for seeing where the time goes.
void BM_ProfileDecode(benchmark::State& state) {
    auto bytes = PlayerDataCodec::ToNrbf(LargeProfile());
    // Shows the encoded size beside the time, so a slower decode can be told from a larger
    // profile.
    state.counters["bytes"] = static_cast<double>(bytes->size());
    for (auto _ : state) benchmark::DoNotOptimize(PlayerDataCodec::FromNrbf(*bytes));
}

void BM_ProfileEncode(benchmark::State& state) {
    const PlayerData profile = LargeProfile();
    for (auto _ : state) benchmark::DoNotOptimize(PlayerDataCodec::ToNrbf(profile));
}

const std::string& FixturePath() {
    // The source directory is fixed at compile time, so the benchmark finds the fixture from
    // whatever directory it is started in.
    static const std::string path = std::string(SKARVEL_SOURCE_DIR) + "/tests/fixtures/nrbf/profile-rich.bin";
    return path;
}

std::vector<uint8_t> FixtureBytes() {
    // A file that cannot be opened gives an empty vector, not an error; the benchmarks notice
    // trouble when they check the decoded result.
    std::ifstream in(FixturePath(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's own form, so that encoding gives the fixture's bytes back.
void BM_FixtureDecode(benchmark::State& state) {
    const auto bytes = FixtureBytes();
    std::string error;
    // Checked once up front, because the timed loop discards its results and would go on timing
    // failures unnoticed.
    if (!skarvel::PlayerDataRecordCodec::FromNrbf(bytes, &error)) state.SkipWithError(error.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(skarvel::PlayerDataRecordCodec::FromNrbf(bytes));
}

void BM_FixtureEncode(benchmark::State& state) {
    // Decoding happens once, outside the loop, so only the encoding is timed.
    const auto record = skarvel::PlayerDataRecordCodec::FromNrbf(FixtureBytes());
    if (!record) {
        state.SkipWithError("profile-rich does not decode");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(skarvel::PlayerDataRecordCodec::ToNrbf(*record));
}

// main looks results up by these names. Renaming a benchmark, or adding an option that extends its
// reported name, makes its figure disappear without an error.
BENCHMARK(BM_FixtureDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FixtureEncode)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_ProfileLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProfileSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProfileDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProfileEncode)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration for the headline figures.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    // No colours: their escape codes would end up in front of the figure lines.
    FigureReporter() : ConsoleReporter(OO_Tabular) {}
    // Keyed by the full benchmark name. The values are microseconds only because each benchmark
    // above is registered with that unit; GetAdjustedRealTime returns whatever unit was set.
    std::map<std::string, double> microseconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        // The base class still prints the usual table. The loop then leaves out failed runs and
        // aggregates such as the mean, and with repetitions the last one stays.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration) microseconds[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
};

// Output of a shell command, or nullopt when it fails.
std::optional<std::string> Run(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose gives the command's exit status, so output from a command that failed half-way is
    // dropped too.
    return ::pclose(p) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

// The oracle's microseconds per decode plus encode of the fixture; nullopt, with why, when
// Mono is missing or the oracle fails.
std::optional<double> DotnetMicroseconds(std::string& why) {
    if (std::system("command -v mono >/dev/null 2>&1 && command -v mcs >/dev/null 2>&1") != 0) {
        why = "mono and mcs are not installed (scripts/setup installs them)";
        return std::nullopt;
    }
    const std::string dir = TheFiles().dir + "/oracle";
    // The single quotes keep paths with spaces in one piece. The compiler's messages are captured
    // with the output, so they do not mix with the figures.
    auto built = Run("sh '" + std::string(SKARVEL_SOURCE_DIR) + "/tests/fixtures/nrbf/oracle/build.sh' '" + dir + "' 2>&1");
    if (!built) {
        why = "the oracle did not build";
        return std::nullopt;
    }
    // Error output is not captured here and so cannot end up among the numbers parsed below.
    auto out = Run("mono '" + dir + "/nrbf-oracle.exe' time '" + FixturePath() + "' 1000");
    if (!out) {
        why = "the oracle's timing run failed";
        return std::nullopt;
    }
    std::istringstream in(*out);
    std::string key;
    double value = 0, total = 0;
    int seen = 0;
    // Reads pairs of name and number and adds up the two wanted: "decode_us 120.5 encode_us 80.5"
    // gives 201. Other names are passed over, and a value that is not a number ends the loop.
    while (in >> key >> value)
        if (key == "decode_us" || key == "encode_us") {
            total += value;
            ++seen;
        }
    // With one of the two missing the sum would be too small and .NET would look faster than it
    // is, so anything but exactly two is refused.
    if (seen != 2) {
        why = "the oracle's timing output is not understood: " + *out;
        return std::nullopt;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto figure = [&](const char* name, const char* benchmark) {
        // A benchmark that was filtered out or failed has no entry, and its line is left out
        // rather than printed as zero.
        auto it = reporter.microseconds.find(benchmark);
        if (it != reporter.microseconds.end()) std::printf("figure profile.%s %.1f us\n", name, it->second);
    };
    figure("load_us", "BM_ProfileLoad");
    figure("save_us", "BM_ProfileSave");

    auto decode = reporter.microseconds.find("BM_FixtureDecode");
    auto encode = reporter.microseconds.find("BM_FixtureEncode");
    // Building and running the oracle is slow, so it happens only when both of our own halves were
    // measured.
    if (decode != reporter.microseconds.end() && encode != reporter.microseconds.end()) {
        std::string why;
        if (auto dotnet = DotnetMicroseconds(why)) {
            double ours = decode->second + encode->second;
            std::printf("profile-rich decode+encode: ours %.1f us (%.1f + %.1f), .NET %.1f us\n", ours, decode->second,
                        encode->second, *dotnet);
            // Above 1 means that ours is faster: 200 us for .NET against 50 us for ours prints 4.0
            // x.
            std::printf("figure profile.vs_dotnet %.1f x\n", *dotnet / ours);
        } else {
            std::printf("profile.vs_dotnet skipped: %s\n", why.c_str());
        }
    }
    // A skipped comparison is not a failure, so a machine without Mono still exits with 0.
    return 0;
}

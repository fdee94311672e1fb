// CLashConfig::WriteFullConfig beside the YAML library's own emitter streaming the same
// document into a file the same way (flushed to disk, renamed over the old one), in turn
// in each iteration so both see the same machine. Reports the medians and minimums of
// both, their ratios, and the most heap each held at once above what it started with.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BenchNodes.h"
#include "EmitterSink.h"
#include "HeapCounter.h"
#include "TempDir.h"
#include "app/App.h"
#include "core/ClashConfig.h"
#include "service/records/NodeListResult.h"

namespace {

using Clock = std::chrono::steady_clock;

// An output stream buffer over a file that writes each line feed as CR LF, as the
// configuration files have them.
class CrlfFileBuf final : public std::streambuf {
public:
    // Room for one full buffer plus two more characters, since Add can push out_ to kSize plus one
    // before flushing, so the string never grows.
    explicit CrlfFileBuf(int fd) : fd_(fd) { out_.reserve(kSize + 2); }
    // Flushing here puts the tail on disk before EmitterWrite calls fsync, because the buffer's
    // scope ends first.
    ~CrlfFileBuf() override { sync(); }

protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof())
            Add(static_cast<char>(c));
        // not_eof keeps an eof argument from reading to the stream as a failure.
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        // Bytes pass through Add one by one, so line feeds inside bulk writes are translated too.
        for (std::streamsize i = 0; i < n; ++i)
            Add(s[i]);
        return n;
    }
    int sync() override
    {
        const char* p = out_.data();
        size_t left = out_.size();
        while (left > 0) {
            // write may take fewer bytes than asked; the loop resumes at the rest, and an error or
            // a zero return reports failure with the unsent bytes still in out_.
            ssize_t n = ::write(fd_, p, left);
            if (n <= 0)
                return -1;
            p += n;
            left -= static_cast<size_t>(n);
        }
        out_.clear();
        return 0;
    }

private:
    static constexpr size_t kSize = 64 * 1024;
    void Add(char c)
    {
        if (c == '\n')
            out_ += '\r';
        out_ += c;
        // Flushing at 64 KiB keeps the buffer's memory flat however large the document grows.
        if (out_.size() >= kSize)
            sync();
    }
    int fd_;
    std::string out_;
};

struct Setup {
    Setup()
    {
        // The folders are made before InitDirectories; their results are not checked, so ones that
        // already exist are accepted.
        mkdir(dir.file("Data").c_str(), 0700);
        mkdir(dir.file("Data/Config").c_str(), 0700);
        app.CreateMembers();
        app.InitDirectories(dir.path());
        config = std::make_unique<CLashConfig>();
        // ok records whether the base configuration was written; each run checks it before timing
        // anything.
        ok = config->WriteBaseConfig();
    }
    std::string Written() const { return dir.file("Data/Config/config.yaml"); }
    std::string FloorFile() const { return dir.file("Data/Config/floor.yaml"); }

    velmor::test::TempDir dir;
    CApp app;
    std::unique_ptr<CLashConfig> config;
    bool ok = false;
};

Setup& Shared()
{
    // One setup built on first use and shared by all three registered sizes, so each run replaces
    // only the node list.
    static Setup setup;
    return setup;
}

// The floor: the same document through YAML::Emitter, streamed into a temporary file that
// is flushed to disk and renamed over the target.
// Not inlined, so that callgrind can count it alone (--toggle-collect=*EmitterWrite*).
__attribute__((noinline)) bool EmitterWrite(const std::string& path, CLashConfig& config, CApp& app)
{
    const std::string temp = path + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string secret = config.GetControllerSecret();
    const std::vector<std::string> rules = CLashConfig::RuleTexts(app.GetRouteMode());
    bool good = false;
    {
        // The inner scope destroys emitter, stream and buffer, flushing the tail before fsync and
        // close.
        CrlfFileBuf buffer(fd);
        std::ostream stream(&buffer);
        YAML::Emitter out(stream);
        EmitterSink sink(out);
        // Records stay read-locked while the document is emitted, since in.nodes points into the
        // live node list.
        auto lock = app.ReadRecords();
        FullConfigInput in;
        in.httpPort = config.GetHttpPort();
        in.socksPort = config.GetSocksPort();
        in.controllerPort = config.GetControllerPort();
        in.secret = secret;
        in.proxyMode = app.GetProxyMode();
        in.routeMode = app.GetRouteMode();
        in.nodes = &app.GetNodeList()->nodes;
        in.rules = &rules;
        CLashConfig::PutFullConfig(sink, in);
        good = out.good();
    }
    // fsync and close each run even after an earlier failure, because they come first in each
    // expression, and rename runs only when every step succeeded.
    good = fsync(fd) == 0 && good;
    good = close(fd) == 0 && good;
    return good && rename(temp.c_str(), path.c_str()) == 0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Upper median: for four sorted samples it takes index 2, the third.
    return v.empty() ? 0 : v[v.size() / 2];
}

double Min(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_WriteFullConfig(benchmark::State& state)
{
    Setup& s = Shared();
    if (!s.ok) {
        state.SkipWithError("no base configuration");
        return;
    }
    {
        std::vector<records::ServiceNode> nodes = BenchNodes(static_cast<size_t>(state.range(0)));
        // The lock is declared after nodes, so it is released first and the old list is freed
        // outside it.
        auto lock = s.app.WriteRecords();
        s.app.GetNodeList()->nodes.swap(nodes);
    }
    std::vector<double> ours, floor;
    size_t oursHeap = 0, floorHeap = 0;
    bool good = true;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // Both writers run in every iteration, ours first; the heap peak kept is the largest over
        // iterations, and good stays false after any failure.
        oursHeap = std::max(oursHeap, heap::PeakDuring([&] { good = s.config->WriteFullConfig() && good; }));
        auto t1 = Clock::now();
        floorHeap = std::max(floorHeap, heap::PeakDuring([&] { good = EmitterWrite(s.FloorFile(), *s.config, s.app) && good; }));
        auto t2 = Clock::now();
        ours.push_back(Ms(t1 - t0));
        floor.push_back(Ms(t2 - t1));
    }
    const std::string written = velmor::test::ReadFile(s.Written());
    // The files must match byte for byte, or no counters are reported.
    if (!good || written != velmor::test::ReadFile(s.FloorFile())) {
        state.SkipWithError("the two files differ or one was not written");
        return;
    }
    const double fileMb = static_cast<double>(written.size()) / 1e6;
    state.counters["file_MB"] = fileMb;
    state.counters["write_ms"] = Median(ours);
    state.counters["emitter_ms"] = Median(floor);
    // Above 1 means WriteFullConfig is slower: 12 ms against 8 ms gives 1.5.
    state.counters["ratio_median"] = Median(ours) / Median(floor);
    state.counters["ratio_min"] = Min(ours) / Min(floor);
    state.counters["write_heap_MB"] = static_cast<double>(oursHeap) / 1e6;
    state.counters["emitter_heap_MB"] = static_cast<double>(floorHeap) / 1e6;
    // Our writer's peak heap per megabyte of output.
    state.counters["heap_per_file"] = static_cast<double>(oursHeap) / 1e6 / fileMb;
}
// Iteration counts shrink as the node count grows, from 200 at 100 nodes to 5 at 50000.
BENCHMARK(BM_WriteFullConfig)->Arg(100)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFullConfig)->Arg(10000)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFullConfig)->Arg(50000)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

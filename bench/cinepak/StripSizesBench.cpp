// The sizes of our Cinepak frames' strips and chunks on large, grainy pictures, where they come
// nearest the 16-bit sizes that most decoders read, and what the copies cost and show. Clips are
// made at bench time with the ffmpeg command line; each is coded by our encoder in runs of
// kKeyframeInterval frames, as the workers code them. Per clip: frames, the copy's bytes, its
// largest frame, its strips, the strips and chunks of 64 KiB or more (which those decoders
// misread), the faults the strict reader finds, the mean luma PSNR of FFmpeg's decode against
// the source, the worst PSNR of our encoder's own picture against FFmpeg's decode (99: the
// same pictures), our encoder's CPU time, and how a decoder that reads the sizes as 16 bits (the
// tests' strict one) shows the frames: how many as FFmpeg does, and its mean luma PSNR against
// FFmpeg's decode.
// Usage: bench_cinepak_strips [lambda=N] [frames=N] [NAME]
#include "platform/media/cinepak/FrameEncoder.h"
#include "tests/cinepak/DecoderOracle.h"
#include "tests/cinepak/StrictReader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace platform::media::cinepak;

struct Scene {
    const char* name;
    int width;
    int height;
    const char* graph; // an ffmpeg lavfi source, {S} standing for the size
};

std::string WithSize(std::string graph, const std::string& size) {
    for (size_t at; (at = graph.find("{S}")) != std::string::npos;)
        graph.replace(at, 3, size);
    return graph;
}

struct Row {
    int frames = 0;
    long long bytes = 0;
    size_t largestFrame = 0;
    int strips = 0;
    int oversizedStrips = 0;
    int oversizedChunks = 0;
    size_t faults = 0;
    double psnr = 0;         // mean over frames
    double ownWorst = 99;    // our picture against FFmpeg's decode
    double cpu = 0;          // seconds our encoder took, one thread
    int sixteenBitRight = 0; // frames a decoder reading 16-bit sizes shows as FFmpeg does
    double sixteenBit = 0;   // its mean PSNR against FFmpeg's decode
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

Row Measure(const std::string& rgbPath, int width, int height, int lambda) {
    Row row;
    std::ifstream in(rgbPath, std::ios::binary);
    FrameEncoder encoder(width, height, lambda);
    const CodedSize& coded = encoder.Size();
    cinepak_clips::DecoderOracle oracle(width, height);
    cinepak_clips::SixteenBitDecoder sixteenBit(coded.paddedWidth, coded.paddedHeight);
    const size_t bytes = size_t(width) * height * 3;
    std::vector<uint8_t> frame(bytes), own(bytes), decoded, packet;
    std::vector<std::string> faults;
    for (int i = 0; in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(bytes)); ++i) {
        const bool keyframe = i % kKeyframeInterval == 0;
        if (keyframe)
            encoder.Restart();
        const double before = ThreadCpuSeconds();
        encoder.Encode(frame.data(), width * 3, keyframe, packet);
        row.cpu += ThreadCpuSeconds() - before;
        const cinepak_clips::FrameWalk walk = cinepak_clips::WalkCinepakFrame(
            packet.data(), packet.size(), coded.paddedWidth, coded.paddedHeight, i, &faults);
        row.largestFrame = std::max(row.largestFrame, packet.size());
        row.bytes += static_cast<long long>(packet.size());
        row.strips += walk.strips;
        row.oversizedStrips += walk.oversizedStrips;
        row.oversizedChunks += walk.oversizedChunks;
        encoder.Reconstruction(own.data(), width * 3);
        if (!oracle.Decode(packet, &decoded)) {
            faults.push_back("frame " + std::to_string(i) + ": FFmpeg refused it");
            continue;
        }
        row.psnr += cinepak_clips::PsnrLuma(decoded, frame);
        sixteenBit.Decode(packet.data(), packet.size());
        row.sixteenBitRight += sixteenBit.Picture() == decoded ? 1 : 0;
        row.sixteenBit += cinepak_clips::PsnrLuma(sixteenBit.Picture(), decoded);
        row.ownWorst = std::min(row.ownWorst, cinepak_clips::PsnrRgb(decoded, own));
        ++row.frames;
    }
    row.psnr /= std::max(1, row.frames);
    row.sixteenBit /= std::max(1, row.frames);
    row.faults = faults.size();
    if (!faults.empty())
        std::printf("    first fault: %s\n", faults.front().c_str());
    return row;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int lambda = kDefaultLambda;
    int frames = 2 * kKeyframeInterval;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "lambda=", 7) == 0)
            lambda = std::atoi(argv[i] + 7);
        else if (std::strncmp(argv[i], "frames=", 7) == 0)
            frames = std::max(1, std::atoi(argv[i] + 7));
        else
            only = argv[i];
    }
    char dir[] = "/tmp/bench_cinepak_strips_XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    // Heavy grain over a moving pattern, as a dim camera gives, and the pattern alone.
    const char* grain = "testsrc2=s={S}:r=10,noise=alls=24:allf=t:all_seed=7";
    const char* pattern = "testsrc2=s={S}:r=10";
    const Scene scenes[] = {
        {"pattern", 640, 480, pattern},  {"grain", 800, 600, grain},
        {"pattern", 1280, 720, pattern}, {"grain", 1024, 768, grain},
        {"grain", 1280, 720, grain},     {"pattern", 1920, 1080, pattern},
        {"grain", 1920, 1080, grain},
    };
    std::printf("lambda %d, %d frames a clip\n", lambda, frames);
    std::printf("%-20s %7s %11s %10s %7s %13s %13s %7s %9s %9s %9s %12s %9s\n", "clip", "frames",
                "bytes", "largest", "strips", "strips 64 KiB", "chunks 64 KiB", "faults", "PSNR-Y",
                "own/FFmpeg", "our CPU s", "16-bit right", "16-bit dB");
    for (const Scene& scene : scenes) {
        const std::string size = std::to_string(scene.width) + "x" + std::to_string(scene.height);
        const std::string name = std::string(scene.name) + " " + size;
        if (!only.empty() && name.find(only) == std::string::npos)
            continue;
        const std::string rgb = std::string(dir) + "/clip.rgb";
        const std::string command = "ffmpeg -v error -y -nostdin -f lavfi -i \"" +
                                    WithSize(scene.graph, size) + "\" -frames:v " +
                                    std::to_string(frames) + " -pix_fmt rgb24 -f rawvideo " + rgb;
        if (std::system(command.c_str()) != 0) {
            std::printf("%-20s failed to make the clip\n", name.c_str());
            continue;
        }
        const Row row = Measure(rgb, scene.width, scene.height, lambda);
        std::printf("%-20s %7d %11lld %10zu %7d %13d %13d %7zu %9.2f %9.2f %9.2f %12d %9.2f\n",
                    name.c_str(), row.frames, row.bytes, row.largestFrame, row.strips,
                    row.oversizedStrips, row.oversizedChunks, row.faults, row.psnr, row.ownWorst,
                    row.cpu, row.sixteenBitRight, row.sixteenBit);
        std::remove(rgb.c_str());
    }
    rmdir(dir);
    return 0;
}

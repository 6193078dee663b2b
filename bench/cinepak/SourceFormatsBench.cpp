// Our Cinepak encoder against FFmpeg's on each source format a clip may come in, frame by frame.
// Per format and clip (made at bench time with the ffmpeg command line: grainy shading with a
// sharp pattern, a third of it dark, a Mandelbrot zoom with noise, and a grainy camera-like pan),
// both encoders code the same RGB frames FFmpeg decodes from the source; each frame's luma PSNR
// against the source is measured by FFmpeg. Prints the worst frame and the mean of ours minus
// FFmpeg's (dB), the size ratio ours / FFmpeg's, our encoder's CPU time and FFmpeg's (one thread)
// against ours. MISSED marks a frame more than 0.5 dB behind.
// Usage: bench_cinepak_formats [-v] [lambda=N] [keep=DIR] [NAME]
//   -v        every frame's difference and size ratio too
//   lambda=N  our weight on bits (the encoder's default otherwise)
//   keep=DIR  a folder keeping the clips and FFmpeg's copies for the next run (which then shows
//             no FFmpeg CPU time)
//   NAME      a part of the clip and source names to run alone
#include "platform/media/cinepak/FrameEncoder.h"

#include <sys/resource.h>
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
    std::string graph; // an ffmpeg -filter_complex graph
};

struct Format {
    const char* name;
    const char* encoder; // ffmpeg's arguments for the source's video
    bool bRgb;           // an RGB source: measured against its RGB24 frames, see FramePsnr
};

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU time of the children waited for so far.
double ChildCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

bool Run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// The bytes of each of a file's video packets, as ffprobe lists them (empty on failure).
std::vector<long long> VideoPacketBytes(const std::string& path) {
    const std::string command = "ffprobe -v error -select_streams v -show_entries packet=size "
                                "-of csv=p=0 " +
                                path;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::vector<long long> sizes;
    long long size = 0;
    while (std::fscanf(pipe, "%lld", &size) == 1)
        sizes.push_back(size);
    return pclose(pipe) == 0 ? sizes : std::vector<long long>{};
}

long long Sum(const std::vector<long long>& values) {
    long long total = 0;
    for (long long v : values)
        total += v;
    return total;
}

// Luma PSNR of each frame of a copy against a reference, read from FFmpeg's psnr statistics. The
// reference is the source, or for RGB sources the RGB24 frames both encoders coded: FFmpeg reads
// a 15-bit RGB source into YUV as if each 5-bit value were v << 3, about four levels darker than
// the RGB24 it decodes for the encoders (v << 3 | v >> 2), an offset that would swamp the coding
// error. For 24-bit and palette sources both references are the same pictures.
std::vector<double> FramePsnr(const std::string& copyInput, const std::string& source,
                              const std::string& stats) {
    if (!Run("ffmpeg -v error -nostdin " + copyInput + " " + source +
             " -lavfi \"[0:v]format=yuv444p[a];[1:v]format=yuv444p[b];[a][b]psnr=stats_file=" +
             stats + "\" -f null -"))
        return {};
    std::ifstream in(stats);
    std::vector<double> psnr;
    std::string word;
    while (in >> word)
        if (word.rfind("psnr_y:", 0) == 0)
            psnr.push_back(std::atof(word.c_str() + 7));
    return psnr;
}

// Codes the raw RGB24 frames with our encoder; writes what the decoder shows, returns each
// packet's bytes.
std::vector<long long> EncodeOurs(const std::string& rgbPath, int width, int height, int lambda,
                                  const std::string& out) {
    std::ifstream in(rgbPath, std::ios::binary);
    std::ofstream shown(out, std::ios::binary);
    FrameEncoder encoder(width, height, lambda);
    const size_t bytes = size_t(width) * height * 3;
    std::vector<uint8_t> frame(bytes), picture(bytes), packet;
    std::vector<long long> sizes;
    for (int i = 0; in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(bytes)); ++i) {
        // Each run from a keyframe starts afresh, as the encoder's workers code them.
        const bool keyframe = i % kKeyframeInterval == 0;
        if (keyframe)
            encoder.Restart();
        encoder.Encode(frame.data(), width * 3, keyframe, packet);
        sizes.push_back(static_cast<long long>(packet.size()));
        encoder.Reconstruction(picture.data(), width * 3);
        shown.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(bytes));
    }
    return sizes;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool bEveryFrame = false;
    std::string only; // a part of the clip or source names to run alone
    std::string keep; // a folder keeping the clips and FFmpeg's copies from run to run
    int lambda = kDefaultLambda;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0)
            bEveryFrame = true;
        else if (std::strncmp(argv[i], "lambda=", 7) == 0)
            lambda = std::atoi(argv[i] + 7);
        else if (std::strncmp(argv[i], "keep=", 5) == 0)
            keep = argv[i] + 5;
        else
            only = argv[i];
    }
    char dir[] = "/tmp/bench_cinepak_formats_XXXXXX";
    if (keep.empty() && !mkdtemp(dir))
        return 1;
    const std::string d = keep.empty() ? std::string(dir) : keep;
    const Scene scenes[] = {
        {"grain 160x120", 160, 120,
         "testsrc2=s=160x120:r=10:d=3,gblur=sigma=6,noise=alls=6:allf=t:all_seed=11[g];"
         "testsrc2=s=160x120:r=10:d=3,format=gbrp[t];[g][t]blend=all_mode=average,split[a][b];"
         "[a]lutrgb=r=val*0.3:g=val*0.3:b=val*0.3,crop=56:120:0:0[dark];"
         "[b]crop=104:120:56:0[bright];[dark][bright]hstack"},
        {"mandel 320x240", 320, 240,
         "mandelbrot=s=320x240:r=10,trim=duration=3,noise=alls=4:allf=t:all_seed=5"},
        {"camera 640x480", 640, 480,
         "testsrc2=s=640x480:r=10:d=2,gblur=sigma=2,noise=alls=5:allf=t:all_seed=3,"
         "crop=600:440:x=4*n:y=2*n,scale=640:480"},
    };
    const Format formats[] = {
        {"mjpeg 4:4:4 full", "-c:v mjpeg -pix_fmt yuvj444p", false},
        {"mjpeg 4:2:2 full", "-c:v mjpeg -pix_fmt yuvj422p", false},
        {"mjpeg 4:2:0 full", "-c:v mjpeg -pix_fmt yuvj420p", false},
        {"mjpeg 4:4:4 limited", "-c:v mjpeg -pix_fmt yuv444p -color_range tv -strict -1", false},
        {"mjpeg 4:2:2 limited", "-c:v mjpeg -pix_fmt yuv422p -color_range tv -strict -1", false},
        {"mpeg-4 4:2:0", "-c:v mpeg4 -vtag DX50 -q:v 2", false},
        {"RGB24", "-c:v rawvideo -pix_fmt bgr24", true},
        {"15-bit RGB", "-c:v rawvideo -pix_fmt rgb555le", true},
        {"palette", "-c:v rawvideo -pix_fmt pal8", true},
    };
    std::printf("%-16s %-20s %9s %9s %11s %10s %11s\n", "clip", "source", "worst dB", "mean dB",
                "size ratio", "our CPU s", "FFmpeg/our");
    int missed = 0;
    int clip = 0;
    for (const Scene& scene : scenes) {
        double sceneCpu = 0;
        for (const Format& format : formats) {
            const std::string prefix = d + "/" + std::to_string(clip++);
            if (!only.empty() &&
                (std::string(scene.name) + " " + format.name).find(only) == std::string::npos)
                continue;
            const std::string source = prefix + "source.avi", rgb = prefix + "source.rgb";
            const std::string theirs = prefix + "theirs.avi", ours = d + "/ours.rgb";
            const bool bKept = !keep.empty() && access(theirs.c_str(), R_OK) == 0;
            const std::string size =
                std::to_string(scene.width) + "x" + std::to_string(scene.height);
            if ((!bKept && !Run("ffmpeg -v error -y -nostdin -filter_complex \"" + scene.graph +
                                "\" " + format.encoder + " " + source)) ||
                !Run("ffmpeg -v error -y -nostdin -i " + source + " -f rawvideo -pix_fmt rgb24 " +
                     rgb)) {
                std::printf("%-16s %-20s failed to make the clips\n", scene.name, format.name);
                ++missed;
                continue;
            }
            // Both encoders start from the same RGB frames.
            const double childBefore = ChildCpuSeconds();
            if (!bKept &&
                !Run("ffmpeg -v error -y -nostdin -threads 1 -f rawvideo -pix_fmt rgb24 -s " +
                     size + " -r 10 -i " + rgb + " -c:v cinepak " + theirs)) {
                std::printf("%-16s %-20s FFmpeg's encoder failed\n", scene.name, format.name);
                ++missed;
                continue;
            }
            const double theirCpu = ChildCpuSeconds() - childBefore;
            const double ourBefore = ProcessCpuSeconds();
            const std::vector<long long> ourBytes =
                EncodeOurs(rgb, scene.width, scene.height, lambda, ours);
            const double ourCpu = ProcessCpuSeconds() - ourBefore;
            sceneCpu += ourCpu;
            const std::string reference = "-f rawvideo -pix_fmt rgb24 -s " + size + " -r 10 -i ";
            const std::string original = format.bRgb ? reference + rgb : "-i " + source;
            const std::vector<double> our = FramePsnr(reference + ours, original, d + "/o");
            const std::vector<double> their = FramePsnr("-i " + theirs, original, d + "/t");
            const std::vector<long long> theirBytes = VideoPacketBytes(theirs);
            if (our.empty() || our.size() != their.size()) {
                std::printf("%-16s %-20s no PSNR (%zu / %zu frames)\n", scene.name, format.name,
                            our.size(), their.size());
                ++missed;
                continue;
            }
            // The psnr filter repeats the last frame of a shorter copy, so a kept copy cut short
            // (an interrupted run) would be measured against frames it does not have.
            if (theirBytes.size() != ourBytes.size()) {
                std::printf("%-16s %-20s FFmpeg's copy has %zu of %zu frames; remove it from the "
                            "kept folder\n",
                            scene.name, format.name, theirBytes.size(), ourBytes.size());
                ++missed;
                continue;
            }
            double worst = 1e9, mean = 0;
            std::string frames, sizes;
            for (size_t f = 0; f < our.size(); ++f) {
                worst = std::min(worst, our[f] - their[f]);
                mean += (our[f] - their[f]) / double(our.size());
                char cell[16];
                std::snprintf(cell, sizeof cell, " %.2f", our[f] - their[f]);
                frames += cell;
                std::snprintf(cell, sizeof cell, " %.2f",
                              double(ourBytes[f]) / double(theirBytes[f]));
                sizes += cell;
            }
            const bool ok = worst >= -0.5;
            missed += ok ? 0 : 1;
            std::printf("%-16s %-20s %9.2f %9.2f %11.2f %10.3f %11.1f%s\n", scene.name, format.name,
                        worst, mean, double(Sum(ourBytes)) / double(Sum(theirBytes)), ourCpu,
                        theirCpu / ourCpu, ok ? "" : " MISSED");
            if (bEveryFrame)
                std::printf("    dB:   %s\n    size: %s\n", frames.c_str(), sizes.c_str());
        }
        std::printf("%-16s %-20s %9s %9s %11s %10.3f\n", scene.name, "all formats", "", "", "",
                    sceneCpu);
    }
    if (keep.empty())
        Run("rm -rf " + d);
    std::printf("\n%s\n", missed ? "Some targets MISSED (marked above)." : "Every target met.");
    return 0;
}

/*
 * Times one complete ostrel-send run in a child process and measures what reaches the mail
 * program. SendClip makes a clip with ffmpeg, writes a Perl script to stand in as the mailer, and
 * starts the program with an environment that points to both that script and the answering
 * library. The script leaves its findings in a file named mailed beside itself, which SendClip
 * reads only after the child has ended. Without OSTREL_AUTOANSWER_LIB, nothing is run and the
 * result carries just a note.
 */
#include "EndToEnd.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace cinepak_bench {

namespace {

// Records the size of every attachment while the mail program runs (the copies are removed
// afterwards).
constexpr char kRecorder[] = R"(#!/usr/bin/perl
use strict;
use warnings;
(my $dir = $0) =~ s{/[^/]*$}{};
my ($query) = ($ARGV[0] // '') =~ /\?(.*)$/s;
open(my $out, '>', "$dir/mailed") or die;
for my $field (split /&/, $query // '') {
    next unless $field =~ s/^attach=//;
    $field =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
    print $out ((-s $field) // -1), " $field\n";
}
close $out;
)";

// Answers -1 when stat fails, so a missing file differs from an empty one.
long long FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

} // namespace

SendResult SendClip(const std::string& dir, int cores) {
    SendResult result;
#ifndef OSTREL_AUTOANSWER_LIB
    (void)dir;
    (void)cores;
    result.note = "not built: needs the tests' answering library";
    return result;
#else
    const std::string clip = dir + "/clip.avi";
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=s=640x480:r=30 -f lavfi -i "
                             "sine=frequency=440:sample_rate=22050 -t 10 -c:v mjpeg -q:v 8 "
                             "-c:a pcm_s16le -ac 2 " +
                             clip;
    if (std::system(make.c_str()) != 0) {
        result.note = "the clip could not be made";
        return result;
    }
    result.sourceBytes = FileSize(clip);
    const std::string recorder = dir + "/recorder";
    {
        // The temporary stream closes at the end of this statement, so the script is fully written
        // before anything runs it.
        std::ofstream(recorder) << kRecorder;
        ::chmod(recorder.c_str(), 0700);
    }
    const std::string tmp = dir + "/tmp";
    ::mkdir(tmp.c_str(), 0700);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // rfind(prefix, 0) is 0 on a match, so an entry is kept only if it matches none of the
        // five names; the values pushed below then have no inherited duplicates.
        if (entry.rfind("LD_PRELOAD=", 0) && entry.rfind("MAILER=", 0) &&
            entry.rfind("TMPDIR=", 0) && entry.rfind("QT_QPA_PLATFORM=", 0) &&
            entry.rfind("OSTREL_AUTOANSWER=", 0))
            env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back(std::string("LD_PRELOAD=") + OSTREL_AUTOANSWER_LIB);
    env.push_back("OSTREL_AUTOANSWER=101=check 1002;click 1");
    env.push_back("MAILER=" + recorder);
    env.push_back("TMPDIR=" + tmp);
    // These pointers refer into env's strings, so env must not grow or change from here until the
    // spawn.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = std::string(OSTREL_OUT_DIR) + "/ostrel-send";
    std::vector<char*> argv{program.data(), const_cast<char*>(clip.c_str()), nullptr};

    // The child inherits the affinity.
    cpu_set_t saved, set;
    sched_getaffinity(0, sizeof saved, &saved);
    CPU_ZERO(&set);
    // With CPUs 2, 3, 6, 7 and 9 allowed and cores = 4, this picks 2, 3, 6 and 7; with fewer
    // allowed than asked for, it takes them all.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &set);
            ++taken;
        }
    sched_setaffinity(0, sizeof set, &set);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir + "/log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the open above: the actions run in order, and stderr copies whatever stdout is
    // by then.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child already has its mask, so the bench gets its own CPUs back, even when the spawn
    // failed.
    sched_setaffinity(0, sizeof saved, &saved);
    if (spawned != 0) {
        result.note = "ostrel-send could not start";
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // An exit by signal or with a nonzero status counts as not run.
    result.bRan = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream mailed(dir + "/mailed");
    long long size = 0;
    std::string path;
    long long total = 0;
    int files = 0;
    // A line "52341 /x/clip.avi" gives size 52341; getline takes the rest, leaving the stream at
    // the next size.
    while (mailed >> size && std::getline(mailed, path)) {
        total += size;
        ++files;
    }
    // With no mailed file the loop reads nothing, so files is 0 and mailedBytes stays -1, which
    // the caller treats as failure.
    if (files == 1)
        result.mailedBytes = total;
    else
        result.note = "the mail program was handed " + std::to_string(files) + " files";
    // rmdir removes only empty directories, so these files go before main removes dir.
    std::remove((dir + "/mailed").c_str());
    std::remove((dir + "/log").c_str());
    std::remove(recorder.c_str());
    std::remove(clip.c_str());
    ::rmdir(tmp.c_str());
    return result;
#endif
}

} // namespace cinepak_bench

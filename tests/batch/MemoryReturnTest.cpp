// A host runs for days and calls the module again and again: what a call takes (decoded
// pictures, the imaging library's worker threads, the encoders' buffers) is given back when it
// returns. Measured on the process itself, around each call, after a first call has paid for
// what is set up once (Qt's fonts and styles, the libraries' tables).
#include "ostrel/ostrel.h"
#include "platform/ui/ResourceContext.h"
#include "resources/ResourceIds.h"
#include "tests/mail/MailRecorder.h"
#include "tests/media/AviFixtures.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <iostream>
#include <vector>

using mail_testing::MailRecorder;

namespace {

struct ProcessStatus {
    int64_t rssKB = -1;
    int threads = -1; // the idle pool threads of libvips and of the host's Qt not counted
};

int ThreadsNamed(const QByteArray& name) {
    int count = 0;
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

// The imaging library's worker threads. libvips keeps a worker that has finished its task for 15
// seconds in case more work comes, and then ends it; no call of its own ends them sooner short of
// shutting the library down for the process.
int VipsWorkers() {
    return ThreadsNamed("libvips worker");
}

// Qt's own pool threads of the host's application (image conversions and the like), which Qt
// ends after 30 idle seconds.
int QtPoolThreads() {
    return ThreadsNamed("Thread (pooled)");
}

ProcessStatus ReadStatus() {
    QFile file(QStringLiteral("/proc/self/status"));
    ProcessStatus status;
    if (!file.open(QIODevice::ReadOnly))
        return status;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words[0] == "VmRSS:")
            status.rssKB = words[1].toLongLong();
        else if (words.size() >= 2 && words[0] == "Threads:")
            status.threads = words[1].toInt();
    }
    status.threads -= VipsWorkers() + QtPoolThreads();
    return status;
}

class MemoryReturnTest : public ::testing::Test {
protected:
    // Photos of camera-like sizes with grain, moving content and three sizes, made by another
    // process so that this one holds only what the module leaves.
    QStringList Photos(const QString& prefix, int count) {
        QStringList paths;
        const char* sizes[] = {"3264x2448", "2592x1944", "4000x3000"};
        for (int part = 0; part < 3; ++part) {
            const int frames = count / 3 + (part < count % 3 ? 1 : 0);
            const QString pattern =
                m_recorder.WorkDir() + QStringLiteral("/%1-%2-%03d.jpg").arg(prefix).arg(part);
            EXPECT_EQ(
                testing_support::RunProgram(
                    "ffmpeg",
                    {"-v", "error", "-y", "-f", "lavfi", "-i",
                     QStringLiteral("testsrc2=s=%1:r=25,noise=alls=24:allf=t").arg(sizes[part]),
                     "-frames:v", QString::number(frames), "-q:v", "3", pattern}),
                0);
            for (int i = 1; i <= frames; ++i)
                paths.append(QString::asprintf(qPrintable(pattern), i));
        }
        return paths;
    }

    void Send(const QStringList& paths, int optionClick) {
        testing_support::ModalWatcher watcher([&](QWidget* modal) {
            if (qobject_cast<QMessageBox*>(modal)) {
                testing_support::CloseMessageBox(modal);
            } else if (modal->objectName() == "dlg101") {
                // Ticked, also when the dialog opens with the last send's choice.
                testing_support::SetCheck(modal, optionClick, true);
                testing_support::ClickControl(modal, platform::IDOK);
            }
        });
        std::vector<const char16_t*> pointers;
        for (const QString& path : paths)
            pointers.push_back(reinterpret_cast<const char16_t*>(path.utf16()));
        const OstrelPathList list{pointers.size(), pointers.data()};
        EXPECT_EQ(SendPicByEmail(&list), 1);
    }

    MailRecorder m_recorder;
};

constexpr int64_t kAllowedGrowthKB = 50 * 1024;

// Under the address sanitizer memory is the sanitizer's (it holds freed blocks back on purpose):
// only the threads are measured there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif

void ExpectGivenBack(const ProcessStatus& before, const ProcessStatus& after) {
    std::cout << "RSS " << before.rssKB << " kB before, " << after.rssKB << " kB after; "
              << before.threads << " threads before, " << after.threads << " after\n";
    if (kMeasuresMemory) {
        EXPECT_LT(after.rssKB - before.rssKB, kAllowedGrowthKB)
            << "RSS " << before.rssKB << " kB before, " << after.rssKB << " kB after";
    }
    EXPECT_EQ(after.threads, before.threads);
    // The imaging library's idle workers end by themselves.
    EXPECT_TRUE(testing_support::WaitFor([] { return VipsWorkers() == 0; }, 30000))
        << VipsWorkers() << " workers of the imaging library left";
}

} // namespace

TEST_F(MemoryReturnTest, AHundredPhotosLeaveNeitherMemoryNorThreadsBehind) {
    Send(Photos("warm", 4), IDC_RESIZE_PHOTOS);
    const QStringList photos = Photos("photo", 100);
    const ProcessStatus before = ReadStatus();
    Send(photos, IDC_RESIZE_PHOTOS);
    const ProcessStatus after = ReadStatus();
    ASSERT_EQ(m_recorder.Messages().size(), 2);
    EXPECT_EQ(m_recorder.Messages().last().attachments.size(), 100);
    ExpectGivenBack(before, after);
}

TEST_F(MemoryReturnTest, TwentyVideoSendsLeaveNeitherMemoryNorThreadsBehind) {
    const QString avi = m_recorder.WorkDir() + "/clip.avi";
    ASSERT_TRUE(avi_fixtures::MakeClip(avi, {1, true, 2.0, 15}));
    const QString movie = m_recorder.WorkDir() + "/phone.mov";
    ASSERT_EQ(testing_support::RunProgram("ffmpeg", {"-v",
                                                     "error",
                                                     "-y",
                                                     "-f",
                                                     "lavfi",
                                                     "-i",
                                                     "testsrc2=s=640x360:r=30",
                                                     "-f",
                                                     "lavfi",
                                                     "-i",
                                                     "sine=frequency=440:sample_rate=44100",
                                                     "-t",
                                                     "2",
                                                     "-c:v",
                                                     "mjpeg",
                                                     "-q:v",
                                                     "3",
                                                     "-c:a",
                                                     "pcm_s16le",
                                                     movie}),
              0);
    Send({avi, movie}, IDC_COMPRESS_VIDEOS);
    const ProcessStatus before = ReadStatus();
    for (int i = 0; i < 20; ++i)
        Send({avi, movie}, IDC_COMPRESS_VIDEOS);
    const ProcessStatus after = ReadStatus();
    ExpectGivenBack(before, after);
}

// The whole transcode of a file through the compression worker, as the progress dialog runs
// it: Cinepak and GSM 6.10, one file, its end reported by a posted message.
#include "ScratchFile.h"

#include "platform/base/PrivateMessage.h"
#include "video/AviCompMessages.h"
#include "video/AviCompWnd.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QWidget>
#include <cstdlib>

namespace {

// The worker's parent: notes the end of the file.
class EndRecorder : public QWidget {
public:
    int nEnds = 0;

protected:
    bool event(QEvent* event) override {
        if (auto* message = dynamic_cast<platform::PrivateMessageEvent*>(event);
            message && (message->Message() == WM_AVICOMP_COMPLETE ||
                        message->Message() == WM_AVICOMP_ABORTED)) {
            ++nEnds;
            return true;
        }
        return QWidget::event(event);
    }
};

QApplication* g_pApplication = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_pApplication = new QApplication(*argc, *argv); // lives as long as the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString source = fuzzing::WriteScratch(QStringLiteral("input.avi"), data, size);
    const QString target = fuzzing::ScratchFolder() + "/output.avi";
    QFile::remove(target);
    EndRecorder parent;
    {
        CAviCompWnd worker(&parent);
        if (worker.SelectVideoCompressor(QStringLiteral("Cinepak Codec by Radius"), -1.0) != 1 ||
            worker.SelectAudioCompressor(QStringLiteral("GSM 6.10")) != 1)
            std::abort();
        worker.SetSourceFile(source);
        worker.SetTargetFile(target);
        if (worker.StartCompression() == 1) {
            // Every started file ends with a report; one that has none within this long stalls
            // (a tiny input takes milliseconds; the bound leaves room for a loaded machine).
            QDeadlineTimer deadline(100000);
            while (parent.nEnds == 0 && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (parent.nEnds != 1)
                std::abort();
        }
    }
    QCoreApplication::sendPostedEvents();
    QFile::remove(target);
    return 0;
}

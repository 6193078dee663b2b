/*
 * Runs a compression worker under a recording parent widget and lets tests look into its graph.
 * The worker's reports arrive as events at MessageRecorder, which counts them; WaitForEnd watches
 * those counts. A test selects compressors, sets the files, starts the worker and then waits.
 */
#include "tests/video/WorkerFixture.h"

#include "platform/base/PrivateMessage.h"
#include "tests/support/TestSupport.h"
#include "video/AviCompMessages.h"

#include <QDir>
#include <algorithm>

int InspectedAviCompWnd::ConnectedPins() const {
    // Counts pins, not links: a link whose two pins both report it adds 2.
    int connected = 0;
    if (auto graph = Graph())
        for (const auto& filter : graph->EnumFilters())
            for (const auto& pin : filter->EnumPins())
                connected += pin->ConnectedTo() ? 1 : 0;
    return connected;
}

bool InspectedAviCompWnd::GraphHolds(const std::shared_ptr<platform::media::Filter>& filter) const {
    auto graph = Graph();
    if (!graph)
        return false;
    const auto filters = graph->EnumFilters();
    return std::find(filters.begin(), filters.end(), filter) != filters.end();
}

bool MessageRecorder::event(QEvent* event) {
    if (auto* message = dynamic_cast<platform::PrivateMessageEvent*>(event)) {
        if (message->Message() == WM_AVICOMP_COMPLETE) {
            ++nComplete;
            // Runs after the count has risen, so the callback already sees this completion.
            if (onComplete)
                onComplete();
            return true;
        }
        if (message->Message() == WM_AVICOMP_ABORTED) {
            ++nAborted;
            return true;
        }
    }
    return QWidget::event(event);
}

void WorkerTest::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    m_pWorker = std::make_unique<InspectedAviCompWnd>(&m_parent);
    m_pInspect = m_pWorker.get();
}

void WorkerTest::TearDown() {
    // Cleared first, so it never points at a destroyed worker; m_parent is still alive when the
    // worker goes.
    m_pInspect = nullptr;
    m_pWorker.reset();
}

QString WorkerTest::Clip(const QString& name, const avi_fixtures::ClipSpec& shape) {
    const QString path = Path(name);
    EXPECT_TRUE(avi_fixtures::MakeClip(path, shape)) << qPrintable(path);
    return path;
}

// A failed ASSERT leaves only this function; the calling test runs on, marked as failed.
void WorkerTest::SelectCompressors() {
    ASSERT_EQ(m_pWorker->SelectVideoCompressor("Cinepak Codec by Radius", -1.0), 1);
    ASSERT_EQ(m_pWorker->SelectAudioCompressor("GSM 6.10"), 1);
}

bool WorkerTest::WaitForEnd(int timeoutMs) {
    // Reports counted before this call are not seen, so call it right after the start, before
    // events are processed.
    const int before = m_parent.nComplete + m_parent.nAborted;
    return testing_support::WaitFor([&] { return m_parent.nComplete + m_parent.nAborted > before; },
                                    timeoutMs);
}

QStringList WorkerTest::PartialFiles() const {
    // Without QDir::Hidden, names that begin with a dot would be left out.
    return QDir(m_dir.path()).entryList(QStringList{"*.partial-*"}, QDir::Files | QDir::Hidden);
}

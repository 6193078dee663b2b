// A compression worker with a parent that records the worker's messages, clips in a private
// folder, and a look at the worker's graph.
#pragma once

#include "tests/media/AviFixtures.h"
#include "video/AviCompWnd.h"

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

// The worker with its graph and settings in view.
class InspectedAviCompWnd : public CAviCompWnd {
public:
    using CAviCompWnd::CAviCompWnd;
    auto Graph() const { return m_pGraph; }
    auto Splitter() const { return m_pSplitter; }
    auto Mux() const { return m_pMux; }
    auto Source() const { return m_pSource; }
    auto Writer() const { return m_pFileWriter; }
    auto VideoCompressor() const { return m_pVideoCompressor; }
    auto AudioCompressor() const { return m_pAudioCompressor; }
    QString VideoName() const { return m_strVideoCompressor; }
    QString AudioName() const { return m_strAudioCompressor; }
    double Quality() const { return m_dVideoQuality; }
    QString SourceFile() const { return m_strSourceFile; }
    bool IsRunning() const { return m_bRunning; }
    // Pins with a connection, over every filter of the graph.
    int ConnectedPins() const;
    bool GraphHolds(const std::shared_ptr<platform::media::Filter>& filter) const;
};

// The worker's parent: counts WM_AVICOMP_COMPLETE and WM_AVICOMP_ABORTED.
class MessageRecorder : public QWidget {
public:
    int nComplete = 0;
    int nAborted = 0;
    // Sees the worker's answer to these messages from inside the handler, as the dialog does.
    std::function<void()> onComplete;

protected:
    bool event(QEvent* event) override;
};

class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString Clip(const QString& name, const avi_fixtures::ClipSpec& shape = {});
    // Binds Cinepak and GSM as the progress dialog does.
    void SelectCompressors();
    // Runs the event loop until the worker has reported the end of a file.
    bool WaitForEnd(int timeoutMs = 120000);
    QStringList PartialFiles() const;

    QTemporaryDir m_dir;
    MessageRecorder m_parent;
    std::unique_ptr<InspectedAviCompWnd> m_pWorker;
    InspectedAviCompWnd* m_pInspect = nullptr; // the same worker, where a test looks at it
};

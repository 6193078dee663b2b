// The compression worker: a hidden child of the progress dialog that owns the filter graph,
// transcodes one video at a time (an AVI file into a Cinepak/GSM 6.10 AVI copy, an MP4, MOV, MKV,
// WebM or 3GP file into an H.264/AAC MP4 copy) and posts WM_AVICOMP_COMPLETE or
// WM_AVICOMP_ABORTED to its parent when a file ends.
#pragma once

#include "platform/media/Filter.h"
#include "platform/media/FilterGraph.h"
#include "platform/media/MediaInterfaces.h"

#include <QString>
#include <QWidget>
#include <memory>

// The first pin of pFilter with direction dir (and, with bUnconnectedOnly, no connection), in
// the filter's own order. False, with null stored, when there is none.
bool FindPin(const std::shared_ptr<platform::media::Filter>& pFilter,
             std::shared_ptr<platform::media::Pin>* ppPin, platform::media::PinDirection dir,
             bool bUnconnectedOnly);

class CAviCompWnd : public QWidget {
public:
    explicit CAviCompWnd(QWidget* pParent);
    ~CAviCompWnd() override;
    CAviCompWnd(const CAviCompWnd&) = delete;
    CAviCompWnd& operator=(const CAviCompWnd&) = delete;

    int SetSourceFile(QString path);
    int SetTargetFile(QString path);
    int SelectVideoCompressor(const QString& name, double quality);
    int SelectAudioCompressor(const QString& name);
    int StartCompression();
    void StopCompression();
    qint64 GetCurrentPosition();
    qint64 GetDuration();
    int OnGraphNotify(quintptr wParam, qintptr lParam);

protected:
    bool event(QEvent* event) override;

private:
    int ApplyVideoQuality(double quality);
    int ConnectGraph();
    void DisconnectAll();
    int DisconnectFilterPins(const std::shared_ptr<platform::media::Filter>& pFilter);
    int DisconnectPin(const std::shared_ptr<platform::media::Pin>& pPin);
    void RemoveAllFilters();
    void ReleaseCompressor(std::shared_ptr<platform::media::Filter>& pCompressor);

protected:
    // The graph and what the worker was asked for: a subclass may look, the worker alone changes
    // them.
    std::shared_ptr<platform::media::FilterGraph> m_pGraph;
    std::shared_ptr<platform::media::Filter> m_pMux;
    std::shared_ptr<platform::media::Filter> m_pSplitter;
    std::shared_ptr<platform::media::Filter> m_pVideoCompressor;
    std::shared_ptr<platform::media::Filter> m_pAudioCompressor;
    std::shared_ptr<platform::media::Filter> m_pSource;
    std::shared_ptr<platform::media::Filter> m_pFileWriter;
    std::shared_ptr<platform::media::MediaSeeking> m_pSeeking;
    std::shared_ptr<platform::media::MediaEvents> m_pEvents;
    QWidget* m_pParent; // not owned: the progress dialog
    QString m_strVideoCompressor;
    QString m_strAudioCompressor;
    double m_dVideoQuality = -1.0;
    QString m_strSourceFile;
    QString m_strTargetFile;
    qint64 m_llDuration = 0;
    bool m_bRunning = false;
    bool m_bMovieFilters = false; // the splitter and mux are the movie ones
    bool m_bSourceChanged = false;
    bool m_bTargetChanged = false;
};

// The main window's status bar during and after a run: the status text, shown
// at most every 50 ms while a run sets texts faster than anyone can read, and
// the progress bar beside it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>

class QProgressBar;
class QStatusBar;
class QTimer;

namespace quelvano {

// Where a run stands. Running: texts are shown at most every period.
// Counting: the run core is at work and the bar shows it: moving while
// Dispatched is 0 (still listing, no total yet), then Dispatched of Total
// documents handed out.
struct TRunProgress {
    bool Running = false;
    bool Counting = false;
    std::size_t Dispatched = 0;
    std::size_t Total = 0;
};

class TStatusDisplay : public QObject {
public:
    TStatusDisplay(QStatusBar& bar, QProgressBar& progressBar, QObject* parent = nullptr);

    // Asked at every showing: the bar moves at the texts' pace, never per document.
    std::function<TRunProgress()> Progress;

    // The text now; shown at once unless a run showed one in the last period
    // (then at its end).
    void SetText(const QString& text);
    const QString& Text() const { return text_; }
    // Shows the text and the progress now.
    void Show();

    static constexpr int kPeriodMs = 50;

private:
    TRunProgress CurrentProgress() const { return Progress ? Progress() : TRunProgress{}; }

    QStatusBar& bar_;
    QProgressBar& progressBar_;
    QString text_;
    QElapsedTimer shown_;
    QTimer* flush_;
};

}  // namespace quelvano

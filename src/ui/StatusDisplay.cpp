#include "StatusDisplay.h"

#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace quelvano {

TStatusDisplay::TStatusDisplay(QStatusBar& bar, QProgressBar& progressBar, QObject* parent)
    : QObject(parent), bar_(bar), progressBar_(progressBar), flush_(new QTimer(this)) {
    flush_->setSingleShot(true);
    connect(flush_, &QTimer::timeout, this, &TStatusDisplay::Show);
}

void TStatusDisplay::SetText(const QString& text) {
    text_ = text;
    // A run sets two texts per document; painting each would cost more than
    // searching a small document, and nobody reads 20,000 texts a second.
    if (!CurrentProgress().Running || !shown_.isValid() || shown_.elapsed() >= kPeriodMs) {
        Show();
    } else if (!flush_->isActive()) {
        flush_->start(kPeriodMs);
    }
}

void TStatusDisplay::Show() {
    flush_->stop();
    shown_.start();
    if (bar_.currentMessage() != text_) {
        bar_.showMessage(text_);
    }
    const TRunProgress progress = CurrentProgress();
    if (!progress.Running || !progress.Counting) {
        progressBar_.hide();
        return;
    }
    const int total = static_cast<int>(std::min<std::size_t>(progress.Total, INT_MAX));
    if (progress.Dispatched == 0) {
        progressBar_.setRange(0, 0);  // still listing: no total yet
    } else {
        progressBar_.setRange(0, total);
        progressBar_.setValue(static_cast<int>(std::min<std::size_t>(progress.Dispatched, total)));
    }
    progressBar_.show();
}

}  // namespace quelvano

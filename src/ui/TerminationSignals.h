// SIGINT, SIGTERM, SIGHUP and SIGQUIT for the window program: the first one
// reaches the window through its event loop (as a closing would), a second
// one ends the program at once, taking the converters and the run's files
// along.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace quelvano {

class TTerminationSignals : public QObject {
public:
    explicit TTerminationSignals(std::function<void()> onFirstSignal);
    ~TTerminationSignals() override;
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

private:
    void SignalArrived();

    std::function<void()> onFirstSignal_;
    QSocketNotifier* notifier_ = nullptr;
    int signalsSeen_ = 0;
};

}  // namespace quelvano

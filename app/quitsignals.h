// The signals by which the system tells the program to quit: SIGTERM (the
// session ends, a service manager stops it, kill), SIGINT (Ctrl+C in the
// terminal it was started from) and SIGHUP (that terminal goes). While a
// QuitSignals lives, each of them ends the event loops as the end of the
// program's last window does, so main deletes the window, which takes the
// link down (the goodbye) and tells what the processor was not sent. A
// second signal of the same kind ends the process at once, for a program
// that no longer answers.
#ifndef TALVORINE_QUITSIGNALS_H
#define TALVORINE_QUITSIGNALS_H

#include <QObject>

class QSocketNotifier;

class QuitSignals : public QObject
{
    Q_OBJECT

public:
    // One at a time, on the GUI thread, once the application object exists.
    explicit QuitSignals(QObject* parent = nullptr);
    // The signals' usual dispositions back.
    ~QuitSignals() override;

private:
    void quit();

    QSocketNotifier* notifier = nullptr;
};

#endif // TALVORINE_QUITSIGNALS_H

// Run-time controls of the simulated processor in talvorine-sim.
//
// At start-up the program creates a control FIFO in the temporary folder and
// prints its path ("talvorine-sim: controls: <path>"). Each line written to
// it is one control:
//   unplug        pull the processor's USB cable
//   plug          plug it back in
//   silent        the processor stops answering (it stays plugged in)
//   answer        it answers again
//   refuse-open   it is listed but cannot be opened (permission denied)
//   allow-open    it can be opened again
//   late MS       it answers MS milliseconds late (0: on time again)
//   refuse CMD    it refuses every request of command CMD (hexadecimal,
//                 e.g. 0201), answering with its refusal status
//   accept CMD    it serves that command again
// The program prints one line per control applied ("talvorine-sim:
// unplugged", ...) and one per change of the link state ("talvorine-sim:
// link state 2 (connected)"), so a script can follow what happened.
#ifndef TALVORINE_SIMCONTROL_H
#define TALVORINE_SIMCONTROL_H

#include "dsp_sim.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

class SimControl : public QObject
{
    Q_OBJECT

public:
    SimControl(std::shared_ptr<dsp_sim::Processor> processor, QObject* parent = nullptr);
    ~SimControl() override;  // removes the FIFO

    // Creates the FIFO and prints its path; false (with a message on
    // standard error) when it cannot be made.
    bool start();
    QString fifoPath() const { return path; }

    // Applies one control and prints what was done; an unknown one is
    // printed as such and changes nothing (false).
    bool apply(const QString& control);

    // A command id of the refuse and accept controls: 1 to 4 hexadecimal
    // digits, "0x" in front allowed. False when text is not one.
    static bool parseCommand(const QString& text, quint16* command);

    // A line on standard output, flushed at once.
    static void print(const QString& line);
    static void printLinkState(int state);

private:
    void readControls();

    std::shared_ptr<dsp_sim::Processor> processor;
    QString path;
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray pending;
};

#endif // TALVORINE_SIMCONTROL_H

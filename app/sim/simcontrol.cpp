/*
 * Drives the simulator from outside through a named pipe: start creates a FIFO in the temp
 * directory named after the process id, opens it without blocking and hands its descriptor to a
 * socket notifier, so readControls runs on the event loop whenever text arrives. Text is gathered
 * into pending, cut into newline-ended lines, and each line goes to apply, which switches the fake
 * HID link or the shared simulated processor and prints the outcome on stdout. start must succeed
 * before any control is read, and the destructor closes and deletes the FIFO.
 */
#include "simcontrol.h"

#include "fakehid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SimControl::SimControl(std::shared_ptr<dsp_sim::Processor> simulated, QObject* parent)
    : QObject(parent)
    , processor(std::move(simulated))
{
}

SimControl::~SimControl()
{
    // fd stays negative when start never opened the pipe.
    if (fd >= 0)
        ::close(fd);
    // path is cleared only when mkfifo fails, so a FIFO that was created is removed even if
    // opening it failed.
    if (!path.isEmpty())
        QFile::remove(path);
}

bool SimControl::start()
{
    path = QDir(QDir::tempPath())
               .filePath(QStringLiteral("talvorine-sim-%1.ctl").arg(QCoreApplication::applicationPid()));
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    if (::mkfifo(native.constData(), 0600) != 0) {
        std::fprintf(stderr, "talvorine-sim: cannot create the control FIFO %s: %s\n", native.constData(),
                     std::strerror(errno));
        path.clear();
        return false;
    }
    // Opened for reading and writing: the open does not wait for a writer,
    // and the FIFO never reads as ended when a writer closes it.
    fd = ::open(native.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "talvorine-sim: cannot open the control FIFO %s: %s\n", native.constData(),
                     std::strerror(errno));
        // path is kept here so the destructor still deletes the FIFO that was made.
        return false;
    }
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SimControl::readControls);
    print(QStringLiteral("talvorine-sim: controls: %1").arg(path));
    return true;
}

void SimControl::readControls()
{
    char buffer[256];
    // Drains everything readable: the non-blocking read returns -1 once the pipe is empty, which
    // ends the loop.
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending.append(buffer, int(got));
    }
    int end;
    // For pending "plug\nlate 5", only "plug" is applied and "late 5" waits for its newline.
    while ((end = pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending.left(end)).trimmed();
        pending.remove(0, end + 1);
        if (!line.isEmpty())
            apply(line);
    }
    // A partial line over 1024 bytes is dropped rather than kept growing.
    if (pending.size() > 1024)
        pending.clear();  // no control is that long
}

// Accepts an optional 0x and one to four hex digits, so the value always fits 16 bits: "0x1A"
// gives 26, while "12345" or "0x" is rejected.
bool SimControl::parseCommand(const QString& text, quint16* command)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    if (digits.isEmpty() || digits.size() > 4)
        return false;
    for (const QChar c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())))
            return false;
    }
    *command = static_cast<quint16>(digits.toUInt(nullptr, 16));
    return true;
}

bool SimControl::apply(const QString& control)
{
    if (control == QLatin1String("unplug")) {
        fakehid::unplug();
        print(QStringLiteral("talvorine-sim: unplugged"));
    } else if (control == QLatin1String("plug")) {
        if (!fakehid::plugged())
            fakehid::plug_in(processor);
        print(QStringLiteral("talvorine-sim: plugged in"));
    } else if (control == QLatin1String("silent")) {
        processor->set_silent(true);
        print(QStringLiteral("talvorine-sim: silent"));
    } else if (control == QLatin1String("answer")) {
        processor->set_silent(false);
        print(QStringLiteral("talvorine-sim: answering"));
    } else if (control == QLatin1String("refuse-open")) {
        fakehid::refuse_open(true);
        print(QStringLiteral("talvorine-sim: refusing to open"));
    } else if (control == QLatin1String("allow-open")) {
        fakehid::refuse_open(false);
        print(QStringLiteral("talvorine-sim: opening allowed"));
    } else if (control.startsWith(QLatin1String("late "))) {
        bool ok = false;
        const int ms = control.mid(5).trimmed().toInt(&ok);
        // Delays outside 0 to 60000 ms, or text that is not a number, are treated as an unknown
        // control.
        if (!ok || ms < 0 || ms > 60000) {
            print(QStringLiteral("talvorine-sim: unknown control \"%1\"").arg(control));
            return false;
        }
        processor->set_latency(std::chrono::milliseconds(ms));
        print(QStringLiteral("talvorine-sim: answering %1 ms late").arg(ms));
    } else if (control.startsWith(QLatin1String("refuse ")) || control.startsWith(QLatin1String("accept "))) {
        const bool refuse = control.startsWith(QLatin1String("refuse "));
        quint16 command = 0;
        // Both prefixes are seven characters long, so mid(7) leaves just the command code.
        if (!parseCommand(control.mid(7), &command)) {
            print(QStringLiteral("talvorine-sim: unknown control \"%1\"").arg(control));
            return false;
        }
        // The processor refuses a request it will not carry out with the
        // refused status and no payload, and leaves its state as it was.
        processor->clear_faults(command);
        // The command's faults are cleared for both verbs; only refuse then adds the refused
        // answer.
        if (refuse)
            processor->add_fault(command, dsp_sim::Fault::answer(dsp_sim::status::kRefused));
        // The command is printed as four zero-padded hex digits, so 26 shows as 0x001a.
        print(QStringLiteral("talvorine-sim: %1 0x%2")
                  .arg(refuse ? QLatin1String("refusing") : QLatin1String("accepting"))
                  .arg(command, 4, 16, QLatin1Char('0')));
    } else {
        print(QStringLiteral("talvorine-sim: unknown control \"%1\"").arg(control));
        return false;
    }
    return true;
}

void SimControl::print(const QString& line)
{
    const QByteArray text = line.toLocal8Bit();
    // Flushing at once lets a script reading stdout through a pipe see each line as it is printed.
    std::fprintf(stdout, "%s\n", text.constData());
    std::fflush(stdout);
}

void SimControl::printLinkState(int state)
{
    static const char* const names[] = {"not linked", "connecting", "connected"};
    // Only states 0, 1 and 2 have names; any other value prints as unknown.
    const char* name = state >= 0 && state <= 2 ? names[state] : "unknown";
    print(QStringLiteral("talvorine-sim: link state %1 (%2)").arg(state).arg(QLatin1String(name)));
}

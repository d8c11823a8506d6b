// The simulated program driven through its controls, as a script drives
// it: the processor unplugged while linking and plugged back in, then
// falling silent, answering again and answering late, then told to quit,
// followed through the lines the program prints.
#include <QtTest>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The program's standard output, line by line, read in order.
class Output
{
public:
    explicit Output(QProcess& process)
        : process(process)
    {
    }

    // Waits for the next line (after the last one found) that contains text;
    // the lines passed over are kept in skipped().
    QString waitFor(const QString& text, int timeoutMs)
    {
        skippedLines.clear();
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (next < lines.size()) {
                const QString line = lines[next++];
                if (line.contains(text))
                    return line;
                skippedLines << line;
            }
            if (clock.elapsed() > timeoutMs || process.state() == QProcess::NotRunning)
                return QString();
            process.waitForReadyRead(50);
            partial += process.readAllStandardOutput();
            int end;
            while ((end = partial.indexOf('\n')) >= 0) {
                lines << QString::fromLocal8Bit(partial.left(end));
                partial.remove(0, end + 1);
            }
        }
    }

    QStringList skipped() const { return skippedLines; }
    QString all() const { return lines.join(QLatin1Char('\n')); }

private:
    QProcess& process;
    QByteArray partial;
    QStringList lines;
    QStringList skippedLines;
    int next = 0;
};

bool sendControl(const QString& fifo, const char* control)
{
    QFile f(fifo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray line = QByteArray(control) + '\n';
    return f.write(line) == line.size();
}

} // namespace

class SimProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void controlsDriveTheLink();
};

void SimProcessTest::controlsDriveTheLink()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), tmp.path());  // the single-instance lock and the FIFO
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));     // else the lock would live there
    env.insert(QStringLiteral("TALVORINE_SIM_MODEL"), QStringLiteral("KRVA524"));  // no model dialog
    // The processor answers late from the first request of the first link
    // on, so that link is still being read when the unplug comes, however
    // busy the machine is.
    env.insert(QStringLiteral("TALVORINE_SIM_LATE_MS"), QStringLiteral("500"));
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));

    QProcess sim;
    sim.setProcessEnvironment(env);
    sim.setWorkingDirectory(tmp.path());  // ./info.txt
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start(QStringLiteral(TALVORINE_SIM_EXE), QStringList());
    QVERIFY(sim.waitForStarted(10000));
    Output out(sim);
    auto expect = [&out](const char* text, int timeoutMs) {
        const QString line = out.waitFor(QLatin1String(text), timeoutMs);
        if (line.isEmpty())
            qWarning("no line with \"%s\" in:\n%s", text, qPrintable(out.all()));
        return !line.isEmpty();
    };

    const QString controls = out.waitFor(QStringLiteral("talvorine-sim: controls: "), 10000);
    QVERIFY2(!controls.isEmpty(), qPrintable(out.all()));
    const QString fifo = controls.section(QStringLiteral("controls: "), 1);
    QVERIFY(fifo.startsWith(tmp.path()));
    QVERIFY(expect("talvorine-sim: answering 500 ms late", 10000));

    // Unplugged while linking: back to not linked, and linked again once
    // plugged back in (the arrival is followed by an attempt 9 s later).
    const auto noLinkStateSkipped = [&out] {
        return !out.skipped().join(QLatin1Char('\n')).contains(QLatin1String("link state"));
    };
    QVERIFY(expect("link state 1 (connecting)", 10000));
    QVERIFY(sendControl(fifo, "unplug"));
    QVERIFY(expect("talvorine-sim: unplugged", 5000));
    QVERIFY2(noLinkStateSkipped(), "unplugged mid-link");
    QVERIFY(expect("link state 0 (not linked)", 5000));
    QVERIFY2(noLinkStateSkipped(), "no link came up");
    QVERIFY(sendControl(fifo, "late 0"));
    QVERIFY(expect("talvorine-sim: answering 0 ms late", 5000));
    QVERIFY(sendControl(fifo, "plug"));
    QVERIFY(expect("talvorine-sim: plugged in", 5000));
    QVERIFY(expect("link state 1 (connecting)", 15000));
    QVERIFY(expect("link state 2 (connected)", 10000));

    // Silent: the link is declared lost after 5 s; answering again, the
    // next attempt links.
    QVERIFY(sendControl(fifo, "silent"));
    QVERIFY(expect("talvorine-sim: silent", 5000));
    QElapsedTimer silence;
    silence.start();
    QVERIFY(expect("link state 0 (not linked)", 10000));
    qInfo("silent to not linked: %lld ms", silence.elapsed());
    QVERIFY(sendControl(fifo, "answer"));
    QVERIFY(expect("talvorine-sim: answering", 5000));
    QVERIFY(expect("link state 1 (connecting)", 15000));
    QVERIFY(expect("link state 2 (connected)", 10000));

    QVERIFY(sendControl(fifo, "late 50"));
    QVERIFY(expect("talvorine-sim: answering 50 ms late", 5000));
    QVERIFY(sendControl(fifo, "late 0"));
    QVERIFY(expect("talvorine-sim: answering 0 ms late", 5000));

    QVERIFY(sendControl(fifo, "bogus"));
    QVERIFY(expect("talvorine-sim: unknown control \"bogus\"", 5000));
    QVERIFY(sendControl(fifo, "late soon"));
    QVERIFY(expect("talvorine-sim: unknown control \"late soon\"", 5000));

    // Told to quit by a signal (the session ends, a service manager stops
    // it, Ctrl+C in its terminal), the program ends as when its event loop
    // ends: the window takes the link down before the program exits.
    QCOMPARE(sim.state(), QProcess::Running);
    sim.terminate();
    QVERIFY(expect("link state 0 (not linked)", 10000));
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
}

QTEST_GUILESS_MAIN(SimProcessTest)
#include "test_simprocess.moc"

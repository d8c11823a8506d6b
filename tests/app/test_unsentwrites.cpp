// The words for edits a link did not carry, as the English user reads them:
// each kind of write, and the one message that gathers them.
#include "appdata.h"
#include "unsentwrites.h"
#include "xdsp_filter_types.h"
#include "xdsp_product_v2.h"

#include <QtTest>

#include <QCoreApplication>
#include <QTranslator>

Q_DECLARE_METATYPE(DeviceWrite)

class UnsentWritesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void eachKindNamesItsValue_data();
    void eachKindNamesItsValue();
    void namesOnlyWhatDiffersFromTheHeld_data();
    void namesOnlyWhatDiffersFromTheHeld();
    void oneMessage_data();
    void oneMessage();
    void writeThatChangesNothingIsLeftOut();
    void unansweredWritesAreToldApart();

private:
    // Must outlive its installation, since the application keeps only a pointer to an installed
    // translator.
    QTranslator english;
};

void UnsentWritesTest::initTestCase()
{
    // Every expected text below is the English translation. A failed load fails initTestCase, and
    // then no test function runs.
    QVERIFY(english.load(QStringLiteral(":/qt/app_en.qm")));
    QCoreApplication::installTranslator(&english);
}

void UnsentWritesTest::cleanupTestCase()
{
    QCoreApplication::removeTranslator(&english);
}

void UnsentWritesTest::eachKindNamesItsValue_data()
{
    QTest::addColumn<DeviceWrite>("write");
    QTest::addColumn<QString>("text");
    // Output index 2 is named "Output 3", and the negative gain is written with the minus sign
    // U+2212, not a hyphen.
    QTest::newRow("output state") << DeviceWrite(OutputStateWrite{2, 1, -12.3f, 1, true})
                                  << QString::fromUtf8("Output 3 gain \u221212.3 dB, muted, phase inverted");
    // With the invert and mute fields 0, the text names only the gain.
    QTest::newRow("gain only") << DeviceWrite(OutputStateWrite{0, 0, 0.0f, 0, true}) << "Output 1 gain 0.0 dB";
    // Band index 3 is named "band 4"; Q is shown with three decimals and the gain with one.
    QTest::newRow("band") << DeviceWrite(BandWrite{0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 3.0f})
                          << "Output 1 EQ band 4: 1000 Hz, Q 1.414, 3.0 dB";
    // Per these rows, a CrossoverWrite with true names a high-pass and with false a low-pass; its
    // fourth and sixth fields choose the filter and slope words.
    QTest::newRow("high-pass") << DeviceWrite(CrossoverWrite{1, true, 1, 0, 80.0f, 3})
                               << "Output 2 high-pass 80 Hz, Butterworth, 24dB/Oct";
    QTest::newRow("low-pass, linear phase") << DeviceWrite(CrossoverWrite{0, false, 1, 3, 5000.0f, 7})
                                            << "Output 1 low-pass 5000 Hz, Linear Phase, 48dB/Oct";
    // With the enable field 0, the text says only "off", whatever the frequency.
    QTest::newRow("low-pass off") << DeviceWrite(CrossoverWrite{1, false, 0, 0, 8000.0f, 3}) << "Output 2 low-pass off";
    QTest::newRow("equaliser bypassed") << DeviceWrite(EqSwitchWrite{0, false, false}) << "Output 1 equaliser bypassed";
    QTest::newRow("equaliser on") << DeviceWrite(EqSwitchWrite{4, true, true}) << "Output 5 equaliser on";
    // -0.01 rounds to one decimal as 0.0 and is written with no minus sign.
    QTest::newRow("master, a hair below 0 dB") << DeviceWrite(MasterVolumeWrite{-0.01f, 0}) << "Master volume 0.0 dB";
    QTest::newRow("master muted") << DeviceWrite(MasterVolumeWrite{6.0f, 1}) << "Master volume 6.0 dB, muted";
    // The input volume is prefixed with whatever AppData::sourceName gives for the source, so the
    // expected text follows that function.
    QTest::newRow("input volume: the source's own")
        << DeviceWrite(SettingWrite{SettingWrite::InputVolume, XDSP_SRC_AUX, 0, 37})
        << AppData::sourceName(XDSP_SRC_AUX) + QStringLiteral(" input volume 37");
    QTest::newRow("power saving on, seconds") << DeviceWrite(SettingWrite{SettingWrite::PowerSave, 0, 1, 120})
                                              << "Power saving mode on, 120 s";
    // The start-up delay value counts tenths of a second, so 15 gives 1.5 s, while the
    // power-saving 120 stays in seconds.
    QTest::newRow("start-up delay, tenths") << DeviceWrite(SettingWrite{SettingWrite::StartupDelay, 0, 0, 15})
                                            << "Power-on delay 1.5 s";
    QTest::newRow("noise gate") << DeviceWrite(SettingWrite{SettingWrite::NoiseGate, 0, 0, 7}) << "Noise gate 7";
}

void UnsentWritesTest::eachKindNamesItsValue()
{
    QFETCH(DeviceWrite, write);
    QFETCH(QString, text);
    QCOMPARE(unsentWriteText(write), text);
}

// With a held value given, only the fields that differ from it are named, and a write equal to
// what is held gives an empty string.
void UnsentWritesTest::namesOnlyWhatDiffersFromTheHeld_data()
{
    QTest::addColumn<DeviceWrite>("write");
    QTest::addColumn<DeviceWrite>("held");
    QTest::addColumn<QString>("text");
    QTest::newRow("gain of a muted output") << DeviceWrite(OutputStateWrite{0, 0, -5.0f, 1, true})
                                            << DeviceWrite(OutputStateWrite{0, 0, 0.0f, 1, false})
                                            << QString::fromUtf8("Output 1 gain \u22125.0 dB");
    QTest::newRow("unmute") << DeviceWrite(OutputStateWrite{0, 0, -5.0f, 0, false})
                            << DeviceWrite(OutputStateWrite{0, 0, -5.0f, 1, false}) << "Output 1 unmuted";
    QTest::newRow("gain and invert") << DeviceWrite(OutputStateWrite{2, 1, -3.0f, 0, true})
                                     << DeviceWrite(OutputStateWrite{2, 0, 0.0f, 0, false})
                                     << QString::fromUtf8("Output 3 gain \u22123.0 dB, phase inverted");
    QTest::newRow("invert undone") << DeviceWrite(OutputStateWrite{0, 0, 0.0f, 0, false})
                                   << DeviceWrite(OutputStateWrite{0, 1, 0.0f, 0, false}) << "Output 1 phase not inverted";
    // Differs from the held value only in the last field, with the same gain, so there is nothing
    // to name.
    QTest::newRow("output state as held") << DeviceWrite(OutputStateWrite{0, 1, -5.0f, 1, true})
                                          << DeviceWrite(OutputStateWrite{0, 1, -5.0f, 1, false}) << QString();
    QTest::newRow("master mute") << DeviceWrite(MasterVolumeWrite{-10.0f, 1}) << DeviceWrite(MasterVolumeWrite{-10.0f, 0})
                                 << "Master volume muted";
    // The master was already muted, so only the new gain is named.
    QTest::newRow("master gain of a muted master") << DeviceWrite(MasterVolumeWrite{-21.8f, 1})
                                                   << DeviceWrite(MasterVolumeWrite{0.0f, 1})
                                                   << QString::fromUtf8("Master volume \u221221.8 dB");
    QTest::newRow("band as held") << DeviceWrite(BandWrite{0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 3.0f})
                                  << DeviceWrite(BandWrite{0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 3.0f}) << QString();
}

void UnsentWritesTest::namesOnlyWhatDiffersFromTheHeld()
{
    QFETCH(DeviceWrite, write);
    QFETCH(DeviceWrite, held);
    QFETCH(QString, text);
    QCOMPARE(unsentWriteText(write, held), text);
}

void UnsentWritesTest::oneMessage_data()
{
    QTest::addColumn<QVector<DeviceWrite>>("unsent");
    QTest::addColumn<bool>("lost");  // else closed by the user before the processor answered
    QTest::addColumn<QStringList>("windows");
    QTest::addColumn<QString>("text");

    const DeviceWrite master = MasterVolumeWrite{-21.8f, 0};
    QTest::newRow("one write, lost") << QVector<DeviceWrite>{master} << true << QStringList()
                                     << QString::fromUtf8("Master volume \u221221.8 dB was not sent: the link to the processor was lost.");
    // Output 0 is written twice. Its line keeps the place of its first write, ahead of the master,
    // but shows the last value, −5.0 dB. Two or more settings switch to the heading and list form.
    QTest::newRow("a target twice: the last value") << QVector<DeviceWrite>{OutputStateWrite{0, 0, -1.0f, 0, true}, master,
                                                                            OutputStateWrite{0, 0, -5.0f, 0, true}}
                                                    << false << QStringList()
                                                    << QString::fromUtf8("These settings were not sent: the processor did not answer "
                                                                         "before the link was closed.\nOutput 1 gain \u22125.0 dB\n"
                                                                         "Master volume \u221221.8 dB");
    // With no writes, only the sentence about the closed window remains.
    QTest::newRow("a window") << QVector<DeviceWrite>{} << true << QStringList{"Delay"}
                              << "The \u201cDelay\u201d window was closed because the link to the processor was lost.";
    // The writes part and the windows part are separated by a blank line.
    QTest::newRow("a write and two windows") << QVector<DeviceWrite>{master} << true << QStringList{"Delay", "Mixer"}
                                             << QString::fromUtf8("Master volume \u221221.8 dB was not sent: the link to the processor "
                                                                  "was lost.\n\nThese windows were closed because the link to the "
                                                                  "processor was lost: Delay, Mixer");
    // No writes and no windows give an empty message.
    QTest::newRow("nothing") << QVector<DeviceWrite>{} << true << QStringList() << QString();
}

void UnsentWritesTest::oneMessage()
{
    QFETCH(QVector<DeviceWrite>, unsent);
    QFETCH(bool, lost);
    QFETCH(QStringList, windows);
    QFETCH(QString, text);
    QCOMPARE(unsentMessage(unsent, lost ? UnsentCause::LinkLost : UnsentCause::LinkClosedEarly, windows), text);
}

// The gain edit of a muted output would have changed nothing the processor
// does not hold: the message names the master volume alone.
void UnsentWritesTest::writeThatChangesNothingIsLeftOut()
{
    // Only output 0's state has a held value, a muted output at −5 dB. The write differs from it
    // only in its last field, so it names nothing and is dropped, while the master, with no held
    // value, is named in full.
    const HeldValue held = [](const WriteTarget& target) -> std::optional<DeviceWrite> {
        if (target == WriteTarget::outputState(0))
            return OutputStateWrite{0, 0, -5.0f, 1, false};
        return std::nullopt;
    };
    QCOMPARE(unsentMessage({OutputStateWrite{0, 0, -5.0f, 1, true}, MasterVolumeWrite{-21.8f, 0}},
                           UnsentCause::LinkLost, QStringList(), held),
             QString::fromUtf8("Master volume \u221221.8 dB was not sent: the link to the processor was lost."));
}

// The write in flight when the link went may have reached the processor:
// it is told apart from the writes that never left, for either cause.
void UnsentWritesTest::unansweredWritesAreToldApart()
{
    const DeviceWrite mute = OutputStateWrite{0, 0, -5.0f, 1, false};
    const DeviceWrite band = BandWrite{0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 3.0f};
    const DeviceWrite master = MasterVolumeWrite{-21.8f, 0};
    // Only the mute write counts as having been in flight.
    const MayHaveLanded inFlight = [mute](const DeviceWrite& w) { return w == mute; };
    // The in-flight write gets its own "may not have reached" sentence first. A single unsent
    // write then takes the one-line form, and two or more take the list form.
    QCOMPARE(unsentMessage({mute, band}, UnsentCause::LinkLost, QStringList(), HeldValue(), inFlight),
             QString::fromUtf8("Output 1 gain \u22125.0 dB, muted may not have reached the processor: the link to the "
                               "processor was lost.\n\nOutput 1 EQ band 4: 1000 Hz, Q 1.414, 3.0 dB was not sent: the "
                               "link to the processor was lost."));
    QCOMPARE(unsentMessage({mute, band, master}, UnsentCause::LinkClosedEarly, QStringList(), HeldValue(), inFlight),
             QString::fromUtf8("Output 1 gain \u22125.0 dB, muted may not have reached the processor: the processor did "
                               "not answer before the link was closed.\n\nThese settings were not sent: the processor "
                               "did not answer before the link was closed.\nOutput 1 EQ band 4: 1000 Hz, Q 1.414, 3.0 "
                               "dB\nMaster volume \u221221.8 dB"));
    // A newer value of the target that waited behind it never went out.
    const DeviceWrite unmuted = OutputStateWrite{0, 0, -5.0f, 0, false};
    // The newer unmuted value waited behind the in-flight mute, so the message reports only that
    // write as not sent and has no "may not have reached" part.
    QCOMPARE(unsentMessage({mute, unmuted}, UnsentCause::LinkLost, QStringList(), HeldValue(), inFlight),
             QString::fromUtf8("Output 1 gain \u22125.0 dB was not sent: the link to the processor was lost."));
}

QTEST_MAIN(UnsentWritesTest)
#include "test_unsentwrites.moc"

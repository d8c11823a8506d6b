// make_firmware: the image it writes from item files is one the library
// takes, item for item, and a wrong command line writes nothing.
#include "firmware_builder.h"

#include "xdsp_product_v2.h"

#include <QtTest>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Gives an empty array when the file cannot be opened, so a missing output image is read the same
// as an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the built make_firmware executable and gives its exit code; -1 covers both a run that has
// not ended within 30 s and one that did not exit normally, so a crash can never pass as an
// ordinary refusal.
int runTool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(TALVORINE_MAKE_FIRMWARE_EXE), arguments);
    if (!tool.waitForFinished(30000))
        return -1;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

} // namespace

class FirmwareToolTest : public QObject
{
    Q_OBJECT

private slots:
    void itemArguments_data();
    void itemArguments();
    void writesAnImageTheLibraryTakes();
    void refusesWrongCommandLines_data();
    void refusesWrongCommandLines();

private:
    // One temporary folder shared by every test function of this object, so files written by one
    // row are still there for the next.
    QTemporaryDir dir;
};

void FirmwareToolTest::itemArguments_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("file");
    // An item argument is NAME:VERSION:FILE. "1.06" puts major 1 in the high byte and minor 6 in
    // the low byte, giving 0x0106; a 0x prefix reads hex and a plain number reads decimal, so 262
    // is the same 0x0106.
    QTest::newRow("major.minor") << "MCU1:1.06:mcu.bin" << true << "MCU1" << 0x0106 << "mcu.bin";
    QTest::newRow("hex number") << "DSP1:0x0204:/tmp/d.bin" << true << "DSP1" << 0x0204 << "/tmp/d.bin";
    QTest::newRow("decimal number") << "BT:262:b" << true << "BT" << 262 << "b";
    // Only the first two colons split the fields, so a drive letter keeps its colon in the file;
    // "1.0" gives 0x0100.
    QTest::newRow("colon in the file") << "AMP1:1.0:C:/fw/amp.bin" << true << "AMP1" << 0x0100 << "C:/fw/amp.bin";
    // The refused rows mark the bounds: a five-character name, any empty field, a minor of 256, a
    // value past 65535, letters or a sign.
    QTest::newRow("name of five") << "MCU12:1.0:f" << false << "" << 0 << "";
    QTest::newRow("no name") << ":1.0:f" << false << "" << 0 << "";
    QTest::newRow("no file") << "MCU1:1.0:" << false << "" << 0 << "";
    QTest::newRow("no version") << "MCU1::f" << false << "" << 0 << "";
    QTest::newRow("minor above 255") << "MCU1:1.256:f" << false << "" << 0 << "";
    QTest::newRow("above 16 bits") << "MCU1:65536:f" << false << "" << 0 << "";
    QTest::newRow("not a number") << "MCU1:v1:f" << false << "" << 0 << "";
    QTest::newRow("negative") << "MCU1:-1:f" << false << "" << 0 << "";
    QTest::newRow("two fields") << "MCU1:f" << false << "" << 0 << "";
}

void FirmwareToolTest::itemArguments()
{
    QFETCH(QString, argument);
    QFETCH(bool, valid);
    QFETCH(QString, name);
    QFETCH(int, version);
    QFETCH(QString, file);
    std::string parsedName;
    std::string parsedFile;
    std::uint16_t parsedVersion = 0;
    // Only success is compared for a refused row; the out-parameters are checked just when parsing
    // succeeds.
    QCOMPARE(firmware::parseItemArgument(argument.toStdString(), &parsedName, &parsedVersion, &parsedFile), valid);
    if (!valid)
        return;
    QCOMPARE(QString::fromStdString(parsedName), name);
    QCOMPARE(int(parsedVersion), version);
    QCOMPARE(QString::fromStdString(parsedFile), file);
}

void FirmwareToolTest::writesAnImageTheLibraryTakes()
{
    QVERIFY(dir.isValid());
    // The DSP bytes are i*13 cut to a byte, so they vary (i = 20 gives 4), unlike the MCU's
    // constant fill; an item copied from the wrong offset would not match.
    const QByteArray mcu(1000, '\x5A');
    QByteArray dsp;
    for (int i = 0; i < 777; ++i)
        dsp.append(char(i * 13));
    for (const auto& item : {qMakePair(QStringLiteral("mcu.bin"), mcu), qMakePair(QStringLiteral("dsp.bin"), dsp)}) {
        QFile f(dir.filePath(item.first));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(item.second);
    }
    const QString out = dir.filePath(QStringLiteral("fw.bin"));
    QCOMPARE(runTool({"KRVA615", out, "MCU1:1.06:" + dir.filePath("mcu.bin"), "DSP1:0x0204:" + dir.filePath("dsp.bin")}),
             0);
    const QByteArray image = readAll(out);
    tOtaBin bin;
    // The parser returns the item count, here 2, with the items in command-line order.
    QCOMPARE(xdsp_otaBin_parse(image.constData(), image.size(), &bin), 2);
    QCOMPARE(QByteArray(bin.model), QByteArray("KRVA615"));
    QCOMPARE(QByteArray(bin.item[0].name), QByteArray("MCU1"));
    QCOMPARE(int(bin.item[0].version), 0x0106);
    QCOMPARE(QByteArray(bin.item[1].name), QByteArray("DSP1"));
    QCOMPARE(int(bin.item[1].version), 0x0204);
    // Each item carries its file's bytes after its 16-byte header.
    QCOMPARE(image.mid(int(bin.item[0].offset) + 16, int(bin.item[0].size) - 16), mcu);
    QCOMPARE(image.mid(int(bin.item[1].offset) + 16, int(bin.item[1].size) - 16), dsp);
}

void FirmwareToolTest::refusesWrongCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    // OUT and :IN are placeholders that each row gets replaced with real paths below.
    QTest::newRow("no item") << QStringList{"KRVA615", "OUT"};
    QTest::newRow("bad item") << QStringList{"KRVA615", "OUT", "MCU1-1.0-f"};
    QTest::newRow("missing file") << QStringList{"KRVA615", "OUT", "MCU1:1.0:/nonexistent/f.bin"};
    QTest::newRow("nine items") << (QStringList{"KRVA615", "OUT"} << QVector<QString>(9, QStringLiteral("MCU1:1.0:IN")).toList());
    QTest::newRow("model too long") << QStringList{"KRVA615KRVA615KRVA615", "OUT", "MCU1:1.0:IN"};
}

void FirmwareToolTest::refusesWrongCommandLines()
{
    QFETCH(QStringList, arguments);
    QVERIFY(dir.isValid());
    const QString in = dir.filePath(QStringLiteral("in.bin"));
    {
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("data");
    }
    const QString out = dir.filePath(QStringLiteral("refused.bin"));
    // Removes an image left by an earlier row, so the final check speaks only of this run.
    QFile::remove(out);
    arguments.replaceInStrings(QStringLiteral("OUT"), out);
    // Matching with the colon replaces only a file field that is exactly IN.
    arguments.replaceInStrings(QStringLiteral(":IN"), QStringLiteral(":") + in);
    // A positive exit code is needed; runTool's -1 for a hang or crash fails here.
    QVERIFY(runTool(arguments) > 0);
    QVERIFY(!QFile::exists(out));
}

QTEST_GUILESS_MAIN(FirmwareToolTest)
#include "test_firmwaretool.moc"

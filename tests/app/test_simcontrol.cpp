// The controls of the simulated program applied to a simulated processor
// that the device library is linked to: the words of the refuse and accept
// controls, and what a refusal does to the library's requests.
#include <QtTest>

#include "simcontrol.h"

#include "dsp_sim.h"
#include "xdsp_product_v2.h"

#include <cstdint>
#include <memory>

class SimControlTest : public QObject
{
    Q_OBJECT

private slots:
    void commandIds_data();
    void commandIds();
    void refusalLastsUntilAccepted();
};

void SimControlTest::commandIds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("command");
    QTest::newRow("four digits") << "0201" << true << 0x0201;
    QTest::newRow("0x prefix") << "0x0408" << true << 0x0408;
    QTest::newRow("short") << "201" << true << 0x0201;
    QTest::newRow("upper case") << "FFFF" << true << 0xFFFF;
    QTest::newRow("spaces") << " 0307 " << true << 0x0307;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("prefix only") << "0x" << false << 0;
    QTest::newRow("five digits") << "10201" << false << 0;
    QTest::newRow("not hex") << "02g1" << false << 0;
    QTest::newRow("signed") << "-201" << false << 0;
    QTest::newRow("two ids") << "0201 0301" << false << 0;
}

void SimControlTest::commandIds()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, command);
    quint16 parsed = 0;
    QCOMPARE(SimControl::parseCommand(text, &parsed), valid);
    if (valid)
        QCOMPARE(int(parsed), command);

    auto processor = std::make_shared<dsp_sim::Processor>("KRVA615");
    SimControl controls(processor);
    QCOMPARE(controls.apply(QStringLiteral("refuse ") + text), valid);
    QCOMPARE(controls.apply(QStringLiteral("accept ") + text), valid);
}

void SimControlTest::refusalLastsUntilAccepted()
{
    auto processor = std::make_shared<dsp_sim::Processor>("KRVA615");
    processor->set_receiver([](const std::uint8_t* data, std::size_t size) { xdsp_com_send_data(data, int(size)); });
    const tCommCfg cfg{&dsp_sim::Processor::write_callback, processor.get(), 4000};
    QCOMPARE(xdsp_open("KRVA615", 3, &cfg), 0);
    QCOMPARE(xdsp_dev_link(1, 0), 0);
    SimControl controls(processor);
    const auto heldGain = [&] {
        const dsp_sim::State s = processor->state();
        return dsp_sim::wire::u16(s.outputs[0].channel.data() + dsp_sim::channel_rec::kGain);
    };
    const std::uint16_t before = heldGain();

    // Refused twice, it takes one accept: the refusals do not pile up.
    QVERIFY(controls.apply(QStringLiteral("refuse 0201")));
    QVERIFY(controls.apply(QStringLiteral("refuse 0x201")));
    QCOMPARE(xdsp_audio_output_gain_set(0, 0, -12.0f, 0), int(XDSP_ERR_NOT_ALLOWED));
    QCOMPARE(heldGain(), before);
    // Other commands are served meanwhile.
    QCOMPARE(xdsp_dev_sys_set_main_volume(-20.0f, 0), 0);

    QVERIFY(controls.apply(QStringLiteral("accept 0201")));
    QCOMPARE(xdsp_audio_output_gain_set(0, 0, -12.0f, 0), 0);
    QCOMPARE(int(heldGain()), (60 - 12) * 10);

    processor->stop();  // nothing feeds the library any more
    xdsp_close();
}

QTEST_GUILESS_MAIN(SimControlTest)
#include "test_simcontrol.moc"

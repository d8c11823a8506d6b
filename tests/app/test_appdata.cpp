// AppData: status texts, source and speaker names, colours, model helpers
// and the language choice by locale.
#include "appdata.h"

#include <QtTest>

#include <type_traits>

// The shared integers change only through AppData's setters: no other code
// can assign them.
static_assert(!std::is_assignable<decltype((AppData::currentChannel)), int>::value
                  && !std::is_assignable<decltype((AppData::modelType)), int>::value
                  && !std::is_assignable<decltype((AppData::audioSource)), int>::value
                  && !std::is_assignable<decltype((AppData::matrixSource)), int>::value,
              "AppData's shared integers are written only by its setters");

// Qt Test runs each private slot as a test case, and every slot ending in _data fills a row table
// for the slot of the same name, which then reads one row at a time through QFETCH.
class TestAppData : public QObject
{
    Q_OBJECT

private slots:
    void errorText_data();
    void errorText();
    void sourceNamesRoundTrip();
    void sourceIndexOfUnknownText();
    void speakerName_data();
    void speakerName();
    void channelColor();
    void uiLanguage_data();
    void uiLanguage();
    void partnerPosition();
    void modelHelpers_data();
    void modelHelpers();
    void outputCountWithoutLibrary();
};

void TestAppData::errorText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // A default-constructed QString means no message. Codes 0, -2, -9, -16, -18, 100 and 1 all
    // expect it, so a caller can treat an empty result as nothing to show.
    const QString none;
    QTest::newRow("0 success") << 0 << none;
    QTest::newRow("-1") << -1 << QStringLiteral("连接失败，error：-1！");
    QTest::newRow("-2 not connected") << -2 << none;
    QTest::newRow("-3") << -3 << QStringLiteral("数据错误！");
    QTest::newRow("-4") << -4 << QStringLiteral("数据校验失败！");
    QTest::newRow("-5") << -5 << QStringLiteral("不允许的操作！");
    QTest::newRow("-6") << -6 << QStringLiteral("参数超出范围！");
    // Codes -7 and -8 reuse the texts of -5 and -6, so the table is not one text per code.
    QTest::newRow("-7 as -5") << -7 << QStringLiteral("不允许的操作！");
    QTest::newRow("-8 as -6") << -8 << QStringLiteral("参数超出范围！");
    QTest::newRow("-9 unused") << -9 << none;
    QTest::newRow("-10") << -10 << QStringLiteral("超时！");
    QTest::newRow("-11") << -11 << QStringLiteral("设备被占用！");
    QTest::newRow("-12") << -12 << QStringLiteral("设备未连接到电脑！");
    QTest::newRow("-13") << -13 << QStringLiteral("该型号不可使用！");
    QTest::newRow("-14") << -14 << QStringLiteral("数据已加密！");
    QTest::newRow("-15") << -15 << QStringLiteral("文件型号与设备不匹配！");
    QTest::newRow("-16 no data") << -16 << none;
    QTest::newRow("-17") << -17 << QStringLiteral("调音超过限制！");
    // -18 lies just past -17, the last code with a text, and the rows for 100 and 1 check that
    // positive codes also map to empty.
    QTest::newRow("-18") << -18 << none;
    QTest::newRow("100 link done") << 100 << none;
    QTest::newRow("1") << 1 << none;
}

void TestAppData::errorText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(AppData::errorText(code), text);
}

void TestAppData::sourceNamesRoundTrip()
{
    const QStringList names = {
        QStringLiteral("OFF"), QStringLiteral("低电平"), QStringLiteral("蓝牙音乐"),
        QStringLiteral("高电平"), QStringLiteral("光纤"), QStringLiteral("同轴"),
        QStringLiteral("USB"), QStringLiteral("设备"), QStringLiteral("蓝牙"),
        QStringLiteral("收音"), QStringLiteral("手机OTG"),
    };
    // Walks all 11 names, so sourceName and sourceIndex must be exact inverses for every index
    // from 0 to 10.
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(AppData::sourceName(i), names[i]);
        QCOMPARE(AppData::sourceIndex(names[i]), i);
    }
    // Both neighbours of the valid range give an empty string: -1 below it and 11 one past the
    // last name.
    QCOMPARE(AppData::sourceName(-1), QString());
    QCOMPARE(AppData::sourceName(11), QString());

    // The two setters get different indices (2 and 10), which shows that each name getter follows
    // its own shared value and not the other one.
    AppData::setAudioSource(2);
    AppData::setMatrixSource(10);
    QCOMPARE(AppData::audioSourceName(), names[2]);
    QCOMPARE(AppData::matrixSourceName(), names[10]);
    // Both sources are set back to index 3 so that the shared statics hold a known value for any
    // test that runs later.
    AppData::setAudioSource(3);
    AppData::setMatrixSource(3);
}

void TestAppData::sourceIndexOfUnknownText()
{
    // A text that names no source maps to 0, the same as "OFF".
    QCOMPARE(AppData::sourceIndex(QStringLiteral("蓝牙音")), 0);
    // Matching is exact. A prefix of a name, a lowercase "usb" and an empty string all give 0, so
    // a result of 0 cannot tell "OFF" apart from no match.
    QCOMPARE(AppData::sourceIndex(QStringLiteral("usb")), 0);
    QCOMPARE(AppData::sourceIndex(QString()), 0);
}

void TestAppData::speakerName_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("band");
    QTest::addColumn<QString>("name");
    const QString none;
    QTest::newRow("front left full") << 1 << 0 << QStringLiteral("前左全频");
    QTest::newRow("front left mid-tweeter") << 1 << 4 << QStringLiteral("前左中高频");
    // Some valid pairs have no name and return an empty string. Out-of-range input returns the
    // placeholder text instead. Band 6 names a left or right subwoofer only at positions 3 and 4,
    // and a plain one at position 6.
    QTest::newRow("front left subwoofer") << 1 << 6 << none;
    QTest::newRow("front right mid-woofer") << 2 << 5 << QStringLiteral("前右中低频");
    QTest::newRow("front right subwoofer") << 2 << 6 << none;
    QTest::newRow("rear left tweeter") << 3 << 1 << QStringLiteral("后左高频");
    QTest::newRow("rear left subwoofer") << 3 << 6 << QStringLiteral("左超低频");
    QTest::newRow("rear right woofer") << 4 << 3 << QStringLiteral("后右低频");
    QTest::newRow("rear right subwoofer") << 4 << 6 << QStringLiteral("右超低频");
    QTest::newRow("centre full") << 5 << 0 << QStringLiteral("中置全频");
    QTest::newRow("centre tweeter") << 5 << 1 << QStringLiteral("中置高频");
    QTest::newRow("centre midrange") << 5 << 2 << none;
    QTest::newRow("centre woofer") << 5 << 3 << QStringLiteral("中置低频");
    QTest::newRow("centre mid-woofer") << 5 << 5 << none;
    QTest::newRow("rear centre full") << 6 << 0 << none;
    QTest::newRow("rear centre tweeter") << 6 << 1 << QStringLiteral("后中置高频");
    QTest::newRow("rear centre midrange") << 6 << 2 << QStringLiteral("后中置中频");
    QTest::newRow("rear centre woofer") << 6 << 3 << none;
    QTest::newRow("subwoofer") << 6 << 6 << QStringLiteral("超低频");
    // Positions 7 and 8 ignore the band entirely, so even band 9 or -1 still gives the surround
    // name.
    QTest::newRow("surround left, any band") << 7 << 3 << QStringLiteral("左环绕");
    QTest::newRow("surround left, band 9") << 7 << 9 << QStringLiteral("左环绕");
    QTest::newRow("surround right, band -1") << 8 << -1 << QStringLiteral("右环绕");
    // An out-of-range position (0, 9, -1) or band (7, -1) gives the placeholder, not the empty
    // string used for valid pairs without a name.
    QTest::newRow("no position") << 0 << 0 << QStringLiteral("空");
    QTest::newRow("position 9") << 9 << 0 << QStringLiteral("空");
    QTest::newRow("position -1") << -1 << 1 << QStringLiteral("空");
    QTest::newRow("band 7") << 1 << 7 << QStringLiteral("空");
    QTest::newRow("band -1") << 6 << -1 << QStringLiteral("空");
}

void TestAppData::speakerName()
{
    QFETCH(int, position);
    QFETCH(int, band);
    QFETCH(QString, name);
    QCOMPARE(AppData::speakerName(position, band), name);
}

void TestAppData::channelColor()
{
    QCOMPARE(AppData::channelColor(0), QColor(QStringLiteral("#00aaf6")));
    QCOMPARE(AppData::channelColor(7), QColor(QStringLiteral("#fa9e4c")));
    QCOMPARE(AppData::channelColor(15), QColor(QStringLiteral("#28ff30")));
    // A colour built from a six-digit hex string is fully opaque, so alpha is 255.
    QCOMPARE(AppData::channelColor(3).alpha(), 255);
    // Indices 16 and -1 both fall back to white, so only 0 to 15 have their own colour.
    QCOMPARE(AppData::channelColor(16), QColor(Qt::white));
    QCOMPARE(AppData::channelColor(-1), QColor(Qt::white));
}

void TestAppData::uiLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("language");
    QTest::newRow("zh_CN") << "zh_CN" << 1;
    QTest::newRow("zh_SG") << "zh_SG" << 1;
    QTest::newRow("zh_TW") << "zh_TW" << 2;
    QTest::newRow("zh_HK") << "zh_HK" << 2;
    // zh_MO gives 0, unlike zh_TW and zh_HK, which give 2. Russian gives 4, and the other
    // non-Chinese locales shown give 3.
    QTest::newRow("zh_MO") << "zh_MO" << 0;
    QTest::newRow("ru_RU") << "ru_RU" << 4;
    QTest::newRow("en_US") << "en_US" << 3;
    QTest::newRow("de_DE") << "de_DE" << 3;
}

void TestAppData::uiLanguage()
{
    QFETCH(QString, locale);
    QFETCH(int, language);
    QCOMPARE(AppData::uiLanguage(QLocale(locale)), language);
}

void TestAppData::partnerPosition()
{
    // Each row is {position, expected partner}. The pairs are 1-2, 3-4, 7-8, 9-10 and 11-12, and
    // each pair works both ways. Positions 0, 5, 6, 13, 14 and -1 have no partner and give -1.
    const int expected[][2] = {{1, 2}, {2, 1}, {3, 4}, {4, 3}, {7, 8}, {8, 7}, {9, 10}, {10, 9},
                               {11, 12}, {12, 11}, {0, -1}, {5, -1}, {6, -1}, {13, -1}, {14, -1}, {-1, -1}};
    for (const auto& e : expected)
        QCOMPARE(AppData::partnerPosition(e[0]), e[1]);
}

void TestAppData::modelHelpers_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("maxFrequency");
    QTest::newRow("0") << 0 << "KRVA524" << 40000;
    QTest::newRow("1") << 1 << "KRVA615" << 40000;
    // PLW838 shares the 20000 limit of unknown models, while the other known models give 40000.
    QTest::newRow("2") << 2 << "PLW838" << 20000;
    QTest::newRow("3") << 3 << "TM702" << 40000;
    QTest::newRow("4") << 4 << "TM704" << 40000;
    QTest::newRow("5") << 5 << "TM706" << 40000;
    // Indices 6 and -1 are outside the known models. The expected name is compared character for
    // character, spelling included.
    QTest::newRow("6") << 6 << "unkown" << 20000;
    QTest::newRow("-1") << -1 << "unkown" << 20000;
}

void TestAppData::modelHelpers()
{
    QFETCH(int, model);
    QFETCH(QString, name);
    QFETCH(int, maxFrequency);
    QCOMPARE(AppData::modelName(model), name);
    // currentModelName and maxFrequency take no argument and read the shared modelType, so it is
    // set first.
    AppData::setModelType(model);
    QCOMPARE(AppData::currentModelName(), name);
    QCOMPARE(AppData::maxFrequency(), maxFrequency);
    // The EQ band count stays 31 for every model row, unknown ones included.
    QCOMPARE(AppData::eqBandCount(), 31);
    // The shared modelType is put back to 0 so that one row's model does not leak into the next
    // row or test.
    AppData::setModelType(0);
}

// The expected 0 holds only while nothing in this test binary has opened the device library.
void TestAppData::outputCountWithoutLibrary()
{
    // Nothing opened the device library: no outputs.
    QCOMPARE(AppData::outputCount(), 0);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which is enough here because only
// QColor, QLocale and strings are used and no widgets.
QTEST_GUILESS_MAIN(TestAppData)
#include "test_appdata.moc"

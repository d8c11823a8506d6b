// The car picture: which icon stands for which role, assignment and
// highlight of the icons, clicks; and the crossover label's drawing.
#include "appdata.h"
#include "appresources.h"
#include "widgets/carpicture.h"
#include "widgets/hornlab.h"
#include "widgets/xoverlab.h"

#include "xdsp_product_v2.h"

#include <QtTest>

#include <QImage>
#include <QSignalSpy>

namespace {

// Copies the label's current pixmap into an image, so tests can compare pixels with its stored
// pixmaps.
QImage shown(const HornLab* lab)
{
    return lab->pixmap(Qt::ReturnByValue).toImage();
}

// The largest red component in a column range of one row band.
int maxRed(const QImage& image, int x0, int x1, int y0, int y1)
{
    int red = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            red = qMax(red, qRed(image.pixel(x, y)) - qGreen(image.pixel(x, y)));
    return red;
}

QImage render(XoverLab& lab)
{
    // The black fill gives the drawn red a dark ground to stand out against.
    QImage image(lab.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    lab.render(&image);
    return image;
}

} // namespace

class TestCarPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void iconForRole_data();
    void iconForRole();
    void startsBlank();
    void sharedIconKeepsTheLastRole();
    void highlightFollowsTheCurrentAndLinkedOutput();
    void clicks();
    void hoverKeepsTheCheckedImage();

    void crossoverLabelShapes();

private:
    // Returns null when no HornLab of that name exists.
    HornLab* lab(CarHornWidget& w, const char* name) { return w.findChild<HornLab*>(QLatin1String(name)); }
};

void TestCarPicture::initTestCase()
{
    // Resources are set up before any widget is built; startsBlank relies on every icon's pixmaps
    // being non-null.
    AppResources::init();
    QCOMPARE(xdsp_open("KRVA615", 3, nullptr), 0);   // roles 1/0 2/0 3/0 4/0 5/0 0 0 0 3/6 4/6
}

void TestCarPicture::cleanupTestCase()
{
    xdsp_close();
}

void TestCarPicture::init()
{
    // Each test starts with output 0 as the current output, which the highlight checks depend on.
    AppData::setCurrentChannel(0);
}

void TestCarPicture::iconForRole_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("band");
    // Each row gives a role (position, band) and the object name of its icon, or an empty name
    // when no icon stands for that role.
    QTest::addColumn<QString>("icon");

    QTest::newRow("front left full") << 1 << 0 << "fl_mid_mtLab";
    QTest::newRow("front left midrange") << 1 << 2 << "fl_mid_mtLab";
    QTest::newRow("front right woofer") << 2 << 3 << "fr_woofer_mf_fullLab";
    QTest::newRow("front right mid-tweeter") << 2 << 4 << "fr_mid_tweeterLab";
    QTest::newRow("rear left mid-tweeter") << 3 << 4 << "rl_mid_mtLab";
    QTest::newRow("rear right sub") << 4 << 6 << "r_subwfLab";
    QTest::newRow("centre midrange") << 5 << 2 << "fc_midLab";
    QTest::newRow("centre tweeter") << 5 << 1 << "fc_tweeterLab";
    QTest::newRow("rear centre midrange") << 6 << 2 << "rc_midLab";
    QTest::newRow("sub") << 6 << 6 << "subwfLab";
    QTest::newRow("left surround, any band") << 7 << 3 << "l_surrLab";
    QTest::newRow("right surround") << 8 << 0 << "r_surrLab";
    QTest::newRow("none") << 0 << 0 << "";
    QTest::newRow("front sub") << 1 << 6 << "";
    QTest::newRow("centre mid-woofer") << 5 << 5 << "";
    QTest::newRow("rear centre full") << 6 << 0 << "";
    QTest::newRow("position 9") << 9 << 1 << "";
    QTest::newRow("band 7") << 3 << 7 << "";
}

void TestCarPicture::iconForRole()
{
    QFETCH(int, position);
    QFETCH(int, band);
    QFETCH(QString, icon);
    CarHornWidget w;
    HornLab* found = w.hornLabFor(position, band);
    // A null result compares as an empty QString, matching the rows with no icon.
    QCOMPARE(found ? found->objectName() : QString(), icon);
}

void TestCarPicture::startsBlank()
{
    CarHornWidget w;
    QCOMPARE(w.objectName(), QStringLiteral("CarHornWidgetClass"));
    QCOMPARE(w.linkedChannel, -1);
    const QList<HornLab*> labs = w.findChildren<HornLab*>();
    // 28 icons, all unassigned and showing the blank image.
    QCOMPARE(labs.size(), 28);
    for (HornLab* l : labs) {
        QVERIFY(!l->assigned);
        QVERIFY(!l->normalPixmap.isNull() && !l->hoverPixmap.isNull() && !l->checkPixmap.isNull());
        QCOMPARE(shown(l), l->blankPixmap().toImage());
    }
    // The blank image is 41 by 29 for the centre icon and 29 by 41 for the front-left icon; the
    // sub icon is 40 by 26.
    QCOMPARE(lab(w, "fc_midLab")->blankPixmap().size(), QSize(41, 29));
    QCOMPARE(lab(w, "fl_mid_mtLab")->blankPixmap().size(), QSize(29, 41));
    QCOMPARE(lab(w, "subwfLab")->size(), QSize(40, 26));
}

void TestCarPicture::sharedIconKeepsTheLastRole()
{
    CarHornWidget w;
    HornLab* shared = lab(w, "fl_mid_mtLab");
    // Outputs 0 and 2 hold (1, 0) and (1, 2), which share one icon; the icon keeps the role of
    // output 2, the later one.
    w.applySpeakerMap({1, 0, 1}, {0, 0, 2});
    QVERIFY(shared->assigned);
    QCOMPARE(shared->index, 1);
    QCOMPARE(shared->speaker, 2);
    // Output 0, the current one, plays (1, 0).
    QCOMPARE(shown(shared), shared->checkPixmap.toImage());

    // Releasing either role unassigns the icon.
    w.setSpeakerState(1, 0, false);
    QVERIFY(!shared->assigned);
    QCOMPARE(shared->index, -1);
    QCOMPARE(shown(shared), shared->blankPixmap().toImage());

    // Roles without an icon and position 0 change nothing.
    w.setSpeakerState(5, 5, true);
    w.setSpeakerState(0, 0, true);
    for (HornLab* l : w.findChildren<HornLab*>())
        QVERIFY(!l->assigned);

    w.setSpeakerState(7, 2, true);
    QVERIFY(lab(w, "l_surrLab")->assigned);
    QCOMPARE(lab(w, "l_surrLab")->speaker, 2);
    w.clearSpeakers();
    QVERIFY(!lab(w, "l_surrLab")->assigned);
    QCOMPARE(lab(w, "l_surrLab")->speaker, 2);   // the stored role stays
}

void TestCarPicture::highlightFollowsTheCurrentAndLinkedOutput()
{
    CarHornWidget w;
    QList<int> positions;
    QList<int> bands;
    // Each output's role is read from the library, so the map matches the opened model.
    for (int i = 0; i < AppData::outputCount(); ++i) {
        int p = 0;
        int b = 0;
        QCOMPARE(xdsp_audio_output_speaker_get(i, &p, &b), 0);
        positions << p;
        bands << b;
    }
    w.applySpeakerMap(positions, bands);   // output 0 is current: front-left full
    auto highlightedNames = [&] {
        QStringList names;
        for (HornLab* l : w.findChildren<HornLab*>())
            if (l->highlighted)
                names << l->objectName();
        names.sort();
        return names;
    };
    QCOMPARE(highlightedNames(), QStringList{"fl_mid_mtLab"});
    QCOMPARE(shown(lab(w, "fl_mid_mtLab")), lab(w, "fl_mid_mtLab")->checkPixmap.toImage());

    // linkedChannel adds a second output, so highlightChannel(0) now lights the icons of outputs 0
    // and 1.
    w.linkedChannel = 1;   // front-right full
    w.highlightChannel(0);
    QCOMPARE(highlightedNames(), QStringList({"fl_mid_mtLab", "fr_mid_mtLab"}));

    w.linkedChannel = -1;
    w.highlightChannel(9);   // right sub
    QCOMPARE(highlightedNames(), QStringList{"r_subwfLab"});
    // The icon that lost its highlight falls back to its normal image.
    QCOMPARE(shown(lab(w, "fl_mid_mtLab")), lab(w, "fl_mid_mtLab")->normalPixmap.toImage());

    // An output the library does not have: the highlight stays.
    w.highlightChannel(10);
    QCOMPARE(highlightedNames(), QStringList{"r_subwfLab"});
}

void TestCarPicture::clicks()
{
    CarHornWidget w;
    QSignalSpy spy(&w, &CarHornWidget::si_peaker_select);
    HornLab* surround = lab(w, "r_surrLab");
    QTest::mouseClick(surround, Qt::LeftButton);
    // A click on an unassigned icon emits nothing.
    QCOMPARE(spy.size(), 0);   // unassigned

    w.setSpeakerState(8, 4, true);
    // No output holds (8, 4): the icon is highlighted all the same.
    QTest::mouseClick(surround, Qt::LeftButton);
    QCOMPARE(spy.size(), 1);
    // The signal carries the clicked icon's position and band.
    QCOMPARE(spy.at(0), QVariantList({8, 4}));
    QVERIFY(surround->highlighted);
    QCOMPARE(shown(surround), surround->checkPixmap.toImage());
}

void TestCarPicture::hoverKeepsTheCheckedImage()
{
    CarHornWidget w;
    HornLab* tweeter = lab(w, "fc_tweeterLab");
    w.setSpeakerState(5, 1, true);
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);

    // An assigned icon that is not highlighted shows the hover image on Enter and the normal image
    // on Leave.
    QCoreApplication::sendEvent(tweeter, &enter);
    QCOMPARE(shown(tweeter), tweeter->hoverPixmap.toImage());
    QCoreApplication::sendEvent(tweeter, &leave);
    QCOMPARE(shown(tweeter), tweeter->normalPixmap.toImage());

    // Once highlighted, the icon keeps its check image even under the mouse.
    w.highlightSpeaker(5, 1);
    QCoreApplication::sendEvent(tweeter, &enter);
    QCOMPARE(shown(tweeter), tweeter->checkPixmap.toImage());

    // Unassigned icons keep their blank image under the mouse.
    HornLab* blank = lab(w, "rc_midLab");
    QCoreApplication::sendEvent(blank, &enter);
    QCOMPARE(shown(blank), blank->blankPixmap().toImage());
    blank->setSpeakerHighlighted(true);
    QCOMPARE(shown(blank), blank->blankPixmap().toImage());
}

void TestCarPicture::crossoverLabelShapes()
{
    XoverLab lab;
    // A new label is a high-pass label.
    QCOMPARE(lab.caption, QStringLiteral("高通"));
    lab.resize(100, 40);
    // High-pass: flank (0, 21)-(20, 1), flat top (20, 1)-(53, 1).
    QImage high = render(lab);
    // The high-pass shape must be drawn on the flat top and the left flank, while the top right
    // beyond the flat part stays dark.
    QVERIFY(maxRed(high, 35, 38, 0, 2) > 100);
    QVERIFY(maxRed(high, 9, 11, 10, 12) > 100);
    QVERIFY(maxRed(high, 62, 66, 0, 2) < 50);

    // Low-pass: flat top (80, 1)-(47, 1), flank (80, 1)-(100, 21).
    lab.setSlopeKind(1);
    lab.setCaption(QStringLiteral("低通"));
    QCOMPARE(lab.kind, 1);
    QCOMPARE(lab.caption, QStringLiteral("低通"));
    QImage low = render(lab);
    QVERIFY(maxRed(low, 62, 66, 0, 2) > 100);
    QVERIFY(maxRed(low, 89, 91, 10, 12) > 100);
    QVERIFY(maxRed(low, 35, 38, 0, 2) < 50);
    QVERIFY(maxRed(low, 9, 11, 10, 12) < 50);
}

QTEST_MAIN(TestCarPicture)
#include "test_carpicture.moc"

// Channel frames: choosing a speaker role, the exclusion of overlapping
// roles across outputs, roles that arrive from the processor, selection
// style and press; the coloured channel labels.
#include "appdata.h"
#include "widgets/channelframe.h"

#include "xdsp_product_v2.h"

#include <QtTest>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>

#include <algorithm>

namespace {

using Role = QPair<int, int>;

// Every role the menu tree holds, hidden ones included.
const QList<Role>& allRoles()
{
    static const QList<Role> roles = [] {
        QList<Role> r;
        for (int p = 1; p <= 4; ++p)
            for (int b = 0; b <= 5; ++b)
                r.append({p, b});
        r << Role{5, 0} << Role{5, 1} << Role{5, 3} << Role{6, 1} << Role{6, 2} << Role{3, 6}
          << Role{4, 6} << Role{6, 6} << Role{7, 0} << Role{8, 0};
        return r;
    }();
    return roles;
}

QList<Role> disabledRoles(const ChannelFrame& frame)
{
    QList<Role> disabled;
    for (const Role& role : allRoles()) {
        if (!frame.actionFor(role.first, role.second)->isEnabled())
            disabled.append(role);
    }
    std::sort(disabled.begin(), disabled.end());
    return disabled;
}

QList<Role> sorted(QList<Role> roles)
{
    std::sort(roles.begin(), roles.end());
    return roles;
}

QString describe(const QList<Role>& roles)
{
    QStringList parts;
    for (const Role& r : roles)
        parts << QStringLiteral("(%1,%2)").arg(r.first).arg(r.second);
    return parts.join(QLatin1Char(' '));
}

#define COMPARE_ROLES(actual, expected)                                                              \
    QVERIFY2((actual) == (expected),                                                                \
             qPrintable(QStringLiteral("got %1, want %2").arg(describe(actual), describe(expected))))

// Roles of all ten outputs: output 0 (the frame under test) unassigned,
// the others as given.
void applyOthers(ChannelFrame& frame, const QList<Role>& others)
{
    QList<int> positions{0};
    QList<int> bands{0};
    for (const Role& r : others) {
        positions << r.first;
        bands << r.second;
    }
    while (positions.size() < 10) {
        positions << 0;
        bands << 0;
    }
    frame.applyAllTypes(positions, bands);
}

} // namespace

Q_DECLARE_METATYPE(QList<Role>)

class TestChannelFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void layoutByOrient();
    void choosingARole();
    void conflicts_data();
    void conflicts();
    void releaseEnablesOnlyWhatNothingBlocks();
    void releaseKeepsRolesHeldElsewhereBlocked();
    void rolesFromTheProcessor();
    void roleWithoutAnEntry();
    void pressSelectsTheOutput();
    void selectedStyle();
    void channelLab();
};

void TestChannelFrame::initTestCase()
{
    QCOMPARE(xdsp_open("KRVA615", 3, nullptr), 0);   // ten outputs, no link
    AppData::setCurrentChannel(0);
}

void TestChannelFrame::cleanupTestCase()
{
    xdsp_close();
}

void TestChannelFrame::layoutByOrient()
{
    ChannelFrame vertical(nullptr, 1, 4);
    QCOMPARE(vertical.objectName(), QStringLiteral("ChannelFrame"));
    QCOMPARE(vertical.property("orient").toString(), QStringLiteral("vertical"));
    QCOMPARE(vertical.minimumSize(), QSize(120, 46));
    QCOMPARE(vertical.chLabel->text(), QStringLiteral("CH5"));
    QCOMPARE(vertical.typeBtn->text(), QStringLiteral("空"));
    QCOMPARE(vertical.typeBtn->popupMode(), QToolButton::MenuButtonPopup);
    QCOMPARE(vertical.typeBtn->menu(), vertical.typeMenu);

    ChannelFrame horizontal(nullptr, 0, 0);
    QCOMPARE(horizontal.property("orient").toString(), QStringLiteral("horizontal"));
    QCOMPARE(horizontal.minimumSize(), QSize(140, 32));
    QCOMPARE(horizontal.typeBtn->minimumWidth(), 100);
    horizontal.setMinimumSize(10, 10);
    horizontal.applyMinimumSize();
    QCOMPARE(horizontal.minimumSize(), QSize(140, 32));

    // Top level: "空" and the five submenus; the rear menus offer no
    // mid-tweeter although it exists in their group.
    QStringList top;
    for (QAction* a : vertical.typeMenu->actions())
        top << a->text();
    QCOMPARE(top, QStringList({"空", "前置", "后置", "中置", "超低", "环绕"}));
    QAction* rearMidTweeter = vertical.actionFor(3, 4);
    QVERIFY(rearMidTweeter && rearMidTweeter->actionGroup());
    QVERIFY(rearMidTweeter->associatedWidgets().isEmpty());
    QVERIFY(!vertical.actionFor(1, 4)->associatedWidgets().isEmpty());
}

void TestChannelFrame::choosingARole()
{
    ChannelFrame frame(nullptr, 1, 0);
    QSignalSpy spy(&frame, &ChannelFrame::si_channel_type_change);

    frame.actionFor(1, 1)->trigger();
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0), QVariantList({0, 0, 0}));   // release first, also of (0, 0)
    QCOMPARE(spy.at(1), QVariantList({1, 1, 1}));
    QCOMPARE(frame.typeBtn->text(), AppData::speakerName(1, 1));
    QCOMPARE(frame.currentIndexType(), 1);
    QCOMPARE(frame.currentSpeakerType(), 1);

    // The current entry again: nothing.
    spy.clear();
    frame.actionFor(1, 1)->trigger();
    QCOMPARE(spy.size(), 0);

    // Across submenus the frame unchecks the old entry itself.
    frame.actionFor(7, 0)->trigger();
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0), QVariantList({1, 1, 0}));
    QCOMPARE(spy.at(1), QVariantList({7, 0, 1}));
    QVERIFY(!frame.actionFor(1, 1)->isChecked());
    QVERIFY(frame.actionFor(7, 0)->isChecked());

    spy.clear();
    frame.actionFor(0, 0)->trigger();
    QCOMPARE(spy.at(1), QVariantList({0, 0, 1}));
    QCOMPARE(frame.typeBtn->text(), AppData::speakerName(0, 0));
    QVERIFY(!frame.actionFor(7, 0)->isChecked());
}

void TestChannelFrame::conflicts_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("band");
    QTest::addColumn<QList<Role>>("disabled");

    QTest::newRow("front full") << 1 << 0 << QList<Role>{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}};
    QTest::newRow("front tweeter") << 1 << 1 << QList<Role>{{1, 0}, {1, 1}, {1, 4}};
    QTest::newRow("front midrange") << 1 << 2 << QList<Role>{{1, 0}, {1, 2}, {1, 4}, {1, 5}};
    QTest::newRow("front woofer") << 2 << 3 << QList<Role>{{2, 0}, {2, 3}, {2, 5}};
    QTest::newRow("front mid-tweeter") << 2 << 4 << QList<Role>{{2, 0}, {2, 1}, {2, 2}, {2, 4}};
    QTest::newRow("front mid-woofer") << 1 << 5 << QList<Role>{{1, 0}, {1, 2}, {1, 3}, {1, 5}};
    QTest::newRow("rear mid-tweeter (hidden)") << 3 << 4 << QList<Role>{{3, 0}, {3, 1}, {3, 2}, {3, 4}};
    QTest::newRow("left sub") << 3 << 6 << QList<Role>{{3, 6}, {6, 6}};
    QTest::newRow("right sub") << 4 << 6 << QList<Role>{{4, 6}, {6, 6}};
    QTest::newRow("sub") << 6 << 6 << QList<Role>{{3, 6}, {4, 6}, {6, 6}};
    QTest::newRow("centre full") << 5 << 0 << QList<Role>{{5, 0}, {5, 1}, {5, 3}};
    QTest::newRow("centre tweeter") << 5 << 1 << QList<Role>{{5, 0}, {5, 1}};
    QTest::newRow("centre woofer") << 5 << 3 << QList<Role>{{5, 0}, {5, 3}};
    QTest::newRow("surround any band") << 7 << 3 << QList<Role>{{7, 0}};
    QTest::newRow("rear-centre tweeter") << 6 << 1 << QList<Role>{{6, 1}};
    QTest::newRow("no entry (5, 2)") << 5 << 2 << QList<Role>{};
    QTest::newRow("unassigned") << 0 << 0 << QList<Role>{};
    QTest::newRow("position outside") << 9 << 0 << QList<Role>{};
    QTest::newRow("band outside") << 1 << 7 << QList<Role>{};
}

void TestChannelFrame::conflicts()
{
    QFETCH(int, position);
    QFETCH(int, band);
    QFETCH(QList<Role>, disabled);

    // Taken by another output through its menu...
    ChannelFrame frame(nullptr, 1, 0);
    applyOthers(frame, {});
    QVERIFY(disabledRoles(frame).isEmpty());
    frame.exclusiveTypeChange(position, band, true);
    COMPARE_ROLES(disabledRoles(frame), sorted(disabled));
    // ...and given up again.
    frame.exclusiveTypeChange(position, band, false);
    COMPARE_ROLES(disabledRoles(frame), QList<Role>{});

    // Held by another output when all roles are loaded.
    ChannelFrame loaded(nullptr, 1, 0);
    applyOthers(loaded, {{position, band}});
    COMPARE_ROLES(disabledRoles(loaded), sorted(disabled));
}

void TestChannelFrame::releaseEnablesOnlyWhatNothingBlocks()
{
    // Output 1 holds the front-left tweeter, output 2 takes and then gives
    // up the midrange.
    ChannelFrame frame(nullptr, 1, 0);
    applyOthers(frame, {{1, 1}});
    frame.exclusiveTypeChange(1, 2, true);
    COMPARE_ROLES(disabledRoles(frame), (QList<Role>{{1, 0}, {1, 1}, {1, 2}, {1, 4}, {1, 5}}));
    frame.exclusiveTypeChange(1, 2, false);
    // Midrange and mid-woofer are free; the mid-tweeter and full range stay
    // blocked by the tweeter.
    COMPARE_ROLES(disabledRoles(frame), (QList<Role>{{1, 0}, {1, 1}, {1, 4}}));
    frame.exclusiveTypeChange(1, 1, false);
    COMPARE_ROLES(disabledRoles(frame), QList<Role>{});
}

void TestChannelFrame::releaseKeepsRolesHeldElsewhereBlocked()
{
    // Mid-tweeter and mid-woofer may be held at once; giving up one leaves
    // the midrange blocked by the other.
    ChannelFrame frame(nullptr, 1, 0);
    applyOthers(frame, {});
    frame.exclusiveTypeChange(1, 4, true);
    frame.exclusiveTypeChange(1, 5, true);
    frame.exclusiveTypeChange(1, 4, false);
    COMPARE_ROLES(disabledRoles(frame), (QList<Role>{{1, 0}, {1, 2}, {1, 3}, {1, 5}}));

    // Centre tweeter and woofer on two outputs: releasing the tweeter frees
    // only the tweeter.
    ChannelFrame centre(nullptr, 1, 0);
    applyOthers(centre, {{5, 1}, {5, 3}});
    COMPARE_ROLES(disabledRoles(centre), (QList<Role>{{5, 0}, {5, 1}, {5, 3}}));
    centre.exclusiveTypeChange(5, 1, false);
    COMPARE_ROLES(disabledRoles(centre), (QList<Role>{{5, 0}, {5, 3}}));

    // The same role held twice (as the processor may report it) stays
    // blocked until both holders have given it up.
    ChannelFrame twice(nullptr, 1, 0);
    applyOthers(twice, {{7, 0}, {7, 0}});
    twice.exclusiveTypeChange(7, 0, false);
    COMPARE_ROLES(disabledRoles(twice), (QList<Role>{{7, 0}}));
    twice.exclusiveTypeChange(7, 0, false);
    COMPARE_ROLES(disabledRoles(twice), QList<Role>{});
}

void TestChannelFrame::rolesFromTheProcessor()
{
    ChannelFrame frame(nullptr, 1, 2);
    QSignalSpy spy(&frame, &ChannelFrame::si_channel_type_change);
    // Output 2 plays the rear-left mid-tweeter, which the menu does not offer.
    frame.applyAllTypes({1, 2, 3, 4, 5, 0, 0, 0, 3, 4}, {0, 0, 4, 0, 0, 0, 0, 0, 6, 6});
    QCOMPARE(spy.size(), 0);
    QCOMPARE(frame.currentIndexType(), 3);
    QCOMPARE(frame.currentSpeakerType(), 4);
    QCOMPARE(frame.typeBtn->text(), AppData::speakerName(3, 4));
    QCOMPARE(frame.currentAction, frame.actionFor(3, 4));
    QVERIFY(frame.currentAction->isChecked());
    // The other outputs block their own roles, not this frame's.
    QVERIFY(!frame.actionFor(1, 3)->isEnabled());
    QVERIFY(!frame.actionFor(6, 6)->isEnabled());
    QVERIFY(frame.actionFor(3, 4)->isEnabled());
    QVERIFY(frame.actionFor(3, 5)->isEnabled());

    // Reloading enables everything first.
    frame.applyAllTypes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    COMPARE_ROLES(disabledRoles(frame), QList<Role>{});
    QVERIFY(!frame.actionFor(3, 4)->isChecked());
    QVERIFY(frame.actionFor(0, 0)->isChecked());

    // Elsewhere, (3, 4) blocks the rear-left tweeter, midrange and full range.
    ChannelFrame other(nullptr, 1, 0);
    other.applyAllTypes({0, 0, 3}, {0, 0, 4});   // short of ten: only what is there
    COMPARE_ROLES(disabledRoles(other), (QList<Role>{{3, 0}, {3, 1}, {3, 2}, {3, 4}}));
}

void TestChannelFrame::roleWithoutAnEntry()
{
    ChannelFrame frame(nullptr, 1, 0);
    frame.actionFor(7, 0)->trigger();
    QSignalSpy spy(&frame, &ChannelFrame::si_channel_type_change);

    frame.applyAllTypes({5}, {2});
    QCOMPARE(frame.currentAction, nullptr);
    QCOMPARE(frame.currentIndexType(), 5);
    QCOMPARE(frame.currentSpeakerType(), 2);
    QCOMPARE(frame.typeBtn->text(), AppData::speakerName(7, 0));   // previous text
    for (const Role& role : allRoles())
        QVERIFY(!frame.actionFor(role.first, role.second)->isChecked());

    frame.actionFor(1, 3)->trigger();
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0), QVariantList({5, 2, 0}));
    QCOMPARE(spy.at(1), QVariantList({1, 3, 1}));
}

void TestChannelFrame::pressSelectsTheOutput()
{
    ChannelFrame frame(nullptr, 0, 6);
    QSignalSpy spy(&frame, &ChannelFrame::si_channel_selecte);
    QTest::mousePress(frame.chLabel, Qt::LeftButton);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 6);

    frame.setSpeakerButtonEnabled(false);
    QVERIFY(!frame.typeBtn->isEnabled());
    frame.setSpeakerButtonEnabled(true);
    QVERIFY(frame.typeBtn->isEnabled());
}

void TestChannelFrame::selectedStyle()
{
    AppData::setCurrentChannel(3);
    ChannelFrame current(nullptr, 1, 3);
    current.setSelectedStyle(true);
    QVERIFY(current.isSelected);
    QVERIFY(current.styleSheet().startsWith(QStringLiteral("ChannelFrame{border:1 solid #ff3535;}")));
    QVERIFY(current.styleSheet().contains(QStringLiteral("#ff6b6b")));

    // A second call with the same value keeps the style, even though the
    // current output changed in between.
    const QString style = current.styleSheet();
    AppData::setCurrentChannel(0);
    current.setSelectedStyle(true);
    QCOMPARE(current.styleSheet(), style);

    current.setSelectedStyle(false);
    QVERIFY(current.styleSheet().startsWith(QStringLiteral("ChannelFrame{border:0;}")));
    QVERIFY(current.styleSheet().contains(QStringLiteral("#444444")));

    // Selected as the partner of another current output: no border.
    ChannelFrame partner(nullptr, 0, 5);
    partner.setSelectedStyle(true);
    QVERIFY(!partner.styleSheet().contains(QStringLiteral("border")));
    QVERIFY(partner.styleSheet().contains(QStringLiteral("#ff3535")));
    AppData::setCurrentChannel(0);
}

void TestChannelFrame::channelLab()
{
    ChannelLab lab;
    QCOMPARE(lab.styleSheet(), QStringLiteral("QLabel{color: #dcdcdc;border:2px solid #dcdcdc}"));
    QCOMPARE(lab.maximumHeight(), 18);
    lab.setChannel(2);   // #00be4e
    QCOMPARE(lab.colorStyle,
             QStringLiteral("QLabel{color: rgb(0,190,78) ; border:2px solid rgb(0,190,78) }"));
    QCOMPARE(lab.styleSheet(), lab.plainStyle);   // not applied by setChannel

    QSignalSpy spy(&lab, &ChannelLab::si_channelLab_pressed);
    QTest::mousePress(&lab, Qt::LeftButton);
    QCOMPARE(lab.styleSheet(), lab.colorStyle);
    QTest::mousePress(&lab, Qt::LeftButton);
    QCOMPARE(lab.styleSheet(), lab.plainStyle);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0), QVariantList({2, true}));
    QCOMPARE(spy.at(1), QVariantList({2, false}));

    // Highlighted: presses leave the coloured style alone.
    lab.setHighlighted(true);
    QCOMPARE(lab.styleSheet(), lab.colorStyle);
    QTest::mousePress(&lab, Qt::LeftButton);
    QTest::mousePress(&lab, Qt::LeftButton);
    QCOMPARE(lab.styleSheet(), lab.colorStyle);

    // Pressed: the highlight does not change the style; release does.
    QTest::mousePress(&lab, Qt::LeftButton);
    lab.setHighlighted(false);
    QCOMPARE(lab.styleSheet(), lab.colorStyle);
    spy.clear();
    lab.releaseLab();
    QVERIFY(!lab.pressed);
    QCOMPARE(lab.styleSheet(), lab.plainStyle);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0), QVariantList({2, false}));
}

QTEST_MAIN(TestChannelFrame)
#include "test_channelframe.moc"

// The mixing-matrix window: its grid by source, the cells read from and
// written to the library's matrix, and rejected writes.
#include "appdata.h"
#include "appresources.h"
#include "widgets/mixercell.h"
#include "widgets/mixerdlg.h"

#include "xdsp_product_v2.h"

#include <QtTest>

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>

namespace {

// Tests the mixing-matrix dialog against the device library, which init opens with no link and
// with audio source 3 chosen. Helpers read each cell two ways: shown() reads the cell's button,
// spin box and slider and gives (off, -1) when they disagree, and model() reads the library's
// matrix for the current source. Each case builds a fresh dialog into dlg; cleanup deletes it,
// closes the library and chooses source 3 again. The screen cases swap the available-area override
// and restore the desktop area after showing.
struct Cell {
    bool on;
    int level;
    // QCOMPARE needs this operator to compare Cell values.
    bool operator==(const Cell& o) const { return on == o.on && level == o.level; }
};

// When a QCOMPARE of two Cells fails, QtTest calls this overload, found next to Cell, and frees
// the returned string with delete[], so the string is built with qstrdup.
char* toString(const Cell& c)
{
    return qstrdup(qPrintable(QStringLiteral("(%1, %2)").arg(c.on ? "on" : "off").arg(c.level)));
}

// What a cell shows, checking that its three controls agree.
Cell shown(MatrixChildCtrlWidget* cell)
{
    QPushButton* button = cell->findChild<QPushButton*>(QStringLiteral("pushButton"));
    QSpinBox* spin = cell->findChild<QSpinBox*>(QStringLiteral("spinBox"));
    QSlider* slider = cell->findChild<QSlider*>(QStringLiteral("horizontalSlider"));
    // A checked button means the cell is off, and its text must then read OFF, and ON otherwise. A
    // wrong text, or a spin box and slider at different values, gives (off, -1), which no expected
    // Cell equals.
    if (button->text() != (button->isChecked() ? QLatin1String("OFF") : QLatin1String("ON"))
        || spin->value() != slider->value())
        return {false, -1};
    return {!button->isChecked(), spin->value()};
}

Cell model(int row, int column)
{
    int enable = -1;
    int level = -1;
    xdsp_get_matrix(AppData::audioSource, row, column, &enable, &level);
    return {enable == 1, level};
}

QStringList rowNames(MatrixSettingDlg* dlg)
{
    QStringList texts;
    // Stops at the first row without a name, so rows must be numbered from 0 without gaps.
    for (int row = 0; dlg->rowName(row); ++row)
        texts << dlg->rowName(row)->text();
    return texts;
}

QString outputName(MatrixSettingDlg* dlg, int output)
{
    QLabel* label = dlg->outputName(output);
    // A missing label becomes text, so the comparison fails with a readable value instead of
    // dereferencing null.
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace

class TestMixerDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void highLevelInputGrid();
    void twoRowsForOtherSources();
    void cellsShowTheMatrix();
    void offAndOnKeepTheLevel();
    void levelEditsSwitchTheCellOn();
    void rejectedWritesRestoreTheCell();
    void escapeCloses();
    void noLibrary();
    void fitsTheScreen_data();
    void fitsTheScreen();
    void scrollBarsStandOutOnTheDarkTheme();

private:
    // delete on a QPointer that has turned null does nothing, so cleanup also works after
    // escapeCloses, whose dialog deletes itself, and after cases that build no dialog.
    QPointer<MatrixSettingDlg> dlg;
    QPushButton* button(MatrixChildCtrlWidget* c) { return c->findChild<QPushButton*>(QStringLiteral("pushButton")); }
    QSpinBox* spin(MatrixChildCtrlWidget* c) { return c->findChild<QSpinBox*>(QStringLiteral("spinBox")); }
    QSlider* slider(MatrixChildCtrlWidget* c) { return c->findChild<QSlider*>(QStringLiteral("horizontalSlider")); }
};

void TestMixerDlg::initTestCase()
{
    // The offscreen screen is smaller than the window: a desktop's.
    MatrixSettingDlg::setAvailableAreaOverride(QRect(0, 0, 1920, 1050));
}

void TestMixerDlg::init()
{
    QCOMPARE(xdsp_open("KRVA524", 3, nullptr), 0);   // 4 high-level inputs, 8 outputs, no link
    AppData::setAudioSource(3);
}

void TestMixerDlg::cleanup()
{
    delete dlg;
    xdsp_close();
    AppData::setAudioSource(3);
}

void TestMixerDlg::highLevelInputGrid()
{
    dlg = new MatrixSettingDlg;
    QCOMPARE(dlg->windowTitle(), QStringLiteral("混音"));
    QCOMPARE(dlg->windowModality(), Qt::WindowModal);
    QVERIFY(dlg->testAttribute(Qt::WA_DeleteOnClose));
    // 1084 wide unless the grid's labels need more (the program's own font
    // keeps it at 1084 in every language).
    QCOMPARE(dlg->height(), 410);
    QVERIFY(dlg->width() >= MatrixSettingDlg::kWidth);
    QCOMPARE(dlg->minimumSize(), dlg->maximumSize());
    QCOMPARE(rowNames(dlg), QStringList({"高输入-1", "高输入-2", "高输入-3", "高输入-4"}));
    QCOMPARE(outputName(dlg, 0), QStringLiteral("输出通道-1"));
    QCOMPARE(outputName(dlg, 7), QStringLiteral("输出通道-8"));
    QCOMPARE(dlg->outputName(8), nullptr);
    // 4 rows × 8 outputs.
    QCOMPARE(dlg->findChildren<MatrixChildCtrlWidget*>().size(), 32);
    MatrixChildCtrlWidget* c = dlg->cell(3, 7);
    QVERIFY(c);
    QCOMPARE(c->row, 3);
    QCOMPARE(c->column, 7);
    // Cells are 63 high, the row pitch in the preferred-height formula.
    QCOMPARE(c->size(), QSize(116, 63));
    QCOMPARE(dlg->cell(4, 0), nullptr);
}

void TestMixerDlg::twoRowsForOtherSources()
{
    AppData::setAudioSource(2);
    dlg = new MatrixSettingDlg;
    // With 2 rows, 2 × 63 + 158 = 284.
    QCOMPARE(dlg->height(), 284);
    QVERIFY(dlg->width() >= MatrixSettingDlg::kWidth);
    QCOMPARE(rowNames(dlg), QStringList({"蓝牙音乐-L", "蓝牙音乐-R"}));
    QCOMPARE(outputName(dlg, 2), QStringLiteral("输出通道-3"));
    QCOMPARE(dlg->findChildren<MatrixChildCtrlWidget*>().size(), 16);
}

void TestMixerDlg::cellsShowTheMatrix()
{
    QCOMPARE(xdsp_set_matrix(3, 1, 2, 1, 60), 0);
    QCOMPARE(xdsp_set_matrix(3, 2, 5, 0, 40), 0);
    dlg = new MatrixSettingDlg;
    QCOMPARE(shown(dlg->cell(1, 2)), (Cell{true, 60}));
    QCOMPARE(shown(dlg->cell(2, 5)), (Cell{false, 0}));   // off: level kept, 0 shown
    QCOMPARE(model(2, 5), (Cell{false, 40}));
}

void TestMixerDlg::offAndOnKeepTheLevel()
{
    QCOMPARE(xdsp_set_matrix(3, 0, 3, 1, 60), 0);
    dlg = new MatrixSettingDlg;
    MatrixChildCtrlWidget* c = dlg->cell(0, 3);
    // The first click switches the cell off: it shows 0 while the library keeps level 60, and the
    // second click brings that level back.
    QTest::mouseClick(button(c), Qt::LeftButton);
    QCOMPARE(shown(c), (Cell{false, 0}));
    QCOMPARE(model(0, 3), (Cell{false, 60}));
    QTest::mouseClick(button(c), Qt::LeftButton);
    QCOMPARE(shown(c), (Cell{true, 60}));
    QCOMPARE(model(0, 3), (Cell{true, 60}));
}

void TestMixerDlg::levelEditsSwitchTheCellOn()
{
    QCOMPARE(xdsp_set_matrix(3, 1, 1, 0, 70), 0);
    QCOMPARE(xdsp_set_matrix(3, 1, 4, 0, 70), 0);
    dlg = new MatrixSettingDlg;

    MatrixChildCtrlWidget* bySlider = dlg->cell(1, 1);
    // Moving the level of an off cell switches it on with the new level, in the library and in all
    // three controls, whether through the slider or the spin box.
    slider(bySlider)->setValue(25);
    QCOMPARE(shown(bySlider), (Cell{true, 25}));
    QCOMPARE(model(1, 1), (Cell{true, 25}));

    MatrixChildCtrlWidget* bySpin = dlg->cell(1, 4);
    spin(bySpin)->setValue(90);
    QCOMPARE(shown(bySpin), (Cell{true, 90}));
    QCOMPARE(model(1, 4), (Cell{true, 90}));
    slider(bySpin)->setValue(100);
    QCOMPARE(shown(bySpin), (Cell{true, 100}));
    QCOMPARE(model(1, 4), (Cell{true, 100}));
}

void TestMixerDlg::rejectedWritesRestoreTheCell()
{
    QCOMPARE(xdsp_set_matrix(3, 0, 0, 1, 30), 0);
    QCOMPARE(xdsp_set_matrix(3, 0, 1, 1, 20), 0);
    dlg = new MatrixSettingDlg;
    MatrixChildCtrlWidget* on = dlg->cell(0, 0);
    MatrixChildCtrlWidget* off = dlg->cell(0, 1);
    QCOMPARE(shown(off), (Cell{true, 20}));
    // Switched off while writes still succeed, so below it serves as an off cell whose writes
    // fail.
    QTest::mouseClick(button(off), Qt::LeftButton);
    QCOMPARE(shown(off), (Cell{false, 0}));

    xdsp_close();   // every write fails from here on
    // Each failed write puts the cell back to what it showed before, (on, 30).
    slider(on)->setValue(80);
    QCOMPARE(shown(on), (Cell{true, 30}));
    spin(on)->setValue(10);
    QCOMPARE(shown(on), (Cell{true, 30}));
    // An off cell stays off when switching it on by its level fails...
    slider(off)->setValue(50);
    QCOMPARE(shown(off), (Cell{false, 0}));
    spin(off)->setValue(50);
    QCOMPARE(shown(off), (Cell{false, 0}));
    // ...and the buttons do not claim a state the processor did not take.
    QTest::mouseClick(button(off), Qt::LeftButton);
    QCOMPARE(shown(off), (Cell{false, 0}));
    QTest::mouseClick(button(on), Qt::LeftButton);
    QCOMPARE(shown(on), (Cell{true, 30}));
}

void TestMixerDlg::escapeCloses()
{
    dlg = new MatrixSettingDlg;
    dlg->show();
    // Return leaves the dialog open. Escape closes it, WA_DeleteOnClose turns the close into a
    // deferred delete, and sending DeferredDelete events carries it out, so the QPointer becomes
    // null.
    QTest::keyClick(dlg, Qt::Key_Return);
    QVERIFY(dlg->isVisible());
    QTest::keyClick(dlg, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dlg.isNull());
}

void TestMixerDlg::noLibrary()
{
    xdsp_close();
    dlg = new MatrixSettingDlg;
    // Without an open library the dialog builds no cells.
    QCOMPARE(dlg->findChildren<MatrixChildCtrlWidget*>().size(), 0);
}

void TestMixerDlg::fitsTheScreen_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("source");
    QTest::addColumn<QRect>("available");   // a laptop's and a desktop's, less a panel
    // 2 areas × 6 models × 2 sources give 24 rows. Each row name shows the screen height with 28
    // added back, e.g. 740 + 28 = 768 for 1366x768.
    for (const QRect available : {QRect(0, 0, 1366, 740), QRect(0, 0, 1600, 972)})
        for (const char* model : {"KRVA524", "KRVA615", "PLW838", "TM702", "TM704", "TM706"})
            for (int source : {int(XDSP_SRC_HIGH_LEVEL), int(XDSP_SRC_BT_MUSIC)})
                QTest::addRow("%dx%d, %s, source %d", available.width(), available.height() + 28, model, source)
                    << QString::fromLatin1(model) << source << available;
}

// The window lies inside the screen's available area (placed partly off it
// by its opener) and keeps its size where that fits; every cell can be
// scrolled into view, and its row name and output name are in view beside
// it, in line with it.
void TestMixerDlg::fitsTheScreen()
{
    QFETCH(QString, model);
    QFETCH(int, source);
    QFETCH(QRect, available);
    xdsp_close();
    QCOMPARE(xdsp_open(model.toLatin1().constData(), 3, nullptr), 0);
    AppData::setAudioSource(source);
    MatrixSettingDlg::setAvailableAreaOverride(available);
    dlg = new MatrixSettingDlg;
    // The dialog must outlive its close for the checks, so it no longer deletes itself; cleanup
    // deletes it.
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    // At 300 px from the right and 200 px from the bottom of the area, the window spills over its
    // edges and must move itself back inside.
    dlg->move(available.right() - 300, available.bottom() - 200);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    // The override only matters while the window is sized and placed at show; the desktop area is
    // restored for later cases.
    MatrixSettingDlg::setAvailableAreaOverride(QRect(0, 0, 1920, 1050));

    QVERIFY2(available.contains(dlg->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(dlg->x()).arg(dlg->y())
                                                                   .arg(dlg->width()).arg(dlg->height())));
    const QSize preferred = dlg->preferredSize();
    // For the high-level source the rows are counted by name; for any other source 2 rows are
    // expected.
    const int rows = source == XDSP_SRC_HIGH_LEVEL ? rowNames(dlg).size() : 2;
    QCOMPARE(preferred.height(), rows * 63 + 158);
    // Example: with a preferred height of 410, 410 + 60 ≤ 740, so the laptop area keeps the
    // preferred size. When the preferred height plus 60 does not fit, the window must be shorter
    // than preferred.
    if (preferred.height() + 60 <= available.height())
        QCOMPARE(dlg->size(), preferred);
    else
        QVERIFY(dlg->height() < preferred.height());

    auto* cells = dlg->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    auto* rowArea = dlg->findChild<QScrollArea*>(QStringLiteral("rowNameArea"));
    auto* outputArea = dlg->findChild<QScrollArea*>(QStringLiteral("outputNameArea"));
    QVERIFY(cells && rowArea && outputArea);
    for (QWidget* shown : {cells->viewport(), rowArea->viewport(), outputArea->viewport()})
        QVERIFY(dlg->rect().contains(QRect(shown->mapTo(dlg, QPoint()), shown->size())));
    // True when the widget's whole rectangle, mapped into the area's viewport, lies inside that
    // viewport.
    auto inView = [](QWidget* w, QScrollArea* area) {
        return area->viewport()->rect().contains(QRect(w->mapTo(area->viewport(), QPoint()), w->size()));
    };
    int outputs = 0;
    while (dlg->outputName(outputs))
        ++outputs;
    QVERIFY(outputs >= 8);
    for (int r = 0; r < rows; ++r) {
        for (int j = 0; j < outputs; ++j) {
            MatrixChildCtrlWidget* c = dlg->cell(r, j);
            QVERIFY(c);
            // Scrolls the cells with zero margins; the name areas must follow, so their checks
            // come after the scroll.
            cells->ensureWidgetVisible(c, 0, 0);
            const QString where = QStringLiteral("row %1, output %2").arg(r).arg(j);
            QVERIFY2(inView(c, cells), qPrintable(where));
            QVERIFY2(inView(dlg->rowName(r), rowArea), qPrintable(where));
            QVERIFY2(inView(dlg->outputName(j), outputArea), qPrintable(where));
            // After every scroll, in dialog coordinates, each row name shares its cell's y and
            // each output name its cell's x.
            QCOMPARE(dlg->rowName(r)->mapTo(dlg, QPoint()).y(), c->mapTo(dlg, QPoint()).y());
            QCOMPARE(dlg->outputName(j)->mapTo(dlg, QPoint()).x(), c->mapTo(dlg, QPoint()).x());
        }
    }
    // The window's own bars are shown exactly when the cells scroll.
    for (QScrollBar* inner : {cells->horizontalScrollBar(), cells->verticalScrollBar()}) {
        const bool horizontal = inner->orientation() == Qt::Horizontal;
        auto* bar = dlg->findChild<QScrollBar*>(horizontal ? QStringLiteral("cellsHorizontalBar")
                                                           : QStringLiteral("cellsVerticalBar"));
        QVERIFY(bar);
        // An inner bar with a maximum above 0 means the cells can scroll in that direction.
        QCOMPARE(bar->isVisible(), inner->maximum() > 0);
        if (bar->isVisible())
            QVERIFY(dlg->rect().contains(QRect(bar->mapTo(dlg, QPoint()), bar->size())));
    }
}

// With the program's style sheet the bars of a 16-output mixer on a laptop
// stand out from the window and their handles from their grooves.
void TestMixerDlg::scrollBarsStandOutOnTheDarkTheme()
{
    AppResources::init();
    QVERIFY(AppResources::applyStyleSheet(*qApp));
    xdsp_close();
    QCOMPARE(xdsp_open("PLW838", 3, nullptr), 0);
    // A 1366x740 area is too small for this 16-output mixer, so both bars must be shown.
    MatrixSettingDlg::setAvailableAreaOverride(QRect(0, 0, 1366, 740));
    dlg = new MatrixSettingDlg;
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    MatrixSettingDlg::setAvailableAreaOverride(QRect(0, 0, 1920, 1050));
    const QColor window = dlg->palette().color(QPalette::Window);
    for (const char* name : {"cellsHorizontalBar", "cellsVerticalBar"}) {
        auto* bar = dlg->findChild<QScrollBar*>(QLatin1String(name));
        QVERIFY2(bar && bar->isVisible(), name);
        const QImage image = bar->grab().toImage();
        // At value 0 the handle lies at the start, the groove shows at the end.
        const bool horizontal = bar->orientation() == Qt::Horizontal;
        // At value 0 the handle is sampled 8 px from the bar's start across its middle, and the
        // groove 3 px from its end.
        const QColor handle = image.pixelColor(horizontal ? QPoint(8, image.height() / 2) : QPoint(image.width() / 2, 8));
        const QColor groove = image.pixelColor(horizontal ? QPoint(image.width() - 3, image.height() / 2)
                                                          : QPoint(image.width() / 2, image.height() - 3));
        // The groove must differ from the window by at least 20 in lightness, and the handle from
        // the groove by at least 40.
        QVERIFY2(std::abs(groove.lightness() - window.lightness()) >= 20, name);
        QVERIFY2(std::abs(handle.lightness() - groove.lightness()) >= 40,
                 qPrintable(QStringLiteral("%1: handle %2, groove %3").arg(name, handle.name(), groove.name())));
    }
    // The style sheet is cleared so later cases run without it.
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(TestMixerDlg)
#include "test_mixerdlg.moc"

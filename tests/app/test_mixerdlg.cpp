// The mixing-matrix window: its grid by source, the cells read from and
// written to the library's matrix, and rejected writes.
#include "appdata.h"
#include "widgets/mixercell.h"
#include "widgets/mixerdlg.h"

#include "xdsp_product_v2.h"

#include <QtTest>

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

namespace {

struct Cell {
    bool on;
    int level;
    bool operator==(const Cell& o) const { return on == o.on && level == o.level; }
};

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

QStringList gridTexts(MatrixSettingDlg* dlg, int column)
{
    QGridLayout* grid = dlg->findChild<QGridLayout*>(QStringLiteral("outSettingLay"));
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row) {
        QLayoutItem* item = grid->itemAtPosition(row, column);
        QLabel* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        if (label && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

} // namespace

class TestMixerDlg : public QObject
{
    Q_OBJECT

private slots:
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

private:
    QPointer<MatrixSettingDlg> dlg;
    QPushButton* button(MatrixChildCtrlWidget* c) { return c->findChild<QPushButton*>(QStringLiteral("pushButton")); }
    QSpinBox* spin(MatrixChildCtrlWidget* c) { return c->findChild<QSpinBox*>(QStringLiteral("spinBox")); }
    QSlider* slider(MatrixChildCtrlWidget* c) { return c->findChild<QSlider*>(QStringLiteral("horizontalSlider")); }
};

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
    QCOMPARE(gridTexts(dlg, 0), QStringList({"高输入-1", "高输入-2", "高输入-3", "高输入-4"}));
    QCOMPARE(gridTexts(dlg, 2), QStringList{"输出通道-1"});
    QCOMPARE(gridTexts(dlg, 9), QStringList{"输出通道-8"});
    QCOMPARE(dlg->findChildren<MatrixChildCtrlWidget*>().size(), 32);
    MatrixChildCtrlWidget* c = dlg->cell(3, 7);
    QVERIFY(c);
    QCOMPARE(c->row, 3);
    QCOMPARE(c->column, 7);
    QCOMPARE(c->size(), QSize(116, 63));
    QCOMPARE(dlg->cell(4, 0), nullptr);
}

void TestMixerDlg::twoRowsForOtherSources()
{
    AppData::setAudioSource(2);
    dlg = new MatrixSettingDlg;
    QCOMPARE(dlg->height(), 284);
    QVERIFY(dlg->width() >= MatrixSettingDlg::kWidth);
    QCOMPARE(gridTexts(dlg, 0), QStringList({"蓝牙音乐-L", "蓝牙音乐-R"}));
    QCOMPARE(gridTexts(dlg, 4), QStringList{"输出通道-3"});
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
    QTest::mouseClick(button(off), Qt::LeftButton);
    QCOMPARE(shown(off), (Cell{false, 0}));

    xdsp_close();   // every write fails from here on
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
    QCOMPARE(dlg->findChildren<MatrixChildCtrlWidget*>().size(), 0);
}

QTEST_MAIN(TestMixerDlg)
#include "test_mixerdlg.moc"

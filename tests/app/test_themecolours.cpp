// The dark theme on the controls it draws itself: radio buttons and check
// boxes show light rings, red when checked, and a firmware item's state
// reads in the text colour though it cannot be pressed.
#include "appdata.h"
#include "appresources.h"
#include "dialogs/upgradedlg.h"
#include "widgets/outputlinkdlg.h"

#include "firmware_image.h"

#include <QtTest>

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

// The two properties the checks read from a drawn indicator.
struct Shades {
    int lightest = 0;   // lightness of the lightest pixel
    bool red = false;   // some pixel in the theme's red
};

// Both edges are inclusive, since QRect's bottom() and right() are the last row and column inside
// the rect.
Shades shadesOf(const QImage& image, const QRect& area)
{
    Shades s;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Lightness is 0 to 255; a white pixel gives 255.
            s.lightest = std::max(s.lightest, c.lightness());
            // A pixel of (220, 60, 60) counts as red; (255, 255, 255) does not.
            if (c.red() > 200 && c.green() < 110 && c.blue() < 110)
                s.red = true;
        }
    }
    return s;
}

// The indicator of a check box or radio button as drawn.
Shades indicatorShades(QAbstractButton* button, QStyle::SubElement element)
{
    QStyleOptionButton option;
    option.initFrom(button);
    // Intersected with the button's own rect so every coordinate lies inside the grabbed image.
    const QRect area = button->style()->subElementRect(element, &option, button) & button->rect();
    // grab() renders the button as it is drawn now, with the application's style sheet.
    return shadesOf(button->grab().toImage(), area);
}

} // namespace

class ThemeColoursTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void radioButtonsOfTheLinkDialog();
    void firmwareDialogChecksAndStates();
};

void ThemeColoursTest::initTestCase()
{
    AppResources::init();
    AppResources::applyApplicationFont(*qApp);
    // Unlike the text-width test, a failure to apply the style sheet fails the whole test here.
    QVERIFY(AppResources::applyStyleSheet(*qApp));
}

void ThemeColoursTest::radioButtonsOfTheLinkDialog()
{
    OutLinkedDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* checked = dlg.findChild<QRadioButton*>(QStringLiteral("l2rBtn"));
    auto* unchecked = dlg.findChild<QRadioButton*>(QStringLiteral("r2lBtn"));
    // The comparison is only meaningful with one button of each state.
    QVERIFY(checked && unchecked && checked->isChecked() && !unchecked->isChecked());
    const Shades on = indicatorShades(checked, QStyle::SE_RadioButtonIndicator);
    const Shades off = indicatorShades(unchecked, QStyle::SE_RadioButtonIndicator);
    QVERIFY2(on.red, "checked radio button without the theme's red");
    QVERIFY2(!off.red, "unchecked radio button in red");
    // The unchecked ring must be light: at least 180 of 255.
    QVERIFY2(off.lightest >= 180, qPrintable(QString::number(off.lightest)));
}

void ThemeColoursTest::firmwareDialogChecksAndStates()
{
    // Set before the dialog is built.
    AppData::setModelType(1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fw.bin"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Two items in the image give two table rows; closing the inner scope closes the file
        // before the dialog opens it.
        f.write(firmwareimage::image("KRVA615", {{"mcu1", 0x0101, 10}, {"dsp1", 0x0202, 10}}));
    }
    std::unique_ptr<UpgradeDlg> dlg(new UpgradeDlg);
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    dlg->openWithPath(path);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    auto* table = dlg->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    QVERIFY(table && table->rowCount() == 2);

    // Column 0 holds a container widget whose check box is found by type.
    QCheckBox* first = table->cellWidget(0, 0)->findChild<QCheckBox*>();
    QCheckBox* second = table->cellWidget(1, 0)->findChild<QCheckBox*>();
    // Only the first item is checked, so the two indicators show opposite states.
    first->setChecked(true);
    const Shades on = indicatorShades(first, QStyle::SE_CheckBoxIndicator);
    const Shades off = indicatorShades(second, QStyle::SE_CheckBoxIndicator);
    QVERIFY2(on.red, "checked check box without the theme's red");
    QVERIFY2(off.lightest >= 180, qPrintable(QString::number(off.lightest)));

    // A finished item: its state cannot be pressed, and reads as text.
    auto* state = qobject_cast<QPushButton*>(table->cellWidget(0, table->columnCount() - 1));
    QVERIFY(state && !state->isEnabled());
    // A short translated state text is given so there are text pixels to measure in the button.
    state->setText(QCoreApplication::translate("UpgradeDlg", "成功"));
    const QImage image = state->grab().toImage();
    // A lightness of at least 200 means the disabled button's text is not dimmed.
    QVERIFY2(shadesOf(image, image.rect()).lightest >= 200,
             qPrintable(QString::number(shadesOf(image, image.rect()).lightest)));
}

QTEST_MAIN(ThemeColoursTest)
#include "test_themecolours.moc"

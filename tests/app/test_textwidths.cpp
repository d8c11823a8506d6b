// Texts of the main window, the settings dialogs, the preset name dialog, the delay and the mixer
// windows in each translation, with the program's font and style sheet:
// every label, button and combo box entry shows its whole text (within its
// width, or wrapped within its height where it wraps), and the mixer of
// eight outputs needs no scrolling.
#include "appdata.h"
#include "appresources.h"
#include "devicenotifier.h"
#include "quelmoaudio.h"
#include "dialogs/enterjmvalue.h"
#include "dialogs/mycomboboxdlg.h"
#include "dialogs/mylineedit.h"
#include "dialogs/powersavedlg.h"
#include "dialogs/renamedlg.h"
#include "dialogs/steeringwheelcontroldlg.h"
#include "widgets/delaydlg.h"
#include "widgets/mixerdlg.h"

#include "xdsp_product_v2.h"

#include "fakehid.h"

#include <QtTest>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTranslator>

#include <functional>
#include <memory>

namespace {

// Room a text needs besides its own advance: a few pixels for a label, the
// style's padding for a button.
constexpr int kLabelMargin = 2;
// Added to a button's text advance, and twice to a line edit's: a button whose text is 80 px wide
// needs 86 px, a line edit's text of 80 px needs 92 px.
constexpr int kButtonMargin = 6;

// Each data function crosses these with its own rows, and install() loads ":/qt/<name>.qm" from
// them; textsFit has 3 × 13 = 39 rows.
const char* const kTranslations[] = {"app_zh_Hans", "app_zh_Hant", "app_en"};

// The texts of w's visible labels, buttons and line edits that do not fit.
QStringList clippedTexts(QWidget* w)
{
    // One message per text that does not fit; an empty list means every checked text fits.
    QStringList out;
    // For a word-wrapped label need and have are heights, for everything else widths.
    auto where = [](QWidget* c, const QString& text, int need, int have) {
        return QStringLiteral("%1 \"%2\" needs %3, has %4").arg(c->objectName(), text).arg(need).arg(have);
    };
    // findChildren searches recursively, so labels nested in any layout or frame are included.
    for (QLabel* label : w->findChildren<QLabel*>()) {
        // isVisible is false when any ancestor is hidden, so texts on hidden pages or in hidden
        // rows are not measured.
        if (!label->isVisible() || label->text().isEmpty()) continue;
        const QFontMetrics fm(label->font());
        // contentsRect already leaves out the frame and contents margins; QLabel's own margin() is
        // taken off each side too, so a 100 px contents rect with margin 4 leaves 92 px.
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                          -label->margin());
        if (label->wordWrap()) {
            // A 10000 px tall box lets the text wrap freely at the room's width, so the bounding
            // rect reports the height it really needs.
            const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), 10000),
                                                 Qt::TextWordWrap | int(label->alignment()), label->text());
            // The width can still exceed the room when one word is longer than a line; the message
            // then still reports heights.
            if (needed.width() > room.width() || needed.height() > room.height())
                out << where(label, label->text(), needed.height(), room.height());
            continue;
        }
        // The whole text on one line, as a non-wrapping label draws it.
        const int advance = fm.horizontalAdvance(label->text());
        // A label that its layout sizes from its own text fits in any font;
        // one of limited width needs a few pixels to spare.
        const bool sizedByText =
            label->maximumWidth() == QWIDGETSIZE_MAX && label->width() >= label->sizeHint().width();
        // A label of limited width with an advance of 90 px needs 92 px of room.
        const int need = advance + (sizedByText ? 0 : kLabelMargin);
        if (need > room.width()) out << where(label, label->text(), need, room.width());
    }
    for (QAbstractButton* button : w->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty()) continue;
        // Only the width is compared; a button's height is not checked.
        const int need = QFontMetrics(button->font()).horizontalAdvance(button->text()) + kButtonMargin;
        if (need > button->width()) out << where(button, button->text(), need, button->width());
    }
    // Every entry of a combo box, not only the one shown, within the room the
    // style leaves beside the arrow.
    for (QComboBox* combo : w->findChildren<QComboBox*>()) {
        if (!combo->isVisible()) continue;
        // The option is filled as the style would fill it for this combo box, so the edit-field
        // rect below matches the one it draws with the application's style sheet.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        // Editability is copied because the style may lay out the field of an editable combo box
        // differently.
        option.editable = combo->isEditable();
        // The width left for the text, without the drop-down arrow.
        const int room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                        QStyle::SC_ComboBoxEditField, combo).width();
        const QFontMetrics fm(combo->font());
        // Every item is checked, since the user can select any of them later.
        for (int i = 0; i < combo->count(); ++i) {
            const int need = fm.horizontalAdvance(combo->itemText(i)) + kLabelMargin;
            if (need > room) out << where(combo, combo->itemText(i), need, room);
        }
    }
    for (QLineEdit* edit : w->findChildren<QLineEdit*>()) {
        // A spin box's inner line edit is skipped; only free-standing line edits are measured.
        if (!edit->isVisible() || edit->text().isEmpty() || qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
            continue;
        // displayText is what the edit shows, so a password field's echo characters are measured,
        // not the hidden text.
        const int need = QFontMetrics(edit->font()).horizontalAdvance(edit->displayText()) + 2 * kButtonMargin;
        if (need > edit->width()) out << where(edit, edit->displayText(), need, edit->width());
    }
    return out;
}

using Factory = std::function<QWidget*()>;

} // namespace

// Registering the type lets QTest data columns hold a std::function, which addColumn and QFETCH
// require.
Q_DECLARE_METATYPE(Factory)

class TextWidthsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void textsFit_data();
    void textsFit();
    void mixerColumns_data();
    void mixerColumns();
    void mainWindowTextsFit_data();
    void mainWindowTextsFit();

private:
    // Loads one compiled translation and installs it; the translator stays in the member so
    // cleanup() can remove it.
    void install(const QString& translation);
    // Null before install() runs in a row and again after cleanup(), so each row starts with no
    // translation of its own installed.
    std::unique_ptr<QTranslator> translator;
};

// Runs once before all rows; the font and style sheet go on qApp, so every widget built later
// measures with them.
void TextWidthsTest::initTestCase()
{
    // The offscreen screen is smaller than the mixer: a desktop's.
    MatrixSettingDlg::setAvailableAreaOverride(QRect(0, 0, 1920, 1050));
    AppResources::init();
    AppResources::applyApplicationFont(*qApp);
    AppResources::applyStyleSheet(*qApp);
}

void TextWidthsTest::init()
{
    // Runs before every row; a nonzero return fails the row before any widget is built.
    QCOMPARE(xdsp_open("KRVA524", 3, nullptr), 0);   // eight outputs, no link
}

void TextWidthsTest::cleanup()
{
    // Runs after every row, also after a failed one, so a row that reopened the library with
    // another model leaves none open.
    xdsp_close();
    // The translator is removed before reset() destroys it, so the application never keeps a
    // pointer to a deleted translator; the null check covers rows that failed before install().
    if (translator) QCoreApplication::removeTranslator(translator.get());
    translator.reset();
}

void TextWidthsTest::install(const QString& translation)
{
    translator = std::make_unique<QTranslator>();
    // A missing or unreadable file fails the row instead of silently measuring untranslated texts.
    QVERIFY(translator->load(QStringLiteral(":/qt/%1.qm").arg(translation)));
    QVERIFY(QCoreApplication::installTranslator(translator.get()));
}

void TextWidthsTest::textsFit_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<Factory>("factory");
    // Guards against a renamed or hidden widget letting the check pass with nothing measured.
    QTest::addColumn<QStringList>("named");   // must be among the texts checked

    // Each entry is a row label, a factory that builds the dialog in one state, and the names that
    // state must show.
    const QList<QPair<const char*, QPair<Factory, QStringList>>> dialogs = {
        {"steering wheel", {[] { return new SteeringWheelControlDlg; },
                            {"label_3", "label", "label_Play", "state_Play", "label_source", "ClearBtn", "SaveBtn"}}},
        {"steering wheel, learning refused", {[] {
                                                  // No link: the start is refused at once.
                                                  auto* d = new SteeringWheelControlDlg;
                                                  // invokeMethod reaches the slot by name through the
                                                  // meta-object, and in the same thread it runs at
                                                  // once, so the dialog is already in its refused
                                                  // state when the factory returns.
                                                  QMetaObject::invokeMethod(d, "sl_pushButton_study", Q_ARG(int, 4));
                                                  return d;
                                              },
                                              {"label_source", "state_source"}}},
        {"key clash", {[] {
                           auto* d = new MyComboBoxDlg;
                           // The confirm type chooses which question and buttons the dialog shows.
                           d->setConfirmType(MyComboBoxDlg::KeyClash);
                           return d;
                       },
                       {"label", "sureBtn", "cancelBtn"}}},
        {"clear all", {[] {
                           auto* d = new MyComboBoxDlg;
                           d->setConfirmType(MyComboBoxDlg::ClearAll);
                           return d;
                       },
                       {"label", "sureBtn", "cancelBtn"}}},
        {"unsaved exit", {[] {
                              auto* d = new MyComboBoxDlg;
                              d->setConfirmType(MyComboBoxDlg::UnsavedExit);
                              return d;
                          },
                          {"label", "sureBtn", "cancelBtn"}}},
        {"power save", {[] { return new PowerSaveDlg; }, {"pushButton"}}},
        {"lock", {[] {
                      auto* d = new EnterJmValue;
                      d->setLockMode(0);
                      return d;
                  },
                  {"pushButton", "pushButton_2"}}},
        {"unlock, six characters", {[] {
                               auto* d = new EnterJmValue;
                               d->setLockMode(1);
                               // The factory runs inside textsFit after install(), so translate()
                               // returns the message in the row's language.
                               d->findChild<MyLineEdit*>()->showMessage(
                                   QCoreApplication::translate("EnterJmValue", "请输入六位字符"));
                               return d;
                           },
                           {"pushButton", "pushButton_2", "lineEdit"}}},
        {"unlock, locking failed", {[] {
                               auto* d = new EnterJmValue;
                               d->setLockMode(1);
                               d->findChild<MyLineEdit*>()->showMessage(
                                   QCoreApplication::translate("EnterJmValue", "加密失败"));
                               return d;
                           },
                           {"pushButton", "pushButton_2", "lineEdit"}}},
        {"unlock, wrong password", {[] {
                               auto* d = new EnterJmValue;
                               d->setLockMode(1);
                               d->findChild<MyLineEdit*>()->showMessage(
                                   QCoreApplication::translate("EnterJmValue", "密码错误"));
                               return d;
                           },
                           {"pushButton", "pushButton_2", "lineEdit"}}},
        {"preset name, marks dropped", {[] {
                                            auto* d = new RenameDlg;
                                            // The inserted name contains a space and a hyphen; the
                                            // row then requires hintLabel to be visible.
                                            d->findChild<QLineEdit*>(QStringLiteral("lineEdit"))
                                                ->insert(QStringLiteral("My Car-1"));
                                            return d;
                                        },
                                        {"label", "hintLabel", "sureBtn", "cancelBtn"}}},
        {"delay", {[] { return new DelayDlg; }, {"label_channel", "label_position", "Group0"}}},
        {"mixer", {[] { return new MatrixSettingDlg; }, {}}},
    };
    // Row names read like "app_en, delay".
    for (const char* translation : kTranslations)
        for (const auto& d : dialogs)
            QTest::addRow("%s, %s", translation, d.first)
                << QString::fromLatin1(translation) << d.second.first << d.second.second;
}

void TextWidthsTest::textsFit()
{
    QFETCH(QString, translation);
    QFETCH(Factory, factory);
    QFETCH(QStringList, named);
    install(translation);
    // Set before the factory runs, so dialogs that read the source while being built all see the
    // same one.
    AppData::setAudioSource(XDSP_SRC_BT_MUSIC);
    std::unique_ptr<QWidget> w(factory());
    // The unique_ptr owns the window; without this a close from inside the dialog would delete it
    // a second time.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    // Layouts give widgets their final sizes once the window is shown, so measuring comes after
    // exposure.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    for (const QString& name : named) {
        QWidget* c = w->findChild<QWidget*>(name);
        // A failure names the missing or hidden widget.
        QVERIFY2(c && c->isVisible(), qPrintable(name));
    }
    const QStringList clipped = clippedTexts(w.get());
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
}

// Eight outputs fit the window in every language and for every kind of row;
// more outputs scroll.
void TextWidthsTest::mixerColumns_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("scrolls");
    for (const char* translation : kTranslations) {
        const QString t = QString::fromLatin1(translation);
        // One non-scrolling row per source from XDSP_SRC_AUX up to, but not including,
        // XDSP_SRC_COUNT.
        for (int source = XDSP_SRC_AUX; source < XDSP_SRC_COUNT; ++source)
            QTest::addRow("%s, 8 outputs, source %d", translation, source) << t << "KRVA524" << source << false;
        // The ten-output model is tried with two sources, and both must scroll.
        QTest::addRow("%s, 10 outputs, high-level inputs", translation) << t << "KRVA615" << int(XDSP_SRC_HIGH_LEVEL) << true;
        QTest::addRow("%s, 10 outputs, Bluetooth music", translation) << t << "KRVA615" << int(XDSP_SRC_BT_MUSIC) << true;
    }
}

void TextWidthsTest::mixerColumns()
{
    QFETCH(QString, translation);
    QFETCH(QString, model);
    QFETCH(int, source);
    QFETCH(bool, scrolls);
    install(translation);
    // init() opened the eight-output model; it is closed so the row's model can be opened in its
    // place.
    xdsp_close();
    QCOMPARE(xdsp_open(model.toLatin1().constData(), 3, nullptr), 0);
    // The dialog builds its rows for the source set here.
    AppData::setAudioSource(source);
    std::unique_ptr<MatrixSettingDlg> w(new MatrixSettingDlg);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QScrollArea* area = w->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    QVERIFY(area);
    // A horizontal maximum above zero means the columns are wider than the viewport.
    QCOMPARE(area->horizontalScrollBar()->maximum() > 0, scrolls);
    // No row may ever need vertical scrolling.
    QCOMPARE(area->verticalScrollBar()->maximum(), 0);
    QVERIFY2(w->width() <= 1280, qPrintable(QString::number(w->width())));   // within the main window's width
    if (scrolls) {
        // A scrolling mixer must keep the fixed width; its texts are not measured.
        QCOMPARE(w->width(), MatrixSettingDlg::kWidth);
    } else {
        const QStringList clipped = clippedTexts(w.get());
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    }
}

void TextWidthsTest::mainWindowTextsFit_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<int>("model");
    for (const char* translation : kTranslations)
        for (int model : {0, 1, 2})
            QTest::addRow("%s, model index %d", translation, model) << QString::fromLatin1(translation) << model;
}

// The main window at its starting size: the title and control bars, the
// crossover and equaliser controls, every entry of its combo boxes.
void TextWidthsTest::mainWindowTextsFit()
{
    QFETCH(QString, translation);
    QFETCH(int, model);
    // Otherwise the library would already be open when the window opens it for its model.
    xdsp_close();   // the window opens the library for its model
    QTemporaryDir workDir;   // the window reads and writes ./info.txt
    QVERIFY(workDir.isValid());
    const QString startDir = QDir::currentPath();
    // Changes the process's working directory, so it must be restored before the row ends.
    QVERIFY(QDir::setCurrent(workDir.path()));
    install(translation);
    // Installed before the window is created, so the window uses the fake notifier.
    QuelmoAudio::setNotifierFactory([](QObject* parent) { return new FakeDeviceNotifier(parent); });
    // Set before getInstance(), so the window is built for this model.
    AppData::setModelType(model);
    // The unique_ptr takes ownership; reset() deletes the window before the fake HID is unplugged.
    std::unique_ptr<QuelmoAudio> window(QuelmoAudio::getInstance());
    // Fills the window's controls before it is shown and measured.
    window->initialRefresh();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (const char* name : {"hTypeCom", "lTypeCom", "hOctCom", "audioSourceCom", "matrixSourceCom", "linkBtn",
                             "jointTestBtn", "balanceBtn1", "PhaseShift", "highPassLab"}) {
        QWidget* c = window->findChild<QWidget*>(QLatin1String(name));
        QVERIFY2(c && c->isVisible(), name);
    }
    // Measured first and asserted last, so the window is deleted, the fake HID unplugged and the
    // directory restored even when texts are clipped.
    const QStringList clipped = clippedTexts(window.get());
    window.reset();
    fakehid::unplug();
    QDir::setCurrent(startDir);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
}

// Creates the application object the widgets need and runs every slot, each data row in turn.
QTEST_MAIN(TextWidthsTest)
#include "test_textwidths.moc"

// The band editor: values shown silently, the signals of each kind of edit,
// the Q box on the step ladder, graphic mode and the Enter chain.
#include "appdata.h"
#include "widgets/bandeditor.h"

#include "xdsp_eq.h"
#include "xdsp_product_v2.h"

#include <QtTest>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Every Editor edits this output and band; the band signals must carry these two numbers back
// unchanged, as showsBandsSilently checks.
constexpr int kChannel = 2;
constexpr int kBand = 5;

// The form's controls, found by their object names.
struct Controls {
    // Each pointer is null when no child of that name and type exists, so tests check complete()
    // before using them.
    explicit Controls(QWidget* w)
        : label(w->findChild<QLabel*>(QStringLiteral("label"))),
          verticalSlider(w->findChild<QSlider*>(QStringLiteral("verticalSlider"))),
          freqSpin(w->findChild<QSpinBox*>(QStringLiteral("freqSpin"))),
          qDoublespin(w->findChild<QDoubleSpinBox*>(QStringLiteral("qDoublespin"))),
          gainDoublespin(w->findChild<QDoubleSpinBox*>(QStringLiteral("gainDoublespin"))),
          comboBox(w->findChild<QComboBox*>(QStringLiteral("comboBox"))),
          stateBtn(w->findChild<QPushButton*>(QStringLiteral("stateBtn")))
    {
    }
    bool complete() const
    {
        return label && verticalSlider && freqSpin && qDoublespin && gainDoublespin && comboBox &&
               stateBtn;
    }
    QLabel* label;
    QSlider* verticalSlider;
    QSpinBox* freqSpin;
    QDoubleSpinBox* qDoublespin;
    QDoubleSpinBox* gainDoublespin;
    QComboBox* comboBox;
    QPushButton* stateBtn;
};

// One editor of band 5 of output 2, shown, with a spy on every signal.
struct Editor {
    EqCtrlWidget w;
    // This relies on member order: w is declared first, so it exists when findChild runs here. ui
    // is a second name for the same Controls.
    Controls c{&w};
    Controls& ui = c;
    // The spies connect before the constructor body calls setBand. Anything setBand emitted would
    // therefore be counted, which lets silent() prove that showing a band reports nothing.
    QSignalSpy committed{&w, &EqCtrlWidget::si_bqf_valueChanged};
    QSignalSpy held{&w, &EqCtrlWidget::si_ui_bqf_valueChanged};
    QSignalSpy timed{&w, &EqCtrlWidget::si_bqf_timer_valueChanged};
    QSignalSpy selected{&w, &EqCtrlWidget::si_bqf_selected};
    QSignalSpy enter{&w, &EqCtrlWidget::si_EqCtrlWidget_gainDoublespin_Enter};

    Editor()
    {
        // setBand's arguments are, in order: equaliser on, channel, band, enable, type, frequency,
        // Q, gain. A gain of 3.0 dB puts the slider at 30, because the slider counts tenths of a
        // dB.
        w.setBandNumber(kBand);
        w.setBand(1, kChannel, kBand, 1, XDSP_BQF_PEAK, 1000.0f, 4.32f, 3.0f);
        // The window is shown and activated so that focus, key and paint tests have a live window
        // to work on.
        w.show();
        w.activateWindow();
    }
    void clearSpies()
    {
        for (QSignalSpy* s : {&committed, &held, &timed, &selected, &enter}) s->clear();
    }
    // Sums only the value signals (committed, held, timed); selected and enter are left out, so a
    // test can expect 0 even after a band was selected.
    int silent() const { return committed.count() + held.count() + timed.count(); }
};

// Counts the style changes a widget receives (each style sheet set sends one).
struct StyleChangeCounter : QObject {
    explicit StyleChangeCounter(QWidget* w) { w->installEventFilter(this); }
    // Always returns false, so the event still reaches the widget; the filter only counts.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange) ++count;
        return false;
    }
    int count = 0;
};

// (channel, band, enable, type, freq, Q, gain) of a band signal.
struct Band {
    // Fields follow the argument order of the band signals, so bandOf can read them by position.
    int channel, band, enable, type;
    float freq, q, gain;
};

// Indexes the list directly, so it needs at least seven arguments, as every band signal spied here
// carries.
Band bandOf(const QList<QVariant>& args)
{
    return {args[0].toInt(),   args[1].toInt(),   args[2].toInt(),  args[3].toInt(),
            args[4].toFloat(), args[5].toFloat(), args[6].toFloat()};
}

// A delta of 120 is one standard wheel notch. sendEvent delivers it straight to the box, so
// neither focus nor the cursor position matters; (5, 5) lies inside the box.
void wheel(QWidget* w, int delta)
{
    QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

}  // namespace

class TestBandEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void showsBandsSilently();
    void typedQSnapsOnEnterAndSteps();
    void focusOutReportsOnlyANewQ();
    void graphicModeLocksFrequencyQAndType();
    void stylesAreSetOnlyWhenTheyChange_data();
    void stylesAreSetOnlyWhenTheyChange();
    void bandShownAgainRepaintsNoBox();
    void allPassChoiceZeroesTheGain();
    void flatPeakGainDisablesTheBand();
    void enablingAFlatPeakIsRefused();
    void heldSliderReportsByTimerAndOnRelease();
    void enterMovesThroughTheBoxes();
};

void TestBandEditor::initTestCase()
{
    // The model type and the current channel are set before any editor is built. A non-zero result
    // from xdsp_open aborts the whole test case.
    AppData::setModelType(1);
    AppData::setCurrentChannel(kChannel);
    QCOMPARE(xdsp_open("KRVA615", 3, nullptr), 0);
}

void TestBandEditor::cleanupTestCase()
{
    xdsp_close();
}

void TestBandEditor::showsBandsSilently()
{
    Editor e;
    QVERIFY(e.ui.complete());
    // The editor is capped at 32 pixels wide.
    QCOMPARE(e.w.maximumWidth(), 32);
    QCOMPARE(e.silent(), 0);
    // The label shows the band number plus one: band 5 reads 6.
    QCOMPARE(e.ui.label->text(), QStringLiteral("6"));
    QCOMPARE(e.ui.freqSpin->maximum(), 40000);
    QCOMPARE(e.ui.verticalSlider->value(), 30);
    QCOMPARE(e.ui.qDoublespin->value(), 4.32);
    QCOMPARE(e.ui.comboBox->currentText(), QStringLiteral("PEAK"));
    QVERIFY(e.ui.stateBtn->isChecked());
    QVERIFY(e.w.bandEnabled);

    // A gain such as 2.3 dB sits on its own slider step.
    e.w.setBand(1, kChannel, kBand, 1, XDSP_BQF_PEAK, 1000.0f, 4.32f, 2.3f);
    // The slider counts tenths of a dB: 2.3 dB gives 23 and -2.3 dB gives -23.
    QCOMPARE(e.ui.verticalSlider->value(), 23);
    e.w.setBand(1, kChannel, kBand, 1, XDSP_BQF_PEAK, 1000.0f, 4.32f, -2.3f);
    QCOMPARE(e.ui.verticalSlider->value(), -23);

    // Equaliser off: the gain is not shown and the band reads disabled.
    e.w.setBand(0, kChannel, kBand, 1, XDSP_BQF_PEAK, 1000.0f, 4.32f, 3.0f);
    QCOMPARE(e.ui.gainDoublespin->value(), 0.0);
    QVERIFY(!e.ui.stateBtn->isChecked());
    QVERIFY(!e.w.bandEnabled);

    // An all-pass band has no gain to edit.
    e.w.setBand(1, kChannel, kBand, 1, XDSP_BQF_AP2, 500.0f, 1.414f, 3.0f);
    QCOMPARE(e.ui.comboBox->currentText(), QStringLiteral("AP2"));
    QVERIFY(!e.ui.gainDoublespin->isEnabled());
    QVERIFY(!e.ui.verticalSlider->isEnabled());
    QCOMPARE(e.ui.gainDoublespin->value(), 0.0);
    QVERIFY(e.ui.stateBtn->isChecked());
    // Neither the type change nor the disabled gain produced a value signal.
    QCOMPARE(e.silent(), 0);

    // Selected band: a red number, and edits no longer ask to be selected.
    e.w.setBandSelected(true);
    QCOMPARE(e.ui.label->styleSheet(), QStringLiteral("QLabel{color:red;}"));
    // With the band selected, setValue on the frequency box commits at once and sends no selection
    // request.
    e.ui.freqSpin->setValue(600);
    QCOMPARE(e.selected.count(), 0);
    QCOMPARE(e.committed.count(), 1);
    // The commit carries the AP2 type and the Q last shown; only the frequency is new.
    const Band b = bandOf(e.committed.takeFirst());
    QCOMPARE(b.channel, kChannel);
    QCOMPARE(b.band, kBand);
    QCOMPARE(b.type, int(XDSP_BQF_AP2));
    QCOMPARE(b.freq, 600.0f);
    QCOMPARE(b.q, 1.414f);
}

void TestBandEditor::typedQSnapsOnEnterAndSteps()
{
    Editor e;
    QDoubleSpinBox* q = e.ui.qDoublespin;
    q->selectAll();
    QTest::keyClicks(q, QStringLiteral("4.4"));
    QCOMPARE(e.committed.count(), 0);  // typing alone reports nothing
    // Return both snaps the typed text and commits, once.
    QTest::keyClick(q, Qt::Key_Return);
    QCOMPARE(q->value(), 4.32);
    QCOMPARE(e.committed.count(), 1);
    QCOMPARE(bandOf(e.committed.takeFirst()).q, 4.32f);

    // Up and Down each move one step, between 4.32 and 4.499, and each step commits.
    QTest::keyClick(q, Qt::Key_Up);
    QCOMPARE(q->value(), 4.499);
    QTest::keyClick(q, Qt::Key_Down);
    QCOMPARE(q->value(), 4.32);
    QCOMPARE(e.committed.count(), 2);
    QCOMPARE(bandOf(e.committed[0]).q, 4.499f);
    QCOMPARE(bandOf(e.committed[1]).q, 4.32f);

    // The wheel steps the same ladder.
    wheel(q, 120);
    QCOMPARE(q->value(), 4.499);
    wheel(q, -120);
    QCOMPARE(q->value(), 4.32);

    // At the top of the ladder a step stays there.
    e.w.setBand(1, kChannel, kBand, 1, XDSP_BQF_PEAK, 1000.0f, 28.852f, 3.0f);
    // 28.852 is the top value, so both Up presses leave it in place.
    QTest::keyClick(q, Qt::Key_Up);
    QTest::keyClick(q, Qt::Key_Up);
    QCOMPARE(q->value(), 28.852);
}

void TestBandEditor::focusOutReportsOnlyANewQ()
{
    Editor e;
    // The same event object is sent twice.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    // Shown by setBand: not yet reported, so leaving the box reports it.
    QApplication::sendEvent(e.ui.qDoublespin, &out);
    QCOMPARE(e.committed.count(), 1);
    QCOMPARE(bandOf(e.committed.takeFirst()).q, 4.32f);
    // Q has not changed since the last report, so the second focus-out sends nothing.
    QApplication::sendEvent(e.ui.qDoublespin, &out);
    QCOMPARE(e.committed.count(), 0);

    // A typed value is snapped when the box is left.
    e.ui.qDoublespin->selectAll();
    // 4.41 is 0.090 from 4.32 and 0.089 from 4.499, so leaving the box snaps it to 4.499.
    QTest::keyClicks(e.ui.qDoublespin, QStringLiteral("4.41"));
    QApplication::sendEvent(e.ui.qDoublespin, &out);
    QCOMPARE(e.ui.qDoublespin->value(), 4.499);
    QCOMPARE(e.committed.count(), 1);
    QCOMPARE(bandOf(e.committed.takeFirst()).q, 4.499f);
}

void TestBandEditor::graphicModeLocksFrequencyQAndType()
{
    Editor e;
    // Graphic mode disables the frequency box, the Q box and the type choice, and greys the Q box
    // through its style sheet.
    e.w.setGraphicEqMode(true);
    QVERIFY(!e.w.qEditable);
    QVERIFY(!e.ui.freqSpin->isEnabled());
    QVERIFY(!e.ui.qDoublespin->isEnabled());
    QVERIFY(!e.ui.comboBox->isEnabled());
    QCOMPARE(e.ui.qDoublespin->styleSheet(), QStringLiteral("QDoubleSpinBox:disabled { color: gray;  }"));

    // Key steps, Return and the wheel on the disabled Q box are all ignored: the value stays and
    // no value signal is sent.
    QTest::keyClick(e.ui.qDoublespin, Qt::Key_Up);
    QTest::keyClick(e.ui.qDoublespin, Qt::Key_Return);
    wheel(e.ui.qDoublespin, 120);
    QCOMPARE(e.ui.qDoublespin->value(), 4.32);
    QCOMPARE(e.silent(), 0);

    // The gain stays editable.
    e.ui.gainDoublespin->setValue(-4.0);
    // One commit, so gain edits still report in graphic mode.
    QCOMPARE(e.committed.count(), 1);

    e.w.setGraphicEqMode(false);
    QVERIFY(e.w.qEditable);
    QVERIFY(e.ui.freqSpin->isEnabled() && e.ui.qDoublespin->isEnabled() && e.ui.comboBox->isEnabled());
    // Leaving graphic mode clears the Q box's style sheet entirely.
    QVERIFY(e.ui.qDoublespin->styleSheet().isEmpty());
}

void TestBandEditor::stylesAreSetOnlyWhenTheyChange_data()
{
    // action picks a case in the test's switch: 0 selects, 1 enters graphic mode, 2 shows an
    // all-pass band, 3 shows a peak after an all-pass.
    QTest::addColumn<int>("action");
    QTest::newRow("selected") << 0;
    QTest::newRow("graphic mode") << 1;
    QTest::newRow("all-pass band shown") << 2;
    QTest::newRow("peak band shown after an all-pass") << 3;
}

// Each style set re-polishes the widget; the same state shown again, as on
// every step of a drag, sets nothing.
void TestBandEditor::stylesAreSetOnlyWhenTheyChange()
{
    // Case 3 shows the all-pass band before counting starts, so only the return to a peak is
    // measured. Its expected sheet stays an empty QString.
    QFETCH(int, action);
    Editor e;
    QWidget* target = nullptr;
    QString sheet;
    std::function<void()> apply;
    switch (action) {
    case 0:
        target = e.ui.label;
        sheet = QStringLiteral("QLabel{color:red;}");
        apply = [&] { e.w.setBandSelected(true); };
        break;
    case 1:
        target = e.ui.freqSpin;
        sheet = QStringLiteral("QSpinBox:disabled{color: gray;  }");
        apply = [&] { e.w.setGraphicEqMode(true); };
        break;
    case 2:
        target = e.ui.gainDoublespin;
        sheet = QStringLiteral("QDoubleSpinBox:disabled { color: gray;  }");
        apply = [&] { e.w.setBand(1, kChannel, kBand, 1, XDSP_BQF_AP1, 500.0f, 4.32f, 0.0f); };
        break;
    default:
        e.w.setBand(1, kChannel, kBand, 1, XDSP_BQF_AP1, 500.0f, 4.32f, 0.0f);
        target = e.ui.gainDoublespin;
        apply = [&] { e.w.setBand(1, kChannel, kBand, 1, XDSP_BQF_PEAK, 700.0f, 4.32f, 2.0f); };
        break;
    }
    // The counter is installed after the setup in case 3, so it counts only what apply() changes.
    StyleChangeCounter changes(target);
    apply();
    QCOMPARE(target->styleSheet(), sheet);
    // The first apply changes the sheet and must send at least one StyleChange; the two repeats of
    // the same state must send none.
    QVERIFY(changes.count > 0);
    changes.count = 0;
    apply();
    apply();
    QCOMPARE(target->styleSheet(), sheet);
    QCOMPARE(changes.count, 0);
    QCOMPARE(e.silent(), 0);
}

// Every setValue repaints its box. A band shown again as it is (all 31
// editors are, when a drag switches the equaliser on) repaints none of them;
// a box being typed in still gets the band's value back.
void TestBandEditor::bandShownAgainRepaintsNoBox()
{
    Editor e;
    // The window is activated and exposed, and pending events are flushed, so that paints from
    // showing it are over before counting starts.
    QApplication::setActiveWindow(&e.w);
    QVERIFY(QTest::qWaitForWindowExposed(&e.w));
    QApplication::processEvents();
    struct PaintCounter : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) ++count;
            return false;
        }
        int count = 0;
    } paints;
    for (QWidget* box : std::initializer_list<QWidget*>{e.ui.freqSpin, e.ui.qDoublespin, e.ui.gainDoublespin})
        box->installEventFilter(&paints);
    // Same values as the constructor used, so no box may repaint.
    e.w.setBand(1, kChannel, kBand, 1, XDSP_BQF_PEAK, 1000.0f, 4.32f, 3.0f);
    QApplication::processEvents();
    QCOMPARE(paints.count, 0);
    // Only the frequency differs (1200 instead of 1000), which must repaint at least one box.
    e.w.setBand(1, kChannel, kBand, 1, XDSP_BQF_PEAK, 1200.0f, 4.32f, 3.0f);
    QApplication::processEvents();
    QVERIFY(paints.count > 0);
    QCOMPARE(e.ui.freqSpin->text(), QStringLiteral("1200"));

    // The frequency box emptied by the user, value unchanged: shown again,
    // it reads the band's frequency.
    e.ui.freqSpin->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(e.ui.freqSpin->hasFocus());
    // Selecting all and pressing Backspace empties the text while value() still reads 1200.
    // setBand with 1200 thus sees no change in value, yet it must still rewrite the text.
    e.ui.freqSpin->selectAll();
    QTest::keyClick(e.ui.freqSpin, Qt::Key_Backspace);
    QCOMPARE(e.ui.freqSpin->text(), QString());
    QCOMPARE(e.ui.freqSpin->value(), 1200);
    e.w.setBand(1, kChannel, kBand, 1, XDSP_BQF_PEAK, 1200.0f, 4.32f, 3.0f);
    QCOMPARE(e.ui.freqSpin->text(), QStringLiteral("1200"));
    QCOMPARE(e.silent(), 0);
}

void TestBandEditor::allPassChoiceZeroesTheGain()
{
    Editor e;
    // setCurrentIndex alone does not emit activated, so the test emits it by hand as a user's
    // choice would. Index 1 is AP1, as the committed type shows.
    e.ui.comboBox->setCurrentIndex(1);
    emit e.ui.comboBox->activated(1);
    QCOMPARE(e.committed.count(), 1);
    const Band b = bandOf(e.committed.takeFirst());
    QCOMPARE(b.enable, 1);
    QCOMPARE(b.type, int(XDSP_BQF_AP1));
    QCOMPARE(b.gain, 0.0f);
    QCOMPARE(e.ui.gainDoublespin->value(), 0.0);
    QCOMPARE(e.ui.verticalSlider->value(), 0);
    QVERIFY(!e.ui.gainDoublespin->isEnabled());
    QVERIFY(!e.ui.verticalSlider->isEnabled());
    // The state button stays checked for an all-pass band even though its gain is 0.
    QVERIFY(e.ui.stateBtn->isChecked());

    // Back to a peak: the gain can be edited again; at 0 dB it is off.
    e.ui.comboBox->setCurrentIndex(0);
    emit e.ui.comboBox->activated(0);
    QCOMPARE(e.committed.count(), 1);
    QCOMPARE(bandOf(e.committed.takeFirst()).type, int(XDSP_BQF_PEAK));
    QVERIFY(e.ui.gainDoublespin->isEnabled());
    QVERIFY(!e.ui.stateBtn->isChecked());
}

void TestBandEditor::flatPeakGainDisablesTheBand()
{
    Editor e;
    // Setting the gain box commits straight away; 0 dB on a peak is sent with enable 0.
    e.ui.gainDoublespin->setValue(0.0);
    QCOMPARE(e.committed.count(), 1);
    Band b = bandOf(e.committed.takeFirst());
    QCOMPARE(b.enable, 0);
    QCOMPARE(b.gain, 0.0f);
    QVERIFY(!e.ui.stateBtn->isChecked());
    QCOMPARE(e.ui.verticalSlider->value(), 0);

    e.ui.gainDoublespin->setValue(-0.04);  // shows as -0.0
    // The text is expected to carry no minus sign.
    QCOMPARE(e.ui.gainDoublespin->text(), QStringLiteral("0.0"));

    e.ui.gainDoublespin->setValue(1.5);
    // last() takes the newest commit, whatever the -0.04 step committed before it.
    b = bandOf(e.committed.last());
    QCOMPARE(b.enable, 1);
    QCOMPARE(b.gain, 1.5f);
    QVERIFY(e.ui.stateBtn->isChecked());
    QCOMPARE(e.ui.verticalSlider->value(), 15);
}

void TestBandEditor::enablingAFlatPeakIsRefused()
{
    // The library's band is given 0 dB first, so that switching it on has no gain to bring.
    QCOMPARE(xdsp_audio_output_eq_set_bqf(kChannel, kBand, 0, XDSP_BQF_PEAK, 800.0f, 2.0f, 0.0f), 0);
    Editor e;
    e.w.setBand(1, kChannel, kBand, 0, XDSP_BQF_PEAK, 800.0f, 2.0f, 0.0f);
    // The click is refused: the button stays unchecked, the band stays disabled and nothing is
    // committed.
    e.ui.stateBtn->click();
    QVERIFY(!e.ui.stateBtn->isChecked());
    QVERIFY(!e.w.bandEnabled);
    QCOMPARE(e.committed.count(), 0);

    // With a gain in the library the band is switched on with its values.
    QCOMPARE(xdsp_audio_output_eq_set_bqf(kChannel, kBand, 0, XDSP_BQF_PEAK, 800.0f, 2.0f, -6.0f), 0);
    // The click takes its frequency, Q and gain from the library, not from the editor, which still
    // showed 0 dB.
    e.ui.stateBtn->click();
    QVERIFY(e.ui.stateBtn->isChecked());
    QCOMPARE(e.committed.count(), 1);
    const Band b = bandOf(e.committed.takeFirst());
    QCOMPARE(b.enable, 1);
    QCOMPARE(b.type, int(XDSP_BQF_PEAK));
    QCOMPARE(b.freq, 800.0f);
    QCOMPARE(b.q, 2.0f);
    QCOMPARE(b.gain, -6.0f);
    QCOMPARE(e.ui.gainDoublespin->value(), -6.0);
    QCOMPARE(e.ui.verticalSlider->value(), -60);
}

void TestBandEditor::heldSliderReportsByTimerAndOnRelease()
{
    Editor e;
    QSlider* slider = e.ui.verticalSlider;
    // Pressing the slider starts gainTimer at 300 ms, clears gainCommitted and asks at least once
    // for the band to be selected; the spies are then cleared.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, slider->rect().center());
    QVERIFY(e.w.gainTimer->isActive());
    QCOMPARE(e.w.gainTimer->interval(), 300);
    QVERIFY(!e.w.gainCommitted);
    QVERIFY(e.selected.count() >= 1);
    e.clearSpies();

    // While the slider is held, a value change reports only through held, and the gain box mirrors
    // it as 4.5.
    slider->setValue(45);
    QCOMPARE(e.held.count(), 1);
    QCOMPARE(bandOf(e.held.takeFirst()).gain, 4.5f);
    QCOMPARE(e.committed.count(), 0);
    QCOMPARE(e.ui.gainDoublespin->value(), 4.5);

    // The timer's timeout is invoked directly three times instead of waiting; each call sends one
    // timed signal with the held gain.
    for (int i = 0; i < 3; ++i)
        QVERIFY(QMetaObject::invokeMethod(e.w.gainTimer, "timeout", Qt::DirectConnection));
    QCOMPARE(e.timed.count(), 3);
    const Band t = bandOf(e.timed.last());
    QCOMPARE(t.enable, 1);
    QCOMPARE(t.gain, 4.5f);
    QCOMPARE(e.committed.count(), 0);

    // Release stops the timer, sets gainCommitted and commits once. The expected gain and enable
    // are read from the slider after release rather than fixed at 4.5.
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, slider->rect().center());
    QVERIFY(!e.w.gainTimer->isActive());
    QVERIFY(e.w.gainCommitted);
    QCOMPARE(e.committed.count(), 1);
    const Band b = bandOf(e.committed.takeFirst());
    QCOMPARE(b.gain, float(slider->value()) / 10.0f);
    QCOMPARE(b.enable, slider->value() != 0 ? 1 : 0);
}

void TestBandEditor::enterMovesThroughTheBoxes()
{
    // The window must be active for focusFreqSpin to give the box focus.
    Editor e;
    QVERIFY(QTest::qWaitForWindowActive(&e.w));
    e.w.focusFreqSpin();
    QCOMPARE(QApplication::focusWidget(), e.ui.freqSpin);
    // Return and Enter both move focus along the chain: frequency, then Q, then gain.
    QTest::keyClick(e.ui.freqSpin, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), e.ui.qDoublespin);
    QTest::keyClick(e.ui.qDoublespin, Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), e.ui.gainDoublespin);
    // Moving between boxes does not emit the gain box's Enter signal; only Return in the gain box
    // does.
    QCOMPARE(e.enter.count(), 0);
    QTest::keyClick(e.ui.gainDoublespin, Qt::Key_Return);
    QCOMPARE(e.enter.count(), 1);
}

QTEST_MAIN(TestBandEditor)
#include "test_bandeditor.moc"

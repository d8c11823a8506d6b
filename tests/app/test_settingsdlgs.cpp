// The processor-wide setting dialogs against the device library on the
// simulated processor: what they offer and show, and the frames their edits
// send.
#include "command_ids.h"
#include "dialog_sim.h"

#include "dialogs/bootdefaultsourcedlg.h"
#include "dialogs/dynamicbassdlg.h"
#include "dialogs/factorysettingdlg.h"
#include "dialogs/inputvoldlg.h"
#include "dialogs/noisegatedlg.h"
#include "dialogs/poweron_offdlg.h"
#include "dialogs/powersavedlg.h"
#include "dialogs/srcattenuationdlg.h"

#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QWheelEvent>

#include <functional>

#include <memory>

using dialogsim::Device;

namespace {

namespace sys1 = dsp_sim::sys1_rec;

// The dialogs delete themselves on close; the tests own them instead.
template <class Dialog, class... Args>
std::unique_ptr<Dialog> make(Args&&... args)
{
    // Arguments are forwarded unchanged, so each test builds a dialog exactly as the program
    // would, with the same constructor arguments.
    auto dialog = std::make_unique<Dialog>(std::forward<Args>(args)...);
    // With the attribute cleared, closing the dialog (for example Escape in powerSaveKeyboard)
    // only hides it, so the unique_ptr stays the one owner that deletes it at the end of the test,
    // and isVisible() can still be queried after the close.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    return dialog;
}

// Looks a widget up by object name through all descendants; the result is null when no widget has
// that name, and the tests dereference it unchecked, so renaming a widget in a form makes the test
// crash rather than fail.
template <class T>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}

// Collects the item texts in index order, so comparing with a list also checks the order the combo
// offers them in.
QStringList itemsOf(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

// Field byte of every sys1 request (0xFF where a request left it unchanged).
QList<int> sys1Field(const Device& device, std::size_t offset)
{
    // Every sys1 request payload is read at the offset, so the offset must lie inside each
    // payload. For example, two requests whose byte there is 0xFF and then 7 give {7}. Results
    // gather over the whole log, so a later edit appends to the earlier values.
    QList<int> values;
    for (const auto& payload : device.requests(cmd_id::kSystem1))
        if (payload[offset] != 0xFF) values << payload[offset];
    return values;
}

// Power-save words of the sys1 requests, as (on, seconds).
QList<QPair<int, int>> powerSaveWrites(const Device& device)
{
    QList<QPair<int, int>> writes;
    for (const auto& payload : device.requests(cmd_id::kSystem1)) {
        // A request that leaves power saving unchanged is skipped by the same 0xFF convention as
        // in sys1Field, tested on the low byte.
        if (payload[sys1::kPowerSave] == 0xFF) continue;
        // The word is little-endian: low byte at the offset, high byte after it. For on at 120 s
        // the bytes are 0x78 and 0x80, giving 0x8078.
        const int word = payload[sys1::kPowerSave] | payload[sys1::kPowerSave + 1] << 8;
        // Bit 15 is the on flag and the low 15 bits the seconds, so 0x8078 becomes (1, 120).
        writes.append({(word >> 15) & 1, word & 0x7FFF});
    }
    return writes;
}

// Input-volume rows are recognised by their meta-object class name, so no header for the row type
// is needed here; the names come out in the order findChildren returns them.
QStringList rowNames(QWidget* dialog)
{
    QStringList names;
    for (QWidget* row : dialog->findChildren<QWidget*>()) {
        if (qstrcmp(row->metaObject()->className(), "InputVolChildWidget") != 0) continue;
        // The first label found in a row is taken as the row's source name.
        names << row->findChild<QLabel*>()->text();
    }
    return names;
}

void sendWheel(QWidget* w, int delta)
{
    // The wheel is aimed at the widget's centre, with the matching global position, so the widget
    // under the pointer is the one tested.
    const QPointF at(w->rect().center());
    // Only the angle delta is set; 120 is one notch, positive up and negative down. The pixel
    // delta stays empty and the direction is not inverted.
    QWheelEvent wheel(at, QPointF(w->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers synchronously, so the spin box's value and any write can be checked on
    // the next line.
    QApplication::sendEvent(w, &wheel);
}

// Only the press is sent, without a release; spin boxes step on the press, and the event goes
// straight to the widget whether or not it has focus.
void sendKey(QWidget* w, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the test of the same
// name.
class TestSettingsDlgs : public QObject
{
    Q_OBJECT

private slots:
    void bootSourceOffersWhatTheDeviceHas();
    void bootSourceRefusedWriteShowsTheDevicesSource();
    void bootSourceNotOfferedShowsOffAndSendsNothing();
    void dynamicBassButtonMeansOff();
    void factoryResetSignals();
    void noiseGateWritesItsLevelBackOnce_data();
    void noiseGateWritesItsLevelBackOnce();
    void attenuationRefusedWriteShowsTheModel();
    void inputVolumeRows_data();
    void inputVolumeRows();
    void inputVolumeMoveWritesOnce();
    void delays();
    void powerSaveOffKeepsTheTimeout();
    void powerSaveKeys();
    void powerSaveKeyboard_data();
    void powerSaveKeyboard();
    void powerSaveTimeoutStaysInRange_data();
    void powerSaveTimeoutStaysInRange();
    void refusedWriteIsToldOnceAndUndone();
    void refusalEndsTheHeldSlider();
};

void TestSettingsDlgs::bootSourceOffersWhatTheDeviceHas()
{
    // KRVA615 keeps AUX in its model, so dropping it from source_list tests that the combo follows
    // what the processor reports, not the model.
    Device device("KRVA615", [](dsp_sim::State& s) {
        s.source_list[XDSP_SRC_AUX - 1] = 0;  // the model has AUX, this processor not
        s.sys1[sys1::kBootSource] = XDSP_SRC_USB;
    });
    // A failed link would make every later comparison meaningless, so it is checked first.
    QCOMPARE(device.linkResult, 0);
    auto dlg = make<BootDefaultSourceDlg>();
    QComboBox* combo = child<QComboBox>(dlg.get(), "comboBox");
    QStringList expected;
    // These are the expected source ids in combo order; 1 (AUX) is missing because of the state
    // above, and index 0 is the OFF entry.
    for (int s : {0, 2, 3, 4, 5, 6, 7, 10}) expected << AppData::sourceName(s);
    QCOMPARE(itemsOf(combo), expected);
    QCOMPARE(combo->currentText(), AppData::sourceName(XDSP_SRC_USB));
    // Filling the dialog from the processor must not write anything back.
    QVERIFY(device.requests(cmd_id::kSystem1).empty());
    QCOMPARE(dlg->size(), QSize(300, 120));

    // Selecting by text fires the combo's change, which is the edit under test; it must give
    // exactly one request carrying the optical source.
    combo->setCurrentText(AppData::sourceName(XDSP_SRC_OPTICAL));
    QCOMPARE(sys1Field(device, sys1::kBootSource), QList<int>{XDSP_SRC_OPTICAL});
    // The simulated processor's state confirms the write was accepted, not only sent.
    QCOMPARE(int(device.sim().state().sys1[sys1::kBootSource]), int(XDSP_SRC_OPTICAL));
}

void TestSettingsDlgs::bootSourceRefusedWriteShowsTheDevicesSource()
{
    Device device("KRVA615", [](dsp_sim::State& s) { s.sys1[sys1::kBootSource] = XDSP_SRC_AUX; });
    auto dlg = make<BootDefaultSourceDlg>();
    QComboBox* combo = child<QComboBox>(dlg.get(), "comboBox");
    // The fault is added after the dialog is built, so only the edit below meets the refusal.
    device.sim().add_fault(cmd_id::kSystem1, dsp_sim::Fault::answer(dsp_sim::status::kRefused));

    combo->setCurrentText(AppData::sourceName(XDSP_SRC_USB));
    // After the refusal the combo shows AUX again, which is what the processor still holds.
    QCOMPARE(combo->currentText(), AppData::sourceName(XDSP_SRC_AUX));
    QCOMPARE(device.requests(cmd_id::kSystem1).size(), size_t(1));  // no loop through the re-selection
}

void TestSettingsDlgs::bootSourceNotOfferedShowsOffAndSendsNothing()
{
    // RADIO is not among the offered sources, so the dialog cannot select it.
    Device device("KRVA615", [](dsp_sim::State& s) { s.sys1[sys1::kBootSource] = XDSP_SRC_RADIO; });
    auto dlg = make<BootDefaultSourceDlg>();
    QComboBox* combo = child<QComboBox>(dlg.get(), "comboBox");
    // It falls back to index 0, the OFF entry, and does not push OFF to the processor.
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->currentText(), AppData::sourceName(XDSP_SRC_OFF));
    QVERIFY(device.requests(cmd_id::kSystem1).empty());
}

void TestSettingsDlgs::dynamicBassButtonMeansOff()
{
    // A stored 1 means dynamic bass is on; the button is checked only when it is off.
    Device device("KRVA615", [](dsp_sim::State& s) { s.sys1[sys1::kDynBass] = 1; });
    auto dlg = make<DynamicBassDlg>();
    QPushButton* button = child<QPushButton>(dlg.get(), "pushButton");
    // With bass on, the unchecked button reads "ON"; the checked state and the text both flip
    // together on each click.
    QVERIFY(!button->isChecked());
    QCOMPARE(button->text(), QStringLiteral("ON"));
    // The title bar carries no context-help button.
    QVERIFY(!(dlg->windowFlags() & Qt::WindowContextHelpButtonHint));

    button->click();
    QVERIFY(button->isChecked());
    QCOMPARE(button->text(), QStringLiteral("OFF"));
    // The first click turns bass off and sends 0 in the dynamic-bass byte.
    QCOMPARE(sys1Field(device, sys1::kDynBass), QList<int>{0});

    button->click();
    QCOMPARE(button->text(), QStringLiteral("ON"));
    // The second click sends 1; sys1Field accumulates over the log, hence {0, 1}.
    QCOMPARE(sys1Field(device, sys1::kDynBass), (QList<int>{0, 1}));
}

void TestSettingsDlgs::factoryResetSignals()
{
    // Each lambda appends the signal's name, so the list records which signals fired and in which
    // order.
    QStringList order;
    {
        // Created with new rather than make(), so the dialog keeps delete-on-close and its own
        // deletion can be observed through the QPointer.
        FactorySettingDlg* dlg = new FactorySettingDlg;
        QPointer<FactorySettingDlg> alive(dlg);
        connect(dlg, &FactorySettingDlg::si_factory_reset, this, [&] { order << "reset"; });
        connect(dlg, &FactorySettingDlg::si_sure, this, [&] { order << "sure"; });
        connect(dlg, &FactorySettingDlg::si_cancel, this, [&] { order << "cancel"; });
        dlg->show();
        child<QPushButton>(dlg, "sureBtn")->click();
        // Confirming emits the reset request before si_sure, and nothing for cancel.
        QCOMPARE(order, (QStringList{"reset", "sure"}));
        QVERIFY(dlg->isVisible());  // the receiver of si_sure deletes it
        // No receiver of si_sure exists here, so the test deletes the dialog itself; deleting it
        // also drops the three connections.
        delete dlg;
    }
    order.clear();
    // A fresh dialog and fresh connections, so the signals of the first block cannot add to the
    // list.
    FactorySettingDlg* dlg = new FactorySettingDlg;
    QPointer<FactorySettingDlg> alive(dlg);
    connect(dlg, &FactorySettingDlg::si_factory_reset, this, [&] { order << "reset"; });
    connect(dlg, &FactorySettingDlg::si_sure, this, [&] { order << "sure"; });
    connect(dlg, &FactorySettingDlg::si_cancel, this, [&] { order << "cancel"; });
    dlg->show();
    child<QPushButton>(dlg, "cancelBtn")->click();
    // Cancelling emits only si_cancel, neither reset nor sure.
    QCOMPARE(order, QStringList{"cancel"});
    // QTRY_VERIFY spins the event loop until the condition holds or its time runs out, giving a
    // deferred deletion its chance to run.
    QTRY_VERIFY(alive.isNull());  // closed and deleted
}

void TestSettingsDlgs::noiseGateWritesItsLevelBackOnce_data()
{
    // Each row gives the noise-gate level held on the processor and the writes expected when the
    // dialog opens.
    QTest::addColumn<int>("level");
    QTest::addColumn<QList<int>>("writes");
    // A level of 7 is written back once while opening.
    QTest::newRow("7") << 7 << QList<int>{7};
    // A level of 0 brings no write at all on opening.
    QTest::newRow("0") << 0 << QList<int>{};
}

void TestSettingsDlgs::noiseGateWritesItsLevelBackOnce()
{
    QFETCH(int, level);
    QFETCH(QList<int>, writes);
    // The level is captured by value because the setup lambda runs inside the Device constructor.
    Device device("KRVA615", [level](dsp_sim::State& s) { s.sys1[sys1::kNoiseGate] = std::uint8_t(level); });
    auto dlg = make<NoisegateDlg>();
    QSpinBox* spin = child<QSpinBox>(dlg.get(), "spinBox");
    QCOMPARE(spin->value(), level);
    // The spin box stops at 20.
    QCOMPARE(spin->maximum(), 20);
    QCOMPARE(sys1Field(device, sys1::kNoiseGate), writes);
    spin->setValue(12);
    // QList's + appends, so an edit to 12 must add exactly one write of 12 after those made while
    // opening.
    QCOMPARE(sys1Field(device, sys1::kNoiseGate), writes + QList<int>{12});
}

void TestSettingsDlgs::attenuationRefusedWriteShowsTheModel()
{
    // The attenuation byte holds 40 when the dialog opens.
    Device device("KRVA615", [](dsp_sim::State& s) { s.sys1[sys1::kAttenuation] = 40; });
    auto dlg = make<SRCattenuationDlg>();
    QSlider* slider = child<QSlider>(dlg.get(), "horizontalSlider");
    QLabel* value = child<QLabel>(dlg.get(), "label_2");
    QCOMPARE(slider->value(), 40);
    // The value label mirrors the slider as plain text.
    QCOMPARE(value->text(), QStringLiteral("40"));

    slider->setValue(55);
    QCOMPARE(value->text(), QStringLiteral("55"));
    // An accepted move both updates the label and reaches the processor's state.
    QCOMPARE(int(device.sim().state().sys1[sys1::kAttenuation]), 55);

    device.sim().add_fault(cmd_id::kSystem1, dsp_sim::Fault::answer(dsp_sim::status::kRefused));
    // With the refusal in place the move to 70 is sent but not kept.
    slider->setValue(70);
    // Slider and label return to 55, the value the processor still holds.
    QCOMPARE(slider->value(), 55);
    QCOMPARE(value->text(), QStringLiteral("55"));
    QCOMPARE(sys1Field(device, sys1::kAttenuation), (QList<int>{55, 70}));  // no write for the way back
}

void TestSettingsDlgs::inputVolumeRows_data()
{
    // Source ids 1 to 7 and 10 name the rows a dialog may show; source 0 has no row.
    const QString aux = AppData::sourceName(1), bt = AppData::sourceName(2), high = AppData::sourceName(3);
    const QString opt = AppData::sourceName(4), coax = AppData::sourceName(5), usb = AppData::sourceName(6);
    const QString dev = AppData::sourceName(7), otg = AppData::sourceName(10);
    // Label of the single row that the unlinked KRVA615 shows in place of separate optical and
    // coaxial rows.
    const QString both = QStringLiteral("光纤&同轴");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("link");
    // An id of 0 leaves the processor's source list untouched.
    QTest::addColumn<int>("absent");  // source the processor lacks (0: none)
    QTest::addColumn<QStringList>("rows");
    // Without a link the rows follow the model: KRVA615 merges optical and coaxial into one row.
    QTest::newRow("unlinked, optical and coaxial") << "KRVA615" << false << 0
                                                   << QStringList{aux, bt, high, both, usb, dev, otg};
    // PLW838 unlinked shows an optical row and no coaxial row.
    QTest::newRow("unlinked, optical only") << "PLW838" << false << 0 << QStringList{aux, bt, high, opt, usb, dev, otg};
    // With a link the rows follow the processor's source list, so dropping source 5 leaves the
    // optical row alone.
    QTest::newRow("linked, no coaxial") << "KRVA615" << true << 5 << QStringList{aux, bt, high, opt, usb, dev, otg};
    // Dropping source 4 leaves only the coaxial row.
    QTest::newRow("linked, no optical") << "KRVA615" << true << 4 << QStringList{aux, bt, high, coax, usb, dev, otg};
}

void TestSettingsDlgs::inputVolumeRows()
{
    QFETCH(QString, model);
    QFETCH(bool, link);
    QFETCH(int, absent);
    QFETCH(QStringList, rows);
    Device device(model.toStdString(), [absent](dsp_sim::State& s) {
        // source_list is indexed by source id minus one, so id 5 clears index 4.
        if (absent) s.source_list[std::size_t(absent - 1)] = 0;
        s.input_volume[XDSP_SRC_OPTICAL - 1] = 21;
    }, link);
    // The third Device argument chooses whether to link; openResult is checked because an unlinked
    // run has no link result to test.
    QCOMPARE(device.openResult, 0);
    auto dlg = make<InputVolDlg>();
    QCOMPARE(rowNames(dlg.get()), rows);
    // Building the rows must not send any input-volume request.
    QVERIFY(device.requests(cmd_id::kInputVolume).empty());
}

void TestSettingsDlgs::inputVolumeMoveWritesOnce()
{
    // AUX is the first row in every layout of inputVolumeRows, so the first row found is taken as
    // the AUX row below.
    Device device("KRVA615", [](dsp_sim::State& s) { s.input_volume[XDSP_SRC_AUX - 1] = 12; });
    auto dlg = make<InputVolDlg>();
    QWidget* auxRow = nullptr;
    for (QWidget* w : dlg->findChildren<QWidget*>())
        if (qstrcmp(w->metaObject()->className(), "InputVolChildWidget") == 0 && !auxRow) auxRow = w;
    QVERIFY(auxRow);
    QSlider* slider = auxRow->findChild<QSlider*>();
    QSpinBox* spin = auxRow->findChild<QSpinBox*>();
    // Slider and spin box of a row both start from the processor's value.
    QCOMPARE(spin->value(), 12);
    QCOMPARE(slider->value(), 12);

    // Moving the slider updates the spin box, and the pair must send one request, not one per
    // widget.
    slider->setValue(37);
    QCOMPARE(spin->value(), 37);
    const auto writes = device.requests(cmd_id::kInputVolume);
    QCOMPARE(writes.size(), size_t(1));
    // The input-volume payload is indexed by source id minus one, like the state's array.
    QCOMPARE(int(writes[0][XDSP_SRC_AUX - 1]), 37);

    spin->setValue(8);
    QCOMPARE(slider->value(), 8);
    // Editing the spin box moves the slider and adds exactly one more request, two in all.
    QCOMPARE(device.requests(cmd_id::kInputVolume).size(), size_t(2));
    // The processor keeps the last value, 8.
    QCOMPARE(int(device.sim().state().input_volume[XDSP_SRC_AUX - 1]), 8);
}

void TestSettingsDlgs::delays()
{
    Device device("KRVA615", [](dsp_sim::State& s) {
        // Delays are stored in tenths of a second, so 15 shows as "1.5" and 10 as "1".
        s.sys1[sys1::kOnDelay] = 15;
        s.sys1[sys1::kOffDelay] = 10;
    });
    auto dlg = make<PowerOn_OffDlg>();
    QComboBox* on = child<QComboBox>(dlg.get(), "comboBox");
    QComboBox* off = child<QComboBox>(dlg.get(), "comboBox_2");
    // The on-delay combo offers 24 choices.
    QCOMPARE(on->count(), 24);
    QCOMPARE(on->currentText(), QStringLiteral("1.5"));
    QCOMPARE(off->currentText(), QStringLiteral("1"));
    // Showing the stored delays writes nothing back.
    QVERIFY(device.requests(cmd_id::kSystem1).empty());

    on->setCurrentText(QStringLiteral("0.3"));
    off->setCurrentText(QStringLiteral("9.5"));
    // "0.3" is sent as 3 tenths and "9.5" as 95, each as one request.
    QCOMPARE(sys1Field(device, sys1::kOnDelay), QList<int>{3});
    QCOMPARE(sys1Field(device, sys1::kOffDelay), QList<int>{95});

    QCOMPARE(PowerOn_OffDlg::delayIndexOf(on, 0), 0);    // matches nothing: "0.1"
    // 100 tenths matches the last entry, index 23.
    QCOMPARE(PowerOn_OffDlg::delayIndexOf(on, 100), 23);
    // 12 tenths has no entry and falls back to index 0, like the 0 above.
    QCOMPARE(PowerOn_OffDlg::delayIndexOf(on, 12), 0);
}

void TestSettingsDlgs::powerSaveOffKeepsTheTimeout()
{
    // A default Device is enough here; power saving is set through the library afterwards.
    Device device;
    QCOMPARE(xdsp_dev_sys_set_powersave(1, 120), 0);
    // Clearing the log drops the setup write, so only the dialog's own requests count.
    device.clearLog();
    auto dlg = make<PowerSaveDlg>();
    QPushButton* button = child<QPushButton>(dlg.get(), "pushButton");
    QSlider* slider = child<QSlider>(dlg.get(), "horizontalSlider");
    QSpinBox* spin = child<QSpinBox>(dlg.get(), "spinBox");
    QVERIFY(!button->isChecked());
    QCOMPARE(button->text(), QStringLiteral("ON"));
    QCOMPARE(slider->value(), 120);
    QCOMPARE(spin->value(), 120);
    // Both widgets stop at 10 s, so a time-out below that cannot be chosen while power saving is
    // on.
    QCOMPARE(slider->minimum(), 10);
    QCOMPARE(spin->minimum(), 10);
    QVERIFY(powerSaveWrites(device).isEmpty());

    using W = QList<QPair<int, int>>;
    // Switching off shows 0 and disables the slider, but the word sent keeps 120 s as the
    // time-out.
    button->click();  // off
    QCOMPARE(button->text(), QStringLiteral("OFF"));
    QCOMPARE(spin->value(), 0);
    QVERIFY(!slider->isEnabled());
    QCOMPARE(powerSaveWrites(device), (W{{0, 120}}));

    // Switching on again restores the kept 120 in both widgets and sends it with the on flag.
    button->click();  // on again
    QCOMPARE(spin->value(), 120);
    QCOMPARE(slider->value(), 120);
    QVERIFY(slider->isEnabled());
    QCOMPARE(powerSaveWrites(device), (W{{0, 120}, {1, 120}}));

    // A slider move while on sends (1, 200); switching off then sends (0, 200), so the time-out
    // written while off is the latest one.
    slider->setValue(200);
    QCOMPARE(spin->value(), 200);
    button->click();
    QCOMPARE(powerSaveWrites(device), (W{{0, 120}, {1, 120}, {1, 200}, {0, 200}}));
}

void TestSettingsDlgs::powerSaveKeys()
{
    Device device;
    // 600 s is the top of the range, so the Up key below must do nothing.
    QCOMPARE(xdsp_dev_sys_set_powersave(1, 600), 0);
    device.clearLog();
    auto dlg = make<PowerSaveDlg>();
    // The window must be shown and exposed before focus and key handling behave as they do for a
    // user.
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QPushButton* button = child<QPushButton>(dlg.get(), "pushButton");
    QSpinBox* spin = child<QSpinBox>(dlg.get(), "spinBox");
    using W = QList<QPair<int, int>>;

    sendKey(spin, Qt::Key_Up);  // at 600: nothing
    QCOMPARE(spin->value(), 600);
    QVERIFY(powerSaveWrites(device).isEmpty());
    sendKey(spin, Qt::Key_Down);
    // Down steps by one second and sends the new time-out at once.
    QCOMPARE(spin->value(), 599);
    QCOMPARE(powerSaveWrites(device), (W{{1, 599}}));

    // Clearing the log again makes each following check start from an empty list.
    device.clearLog();
    // Setting the value directly counts as typing: it is not sent until applied.
    spin->setValue(10);  // typed: nothing sent until applied
    QVERIFY(powerSaveWrites(device).isEmpty());
    // At the 10 s minimum Down changes nothing and sends nothing, also not the pending 10.
    sendKey(spin, Qt::Key_Down);  // at 10: nothing
    QCOMPARE(spin->value(), 10);
    QVERIFY(powerSaveWrites(device).isEmpty());

    spin->setValue(15);
    spin->setFocus();
    // Return in the focused box applies the typed 15: one write, and the slider follows.
    sendKey(spin, Qt::Key_Return);
    QCOMPARE(powerSaveWrites(device), (W{{1, 15}}));
    QCOMPARE(child<QSlider>(dlg.get(), "horizontalSlider")->value(), 15);
    // Focus then moves to the on/off button; QTRY is used since the focus change may arrive
    // through the event loop.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(button));

    // Space on the button neither switches power saving nor sends anything.
    QTest::keyClick(button, Qt::Key_Space);
    QVERIFY(!button->isChecked());
    QCOMPARE(powerSaveWrites(device), (W{{1, 15}}));
}

// Keys at each control of the dialog: Escape closes it wherever the focus
// is and Tab moves the focus on; no key switches power saving or sends
// anything.
void TestSettingsDlgs::powerSaveKeyboard_data()
{
    // The focus column is an object name looked up in the dialog; the key goes in as an int and is
    // cast back to Qt::Key.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("after");  // "closed", "moved" (the focus), "stays"

    QTest::newRow("Escape on the button") << "pushButton" << int(Qt::Key_Escape) << "closed";
    QTest::newRow("Escape in the box") << "spinBox" << int(Qt::Key_Escape) << "closed";
    QTest::newRow("Escape on the slider") << "horizontalSlider" << int(Qt::Key_Escape) << "closed";
    QTest::newRow("Tab from the button") << "pushButton" << int(Qt::Key_Tab) << "moved";
    QTest::newRow("Backtab from the button") << "pushButton" << int(Qt::Key_Backtab) << "moved";
    QTest::newRow("Space on the button") << "pushButton" << int(Qt::Key_Space) << "stays";
    QTest::newRow("Return on the button") << "pushButton" << int(Qt::Key_Return) << "stays";
    QTest::newRow("Enter on the button") << "pushButton" << int(Qt::Key_Enter) << "stays";
    QTest::newRow("Return on the slider") << "horizontalSlider" << int(Qt::Key_Return) << "stays";
}

void TestSettingsDlgs::powerSaveKeyboard()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, after);

    Device device;
    QCOMPARE(xdsp_dev_sys_set_powersave(1, 120), 0);
    device.clearLog();
    auto dlg = make<PowerSaveDlg>();
    dlg->show();
    dlg->activateWindow();
    // Focus only becomes the application's focus widget in an active window, which is why the test
    // waits for activation, not only exposure.
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    QPushButton* button = child<QPushButton>(dlg.get(), "pushButton");
    QWidget* focused = dlg->findChild<QWidget*>(focus);
    QVERIFY(focused);
    // The focus is set in code so that each row starts from the named control.
    focused->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), focused);

    // keyClick sends both press and release to the focused control.
    QTest::keyClick(focused, Qt::Key(key));
    // The dialog is still alive after Escape because make() cleared delete-on-close, so
    // isVisible() tells whether it closed.
    QCOMPARE(!dlg->isVisible(), after == QLatin1String("closed"));
    if (after == QLatin1String("moved"))
        QVERIFY(QApplication::focusWidget() != focused && dlg->isAncestorOf(QApplication::focusWidget()));
    else if (after == QLatin1String("stays"))
        QCOMPARE(QApplication::focusWidget(), focused);
    // Whatever the key, power saving stays on: the button is unchecked and reads "ON".
    QVERIFY(!button->isChecked());
    QCOMPARE(button->text(), QStringLiteral("ON"));
    QVERIFY(powerSaveWrites(device).isEmpty());
    // The held word is read from the simulator's state, bypassing the library, and decoded as in
    // powerSaveWrites.
    int word = 0;
    device.sim().with_state([&word](dsp_sim::State& st) {
        word = st.sys1[sys1::kPowerSave] | st.sys1[sys1::kPowerSave + 1] << 8;
    });
    // 0x8000 sets the on flag in bit 15, and 120 fills the seconds bits.
    QCOMPARE(word, 0x8000 | 120);  // on, 120 s
}

using PowerSaveWrites = QList<QPair<int, int>>;
// Registering the alias lets the test data carry a list of (on, seconds) pairs as one column.
Q_DECLARE_METATYPE(PowerSaveWrites)

// What the processor holds when the dialog opens (on flag, seconds), one
// gesture, and the words it sends: with power saving off nothing reaches the
// disabled box, and with it on every time-out lies in 10..600 s.
void TestSettingsDlgs::powerSaveTimeoutStaysInRange_data()
{
    // on and seconds are what the processor holds when the dialog opens; shownBefore and
    // shownAfter are the spin box's value around the gesture.
    QTest::addColumn<int>("on");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("shownBefore");
    QTest::addColumn<int>("shownAfter");
    QTest::addColumn<PowerSaveWrites>("writes");

    using W = PowerSaveWrites;
    // While off the box and slider are disabled, so wheel or key events there change nothing and
    // send nothing.
    QTest::newRow("off, wheel up over the disabled box") << 0 << 120 << "wheel up" << 0 << 0 << W{};
    QTest::newRow("off, wheel down over the disabled box") << 0 << 120 << "wheel down" << 0 << 0 << W{};
    QTest::newRow("off, Up key at the disabled box") << 0 << 120 << "key up" << 0 << 0 << W{};
    QTest::newRow("off, wheel over the disabled slider") << 0 << 120 << "slider wheel" << 0 << 0 << W{};
    // Switching on from a held 1 s shows and sends the 10 s minimum.
    QTest::newRow("off at 1 s, switched on") << 0 << 1 << "button" << 0 << 10 << W{{1, 10}};
    QTest::newRow("off at 0 s, switched on") << 0 << 0 << "button" << 0 << 10 << W{{1, 10}};
    // Held at 1 s while on, the box opens at 10 without writing; one notch up sends 11.
    QTest::newRow("on at 1 s, wheel up") << 1 << 1 << "wheel up" << 10 << 11 << W{{1, 11}};
    // A notch down from the shown 10 stays at the minimum and sends nothing.
    QTest::newRow("on at 1 s, wheel down") << 1 << 1 << "wheel down" << 10 << 10 << W{};
    // Switching off from the shown 10 sends (0, 10), the clamped time-out, not the held 1.
    QTest::newRow("on at 1 s, switched off") << 1 << 1 << "button" << 10 << 0 << W{{0, 10}};
    // 700 s opens clamped to 600; one notch down sends 599.
    QTest::newRow("on at 700 s, wheel down") << 1 << 700 << "wheel down" << 600 << 599 << W{{1, 599}};
}

void TestSettingsDlgs::powerSaveTimeoutStaysInRange()
{
    QFETCH(int, on);
    QFETCH(int, seconds);
    QFETCH(QString, gesture);
    QFETCH(int, shownBefore);
    QFETCH(int, shownAfter);
    QFETCH(PowerSaveWrites, writes);

    Device device;
    QCOMPARE(xdsp_dev_sys_set_powersave(on, seconds), 0);
    device.clearLog();
    auto dlg = make<PowerSaveDlg>();
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QPushButton* button = child<QPushButton>(dlg.get(), "pushButton");
    QSpinBox* spin = child<QSpinBox>(dlg.get(), "spinBox");
    QCOMPARE(spin->value(), shownBefore);
    // The clamping on opening is only shown; it is not written back.
    QVERIFY(powerSaveWrites(device).isEmpty());  // opening writes nothing back

    if (gesture == QLatin1String("wheel up")) sendWheel(spin, 120);
    else if (gesture == QLatin1String("wheel down")) sendWheel(spin, -120);
    else if (gesture == QLatin1String("key up")) sendKey(spin, Qt::Key_Up);
    else if (gesture == QLatin1String("slider wheel")) sendWheel(child<QSlider>(dlg.get(), "horizontalSlider"), 120);
    else button->click();

    QCOMPARE(spin->value(), shownAfter);
    QCOMPARE(powerSaveWrites(device), writes);
    // Only the button flips the state; every other gesture keeps it. For on = 1 with the button,
    // offAfter is true.
    const bool offAfter = gesture == QLatin1String("button") ? on != 0 : on == 0;
    QCOMPARE(button->isChecked(), offAfter);
    QCOMPARE(button->text(), offAfter ? QStringLiteral("OFF") : QStringLiteral("ON"));
    int heldOn = -1;
    int heldSeconds = -1;
    // Reading back through the library checks what the processor holds, not only what was sent.
    QCOMPARE(xdsp_dev_sys_get_powersave(&heldOn, &heldSeconds), 0);
    QCOMPARE(heldOn, offAfter ? 0 : 1);
    // Seconds are compared only after a write, since without one the processor still holds the
    // opening value, which may lie outside 10..600 (700 in the last row).
    if (!writes.isEmpty()) QCOMPARE(heldSeconds, writes.last().second);
}

// Every dialog's write that the processor refuses reaches the window's
// refusal rule once (si_refused with the library's status) and leaves the
// dialog showing what the processor holds, not the refused value.
void TestSettingsDlgs::refusedWriteIsToldOnceAndUndone()
{
    // Each case names the command to refuse, opens its dialog, makes one edit, and reads the value
    // shown; held is what the dialog must show before and after the refused edit.
    struct Case {
        const char* name;
        std::uint16_t command;
        std::function<std::unique_ptr<QDialog>()> open;
        std::function<void(QDialog*)> edit;
        std::function<QString(QDialog*)> shown;
        QString held;
    };
    // The first spin box found is read; for the input-volume dialog that is the AUX row's box.
    const auto spinText = [](QDialog* d) { return QString::number(d->findChild<QSpinBox*>()->value()); };
    const auto comboText = [](const char* name) {
        return [name](QDialog* d) { return child<QComboBox>(d, name)->currentText(); };
    };
    const QString aux = AppData::sourceName(XDSP_SRC_AUX);
    // Every edit moves away from the held value, so a dialog that kept the refused value would
    // fail the last check.
    const std::vector<Case> cases{
        {"noise gate", cmd_id::kSystem1, [] { return make<NoisegateDlg>(); },
         [](QDialog* d) { child<QSpinBox>(d, "spinBox")->setValue(12); }, spinText, QStringLiteral("5")},
        {"dynamic bass", cmd_id::kSystem1, [] { return make<DynamicBassDlg>(); },
         [](QDialog* d) { child<QPushButton>(d, "pushButton")->click(); },
         [](QDialog* d) { return child<QPushButton>(d, "pushButton")->text(); }, QStringLiteral("ON")},
        {"attenuation", cmd_id::kSystem1, [] { return make<SRCattenuationDlg>(); },
         [](QDialog* d) { child<QSlider>(d, "horizontalSlider")->setValue(70); },
         [](QDialog* d) { return QString::number(child<QSlider>(d, "horizontalSlider")->value()); },
         QStringLiteral("40")},
        {"boot source", cmd_id::kSystem1, [] { return make<BootDefaultSourceDlg>(); },
         [](QDialog* d) { child<QComboBox>(d, "comboBox")->setCurrentText(AppData::sourceName(XDSP_SRC_USB)); },
         comboText("comboBox"), aux},
        {"power-on delay", cmd_id::kSystem1, [] { return make<PowerOn_OffDlg>(); },
         [](QDialog* d) { child<QComboBox>(d, "comboBox")->setCurrentText(QStringLiteral("0.3")); },
         comboText("comboBox"), QStringLiteral("1.5")},
        {"power saving", cmd_id::kSystem1, [] { return make<PowerSaveDlg>(); },
         [](QDialog* d) { child<QSlider>(d, "horizontalSlider")->setValue(200); },
         [](QDialog* d) { return QString::number(child<QSpinBox>(d, "spinBox")->value()); }, QStringLiteral("120")},
        {"input volume", cmd_id::kInputVolume, [] { return make<InputVolDlg>(); },
         [](QDialog* d) { d->findChild<QSlider*>()->setValue(37); }, spinText, QStringLiteral("12")},
    };
    for (const Case& c : cases) {
        // A fresh Device for each case, so neither the state nor a fault carries over from the
        // case before.
        Device device("KRVA615", [aux](dsp_sim::State& s) {
            s.sys1[sys1::kNoiseGate] = 5;
            s.sys1[sys1::kDynBass] = 1;
            s.sys1[sys1::kAttenuation] = 40;
            s.sys1[sys1::kBootSource] = XDSP_SRC_AUX;
            s.sys1[sys1::kOnDelay] = 15;
            s.input_volume[XDSP_SRC_AUX - 1] = 12;
        });
        // Power saving is set through the library after the Device has been built, at on and 120
        // s.
        QCOMPARE(xdsp_dev_sys_set_powersave(1, 120), 0);
        const std::unique_ptr<QDialog> dlg = c.open();
        // The starting display must match held, or the undo check at the end would prove nothing.
        QCOMPARE(c.shown(dlg.get()), c.held);
        // The signal is named as a string, since each dialog class declares its own si_refused.
        QSignalSpy refused(dlg.get(), SIGNAL(si_refused(int)));
        // The fault comes after opening, so only the edit meets the refusal.
        device.sim().add_fault(c.command, dsp_sim::Fault::answer(dsp_sim::status::kRefused));
        c.edit(dlg.get());
        QVERIFY2(refused.size() == 1, c.name);
        // The status passed on is the library's negative error code.
        QVERIFY2(refused.at(0).at(0).toInt() < 0, c.name);
        // On failure the message names the case and the value it shows.
        QVERIFY2(c.shown(dlg.get()) == c.held, qPrintable(QStringLiteral("%1 shows %2").arg(QLatin1String(c.name), c.shown(dlg.get()))));
    }
}

// A press held on a slider's groove steps until the release; the refusal of
// its first step ends it there: nothing more goes out, neither while the
// button is still held (the slider would repeat every 50 ms behind the box)
// nor once the processor accepts again.
void TestSettingsDlgs::refusalEndsTheHeldSlider()
{
    // Only the dialogs with a slider take part.
    struct Case {
        const char* name;
        std::uint16_t command;
        std::function<std::unique_ptr<QDialog>()> open;
    };
    const std::vector<Case> cases{
        {"attenuation", cmd_id::kSystem1, [] { return make<SRCattenuationDlg>(); }},
        {"power saving", cmd_id::kSystem1, [] { return make<PowerSaveDlg>(); }},
        {"input volume", cmd_id::kInputVolume, [] { return make<InputVolDlg>(); }},
    };
    for (const Case& c : cases) {
        // Every dialog gets state at once; each reads only its own fields.
        Device device("KRVA615", [](dsp_sim::State& s) {
            s.sys1[sys1::kAttenuation] = 10;
            s.input_volume[XDSP_SRC_AUX - 1] = 5;
        });
        QCOMPARE(xdsp_dev_sys_set_powersave(1, 60), 0);
        const std::unique_ptr<QDialog> dlg = c.open();
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        QSlider* slider = dlg->findChild<QSlider*>();
        // The slider's value before the press is what it must show again after the refusal.
        const int held = slider->value();
        QSignalSpy refused(dlg.get(), SIGNAL(si_refused(int)));
        device.sim().add_fault(c.command, dsp_sim::Fault::answer(dsp_sim::status::kRefused));
        // Clearing the log keeps requests from opening out of the count below.
        device.sim().clear_log();
        // A point three pixels from the right end lies on the groove past the handle, so the press
        // pages instead of dragging.
        const QPoint groove(slider->width() - 3, slider->height() / 2);  // right of the handle
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, groove);
        // Longer than the slider's wait before it repeats (500 ms).
        QTest::qWait(900);
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, groove);
        // Once the processor accepts again, a further 300 ms wait would catch any step still sent
        // from the press.
        device.sim().clear_faults();
        QTest::qWait(300);
        // Only the first, refused step may have gone out.
        QVERIFY2(device.requests(c.command).size() == 1, c.name);
        QVERIFY2(refused.size() == 1, c.name);
        QVERIFY2(slider->value() == held, c.name);
        // The press has ended on the slider too, not only in what reaches the processor.
        QVERIFY2(!slider->isSliderDown(), c.name);
    }
}

// QTEST_MAIN creates the application object the dialogs need and runs every private slot.
QTEST_MAIN(TestSettingsDlgs)
#include "test_settingsdlgs.moc"

// The device presets dialog and its name dialog against the device library
// on the simulated processor; the load runs on a real message worker.
#include "command_ids.h"
#include "dialog_sim.h"

#include "dialogs/devscenedlg.h"
#include "dialogs/renamedlg.h"
#include "msgworker.h"

#include <QtTest>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>

#include <memory>

using dialogsim::Device;
using dialogsim::ModalAnswers;

namespace {

// Label the dialog appends to the current slot's number after a hyphen; for example,
// current_preset 2 shows as "3-" + kCurrent in column 0.
const QString kCurrent = QStringLiteral("当前场景");
// Text of the box expected when the dialog is used while no device is linked, as checked in
// unlinkedShowsNothingAndAsksForTheDevice.
const QString kNotConnected = QStringLiteral("未连接到设备！");

// Slots 0 and 2 named, slot 2 current.
void twoPresets(dsp_sim::State& s)
{
    // Six slots; an empty string is a free slot. The row index equals the slot index, while the
    // number column counts from one.
    s.preset_names = {"Alpha", "", "中文", "", "", ""};
    // Zero-based, so the current marker lands on row 2, whose number reads "3-" + kCurrent.
    s.current_preset = 2;
}

// Owns a DevSceneDlg in the given mode and reads its table: column 0 holds slot numbers and column
// 1 holds names, as numbers() and names() assume.
struct Presets {
    std::unique_ptr<DevSceneDlg> dlg;
    QTableWidget* table = nullptr;

    explicit Presets(int mode)
        : dlg(new DevSceneDlg(mode))
    {
        // With delete-on-close left on, a close (as in deleteQuestionClosesWithTheWindow) would
        // delete the dialog that the unique_ptr deletes again.
        dlg->setAttribute(Qt::WA_DeleteOnClose, false);
        // Every helper below dereferences table, so a dialog without a child of this object name
        // crashes them.
        table = dlg->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        dlg->show();
    }
    QString cell(int row, int column) const
    {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    QStringList names() const
    {
        QStringList out;
        // One entry per row in row order, so comparisons against six-element lists also check the
        // row count.
        for (int row = 0; row < table->rowCount(); ++row) out << cell(row, 1);
        return out;
    }
    QStringList numbers() const
    {
        QStringList out;
        // Same walk as names(), over column 0.
        for (int row = 0; row < table->rowCount(); ++row) out << cell(row, 0);
        return out;
    }
    // Takes the first QMenu child, so the dialog is expected to own a single context menu.
    QMenu* menu() const { return dlg->findChild<QMenu*>(); }
    // A right click on a cell; true when the menu opened (it is closed again).
    bool rightClick(int row, int column)
    {
        // Fallback point when the cell has no item, as in the unlinked case where the table has no
        // rows.
        QPoint pos(1, 1);
        if (table->item(row, column)) pos = table->visualItemRect(table->item(row, column)).center();
        // Called by name on the GUI thread, so the slot runs before this returns and the menu's
        // visibility can be read at once.
        QMetaObject::invokeMethod(dlg.get(), "sl_right_click_menu_show", Q_ARG(QPoint, pos));
        // Read before hiding; hiding resets the menu so the next rightClick reports only its own
        // click.
        const bool opened = menu()->isVisible();
        menu()->hide();
        return opened;
    }
    QStringList menuTexts() const
    {
        QStringList out;
        // Texts in the menu's own order, which menuOpensOnNameCellsOnly compares as an ordered
        // list.
        for (QAction* a : menu()->actions()) out << a->text();
        return out;
    }
    void choose(int row, const QString& action)
    {
        // Always clicks the name column. A failed QVERIFY returns from choose only; the failure is
        // recorded and the calling test goes on.
        QVERIFY(rightClick(row, 1));
        // Triggers every action whose text matches; a text not in the menu triggers nothing and
        // leaves the test to fail on its later checks.
        for (QAction* a : menu()->actions())
            if (a->text() == action) a->trigger();
    }
};

// Answers the name dialog: types text into its field and confirms.
ModalAnswers::Handler typeName(const QString& text, QString* title = nullptr)
{
    // Captures text by value and title as a pointer; a null title skips recording the window
    // title.
    return [text, title](QWidget* w) {
        if (title) *title = w->windowTitle();
        QLineEdit* edit = w->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
        edit->selectAll();
        // selectAll followed by a single insert replaces the whole field in one edit, so the
        // field's filter sees the full string at once, as with a paste.
        edit->insert(text);  // typed as one edit
        // Confirms through the button named "sureBtn"; the dialog's Return handling is tested
        // separately.
        w->findChild<QPushButton*>(QStringLiteral("sureBtn"))->click();
    };
}

// Answers the delete question with the button whose text is button, and
// keeps its text and what the processor had received by then.
ModalAnswers::Handler answerDelete(const QString& button, QString* text = nullptr, Device* device = nullptr,
                                   size_t* requestsBefore = nullptr)
{
    // Captures the out-pointers by value, so what they point to must outlive the answer to the
    // question.
    return [=](QWidget* w) {
        auto* ask = qobject_cast<QMessageBox*>(w);
        QVERIFY(ask);
        if (text) *text = ask->text();
        // Counted while the question is still open and before any button is clicked, so a nonzero
        // count means the dialog sent a preset request before the user answered.
        if (device && requestsBefore) *requestsBefore = device->requests(cmd_id::kPreset).size();
        // A button text the box lacks clicks nothing, leaving the box open.
        for (QAbstractButton* b : ask->buttons())
            if (b->text() == button) b->click();
    };
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name.
class TestPresetDlg : public QObject
{
    Q_OBJECT

private slots:
    void unlinkedShowsNothingAndAsksForTheDevice();
    void listAndCurrentPreset();
    void menuOpensOnNameCellsOnly_data();
    void menuOpensOnNameCellsOnly();
    void saveOnOccupiedSlotOverwritesAtOnce();
    void saveOnFreeSlotAsksForAName();
    void renameAndDelete();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void deleteQuestionClosesWithTheWindow();
    void renameShowsTheStoredName();
    void failedEditsAreShown();
    void loadRunsOnTheWorker();
    void loadFailureShowsTheStatus();
    void nameRule_data();
    void nameRule();
    void nameFieldCutsWhatDoesNotFit();
    void emptyNameIsNotConfirmed();
    void nameEncoding_data();
    void nameEncoding();
};

void TestPresetDlg::unlinkedShowsNothingAndAsksForTheDevice()
{
    // The false third argument builds the unlinked device this test is about: no rows are listed,
    // and a right click brings up the not-connected box instead of the menu.
    Device device("KRVA615", twoPresets, false);
    Presets p(DevSceneDlg::LoadMode);
    QCOMPARE(p.table->rowCount(), 0);
    // The empty dialog is expected at this fixed width.
    QCOMPARE(p.dlg->width(), 350);
    // Created after the dialog, so it records only boxes opened from here on.
    ModalAnswers answers;
    // With no rows, rightClick falls back to its default point, and the menu must stay closed.
    QVERIFY(!p.rightClick(0, 1));
    QCOMPARE(answers.seen.size(), size_t(1));
    QCOMPARE(answers.seen[0].text, kNotConnected);
    // Nothing may be sent to the processor without a link.
    QVERIFY(device.requests(cmd_id::kPreset).empty());
}

void TestPresetDlg::listAndCurrentPreset()
{
    Device device("KRVA615", twoPresets);
    Presets p(DevSceneDlg::LoadMode);
    QCOMPARE(p.dlg->windowTitle(), QStringLiteral("加载机器预置场景"));
    QCOMPARE(p.names(), (QStringList{"Alpha", "", "中文", "", "", ""}));
    QCOMPARE(p.numbers(), (QStringList{"1", "2", "3-" + kCurrent, "4", "5", "6"}));
    // Two selected items mean both columns of row 2, the current slot, are selected when the
    // dialog opens.
    const QList<QTableWidgetItem*> selected = p.table->selectedItems();
    QCOMPARE(selected.size(), 2);
    QCOMPARE(selected[0]->row(), 2);
    QCOMPARE(selected[1]->row(), 2);
}

// Per mode: the window title, and the first menu action, which differs between load and save while
// rename and delete are shared.
void TestPresetDlg::menuOpensOnNameCellsOnly_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("load") << int(DevSceneDlg::LoadMode) << QStringLiteral("加载机器预置场景")
                          << QStringList{"加载", "重命名", "删除"};
    QTest::newRow("save") << int(DevSceneDlg::SaveMode) << QStringLiteral("另存为机器预置场景")
                          << QStringList{"保存", "重命名", "删除"};
}

void TestPresetDlg::menuOpensOnNameCellsOnly()
{
    QFETCH(int, mode);
    QFETCH(QString, title);
    QFETCH(QStringList, actions);
    Device device("KRVA615", twoPresets);
    Presets p(mode);
    QCOMPARE(p.dlg->windowTitle(), title);
    QCOMPARE(p.menuTexts(), actions);
    // The number column must not open the menu, while the name cell of a free slot does.
    QVERIFY(!p.rightClick(0, 0));
    QVERIFY(p.rightClick(1, 1));
}

void TestPresetDlg::saveOnOccupiedSlotOverwritesAtOnce()
{
    Device device("KRVA615", twoPresets);
    Presets p(DevSceneDlg::SaveMode);
    ModalAnswers answers;
    // Slot 0 already holds "Alpha", so saving reuses that name without asking for one.
    p.choose(0, QStringLiteral("保存"));
    QVERIFY(answers.seen.empty());  // no name asked for
    const auto sent = device.requests(cmd_id::kPreset);
    QCOMPARE(sent.size(), size_t(1));
    // Payload layout used here: byte 0 is the zero-based slot, byte 1 is the operation, and the
    // name starts at byte 2, read up to its terminating zero.
    QCOMPARE(int(sent[0][0]), 0);
    QCOMPARE(int(sent[0][1]), int(XDSP_PRESET_SAVE));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(sent[0].data()) + 2), QByteArray("Alpha"));
    // A save makes the saved slot current, so the label moves from row 2 to row 0 in the table and
    // in the simulator.
    QCOMPARE(p.numbers(), (QStringList{"1-" + kCurrent, "2", "3", "4", "5", "6"}));
    QCOMPARE(int(device.sim().state().current_preset), 0);
}

void TestPresetDlg::saveOnFreeSlotAsksForAName()
{
    Device device("KRVA615", twoPresets);
    Presets p(DevSceneDlg::SaveMode);
    ModalAnswers answers;
    QString title;
    // Slot 3 is free, so the name dialog opens; its title is recorded to check it is the save
    // variant.
    answers.add(typeName(QStringLiteral("Night中"), &title));
    p.choose(3, QStringLiteral("保存"));
    QCOMPARE(title, QStringLiteral("保存"));
    QCOMPARE(p.cell(3, 1), QStringLiteral("Night中"));
    QCOMPARE(p.numbers(), (QStringList{"1", "2", "3", "4-" + kCurrent, "5", "6"}));
    // The simulator keeps names as std::string; fromStdString decodes them as UTF-8, so the Han
    // character round-trips.
    QCOMPARE(QString::fromStdString(device.sim().state().preset_names[3]), QStringLiteral("Night中"));
}

void TestPresetDlg::renameAndDelete()
{
    Device device("KRVA615", twoPresets);
    Presets p(DevSceneDlg::LoadMode);
    ModalAnswers answers;
    QString shown;
    answers.add([&](QWidget* w) {
        // Read before typing, to check that the rename dialog opens with the slot's stored name.
        shown = w->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->text();
        typeName(QStringLiteral("Beta"))(w);
    });
    p.choose(0, QStringLiteral("重命名"));
    QCOMPARE(shown, QStringLiteral("Alpha"));
    QCOMPARE(p.cell(0, 1), QStringLiteral("Beta"));
    QCOMPARE(QString::fromStdString(device.sim().state().preset_names[0]), QStringLiteral("Beta"));

    // Deleting the current slot empties its name; its number keeps the label.
    answers.add(answerDelete(QStringLiteral("删除")));
    // Deletes row 2, which is the current slot.
    p.choose(2, QStringLiteral("删除"));
    QCOMPARE(p.cell(2, 1), QString());
    // The current marker stays on an emptied slot.
    QCOMPARE(p.cell(2, 0), "3-" + kCurrent);
    QVERIFY(device.sim().state().preset_names[2].empty());
    // Counts every box from this ModalAnswers, that is the name dialog and then the delete
    // question.
    QCOMPARE(answers.seen.size(), size_t(2));  // the name dialog and the delete question
}

void TestPresetDlg::deleteAsksFirst_data()
{
    // "close" and the key answers are handled inside the test; the others name a button of the
    // question.
    QTest::addColumn<QString>("answer");  // a button of the question, or "close"
    QTest::addColumn<bool>("deleted");
    QTest::newRow("delete") << QStringLiteral("删除") << true;
    QTest::newRow("cancel") << QStringLiteral("取消") << false;
    QTest::newRow("closed") << QStringLiteral("close") << false;
    // Keys go where the user's go: to the button with the focus.
    QTest::newRow("Enter at once") << QStringLiteral("enter") << false;
    QTest::newRow("Return at once") << QStringLiteral("return") << false;
    QTest::newRow("Escape") << QStringLiteral("escape") << false;
}

// The question names the preset, and nothing reaches the processor before
// the answer is yes.
void TestPresetDlg::deleteAsksFirst()
{
    QFETCH(QString, answer);
    QFETCH(bool, deleted);
    Device device("KRVA615", twoPresets);
    Presets p(DevSceneDlg::LoadMode);
    ModalAnswers answers;
    QString text;
    // Sentinel: if no handler ran, 99 fails the comparison with 0 below.
    size_t sentWhileAsked = 99;
    const QMap<QString, Qt::Key> keys{
        {QStringLiteral("enter"), Qt::Key_Enter}, {QStringLiteral("return"), Qt::Key_Return},
        {QStringLiteral("escape"), Qt::Key_Escape}};
    // Closing and keys need custom handling; button answers go through answerDelete.
    if (answer == QLatin1String("close") || keys.contains(answer))
        answers.add([&](QWidget* w) {
            text = qobject_cast<QMessageBox*>(w)->text();
            sentWhileAsked = device.requests(cmd_id::kPreset).size();
            if (keys.contains(answer))
                QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, keys.value(answer));
            // A key that answered nothing leaves the box open, and closing it lets choose return,
            // so the row fails on what was sent.
            if (w->isVisible())
                w->close();
        });
    else
        answers.add(answerDelete(answer, &text, &device, &sentWhileAsked));
    p.choose(0, QStringLiteral("删除"));
    // The question quotes the one-based slot number and the stored name.
    QCOMPARE(text, QStringLiteral("确定删除场景 1“Alpha”吗？删除后无法恢复。"));
    QCOMPARE(sentWhileAsked, size_t(0));
    const auto sent = device.requests(cmd_id::kPreset);
    // Exactly one request is sent, and only for a yes.
    QCOMPARE(sent.size(), size_t(deleted ? 1 : 0));
    if (deleted)
        QCOMPARE(int(sent[0][1]), int(XDSP_PRESET_DELETE));
    QCOMPARE(p.cell(0, 1), deleted ? QString() : QStringLiteral("Alpha"));
    QCOMPARE(QString::fromStdString(device.sim().state().preset_names[0]),
             deleted ? QString() : QStringLiteral("Alpha"));
}

// The window closed while the question is open (as a link loss closes it)
// takes the question with it, and nothing is deleted.
void TestPresetDlg::deleteQuestionClosesWithTheWindow()
{
    Device device("KRVA615", twoPresets);
    Presets p(DevSceneDlg::LoadMode);
    ModalAnswers answers;
    bool questionStayed = true;
    // Runs while the question's own event loop is active, so the dialog is closed underneath the
    // open question.
    answers.add([&](QWidget* w) {
        p.dlg->close();
        // Records whether the question outlived its window; it is closed here if so, so that the
        // test can finish.
        questionStayed = w->isVisible();
        if (questionStayed) w->close();
    });
    p.choose(0, QStringLiteral("删除"));
    QVERIFY(!questionStayed);
    // Closing without an answer must send nothing.
    QCOMPARE(device.requests(cmd_id::kPreset).size(), size_t(0));
    QCOMPARE(QString::fromStdString(device.sim().state().preset_names[0]), QStringLiteral("Alpha"));
}

// A pasted name loses what cannot be stored at once, and the hint says so:
// the name confirmed is the one the field shows.
void TestPresetDlg::renameShowsTheStoredName()
{
    Device device("KRVA615", twoPresets);
    Presets p(DevSceneDlg::LoadMode);
    ModalAnswers answers;
    QString shown;
    QString hintBefore;
    QString hintAfter;
    answers.add([&](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
        auto* hint = w->findChild<QLabel*>(QStringLiteral("hintLabel"));
        hintBefore = hint->text();
        edit->selectAll();
        // Inserted in one edit like a paste; characters the name cannot hold are stripped at once,
        // turning "My Car-1 中" into "MyCar1中".
        edit->insert(QStringLiteral("My Car-1 中"));  // a paste
        shown = edit->text();
        hintAfter = hint->text();
        // Typed key by key: the space is refused and the x is appended, giving "MyCar1中x".
        QTest::keyClicks(edit, QStringLiteral(" x"));  // the space is dropped as typed
        w->findChild<QPushButton*>(QStringLiteral("sureBtn"))->click();
    });
    p.choose(0, QStringLiteral("重命名"));
    QCOMPARE(shown, QStringLiteral("MyCar1中"));
    QVERIFY2(hintBefore.contains(QStringLiteral("字母、数字和汉字")), qPrintable(hintBefore));
    QVERIFY2(hintAfter.contains(QStringLiteral("已去掉")), qPrintable(hintAfter));
    QVERIFY(!hintBefore.contains(QStringLiteral("已去掉")));
    QCOMPARE(p.cell(0, 1), QStringLiteral("MyCar1中x"));
    QCOMPARE(QString::fromStdString(device.sim().state().preset_names[0]), QStringLiteral("MyCar1中x"));
}

// A save, rename or delete that the processor refuses is reported, and the
// table keeps what the processor still holds.
void TestPresetDlg::failedEditsAreShown()
{
    Device device("KRVA615", twoPresets);
    Presets p(DevSceneDlg::SaveMode);
    // The fault applies to each preset request that follows, so the delete, the save and the
    // rename are all refused.
    device.sim().add_fault(cmd_id::kPreset, dsp_sim::Fault::answer(dsp_sim::status::kRefused));
    ModalAnswers answers;
    answers.add(answerDelete(QStringLiteral("删除")));
    p.choose(0, QStringLiteral("删除"));
    p.choose(0, QStringLiteral("保存"));
    answers.add(typeName(QStringLiteral("Gamma")));
    p.choose(0, QStringLiteral("重命名"));
    // The table still shows what the processor holds: names and the current marker are unchanged.
    QCOMPARE(p.names(), (QStringList{"Alpha", "", "中文", "", "", ""}));
    QCOMPARE(p.numbers(), (QStringList{"1", "2", "3-" + kCurrent, "4", "5", "6"}));
    // The delete question, three error boxes and the name dialog.
    QCOMPARE(answers.seen.size(), size_t(5));
    // Indices 1, 2 and 4 are the error boxes after the delete, the save and the rename; 0 is the
    // delete question and 3 is the name dialog.
    for (size_t i : {size_t(1), size_t(2), size_t(4)}) {
        QCOMPARE(answers.seen[i].title, QStringLiteral("错误提示"));
        // A refused status is expected to surface as the XDSP_ERR_NOT_ALLOWED text.
        QCOMPARE(answers.seen[i].text, AppData::errorText(XDSP_ERR_NOT_ALLOWED));
    }
}

void TestPresetDlg::loadRunsOnTheWorker()
{
    Device device("KRVA615", twoPresets);
    QThread thread;
    // Owned by no parent; the finished connection below deletes it on its own thread.
    MsgWorker* worker = new MsgWorker;
    worker->moveToThread(&thread);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();

    Presets p(DevSceneDlg::LoadMode);
    // The connection crosses threads and is queued, so the load runs on the worker. The worker's
    // start and error signals are forwarded through the dialog's own signals.
    connect(p.dlg.get(), &DevSceneDlg::si_load_dev_preset, worker, &MsgWorker::sl_load_preset);
    connect(worker, &MsgWorker::si_process_start, p.dlg.get(), &DevSceneDlg::si_process_start);
    connect(worker, &MsgWorker::si_process_error, p.dlg.get(), &DevSceneDlg::si_error);
    QSignalSpy success(p.dlg.get(), &DevSceneDlg::si_load_scene_success);

    ModalAnswers answers;
    // Slot 1 is free, so a load there asks nothing and sends nothing.
    p.choose(1, QStringLiteral("加载"));  // a free slot: nothing
    QVERIFY(answers.seen.empty());
    QVERIFY(device.requests(cmd_id::kPreset).empty());

    p.choose(0, QStringLiteral("加载"));
    // The load shows exactly one progress window and no other box.
    QCOMPARE(answers.progressWindows, 1);
    QVERIFY(answers.seen.empty());
    QCOMPARE(success.size(), 1);
    QCOMPARE(success[0][0].toBool(), true);
    // A successful load makes slot 0 current.
    QCOMPARE(p.numbers(), (QStringList{"1-" + kCurrent, "2", "3", "4", "5", "6"}));
    const auto sent = device.requests(cmd_id::kPreset);
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(int(sent[0][1]), int(XDSP_PRESET_LOAD));

    // Quit and wait before the QThread goes out of scope: destroying a running QThread is fatal,
    // and waiting lets the worker's deleteLater run.
    thread.quit();
    thread.wait();
}

void TestPresetDlg::loadFailureShowsTheStatus()
{
    Device device("KRVA615", twoPresets);
    QThread thread;
    MsgWorker* worker = new MsgWorker;
    worker->moveToThread(&thread);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();

    Presets p(DevSceneDlg::LoadMode);
    connect(p.dlg.get(), &DevSceneDlg::si_load_dev_preset, worker, &MsgWorker::sl_load_preset);
    connect(worker, &MsgWorker::si_process_start, p.dlg.get(), &DevSceneDlg::si_process_start);
    connect(worker, &MsgWorker::si_process_error, p.dlg.get(), &DevSceneDlg::si_error);
    QSignalSpy success(p.dlg.get(), &DevSceneDlg::si_load_scene_success);
    // Added after the wiring and before the load, so the load request is the one answered busy.
    device.sim().add_fault(cmd_id::kPreset, dsp_sim::Fault::answer(dsp_sim::status::kBusy));

    ModalAnswers answers;
    p.choose(0, QStringLiteral("加载"));
    QCOMPARE(answers.seen.size(), size_t(1));
    QCOMPARE(answers.seen[0].title, QStringLiteral("错误提示"));
    // A busy status is expected to surface as the XDSP_ERR_BUSY text.
    QCOMPARE(answers.seen[0].text, AppData::errorText(XDSP_ERR_BUSY));
    QCOMPARE(success.size(), 0);
    // A failed load leaves the current marker on row 2.
    QCOMPARE(p.numbers(), (QStringList{"1", "2", "3-" + kCurrent, "4", "5", "6"}));

    thread.quit();
    thread.wait();
}

void TestPresetDlg::nameRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fits");
    const QString han = QStringLiteral("场");
    QTest::newRow("empty") << QString() << true;
    // Length rows: 20 letters fit and 21 do not, while 10 Han characters fit and 11 do not. 10 Han
    // plus a letter fails and 9 Han plus 2 letters fits, consistent with a budget of 20 where a
    // Han character counts two: 9×2+2 = 20 fits and 10×2+1 = 21 does not.
    QTest::newRow("20 letters") << QString(20, QLatin1Char('a')) << true;
    QTest::newRow("21 letters") << QString(21, QLatin1Char('a')) << false;
    QTest::newRow("10 Chinese") << han.repeated(10) << true;
    QTest::newRow("11 Chinese") << han.repeated(11) << false;
    QTest::newRow("10 Chinese and a letter") << han.repeated(10) + "x" << false;
    QTest::newRow("9 Chinese and 2 letters") << han.repeated(9) + "xy" << true;
    // Full-width comma, yen sign and en dash are rejected, while the ASCII hyphen passes nameFits
    // even though the field refuses it when typed.
    QTest::newRow("full-width comma") << QStringLiteral("ab，") << false;
    QTest::newRow("yen sign") << QStringLiteral("\uFFE5") << false;
    QTest::newRow("en dash") << QStringLiteral("a\u2013b") << false;
    QTest::newRow("ASCII hyphen") << QStringLiteral("a-b") << true;
}

void TestPresetDlg::nameRule()
{
    QFETCH(QString, name);
    QFETCH(bool, fits);
    QCOMPARE(RenameDlg::nameFits(name), fits);
    // The size of forbiddenPunctuation is checked on every row.
    QCOMPARE(RenameDlg::forbiddenPunctuation.size(), 30);
}

void TestPresetDlg::nameFieldCutsWhatDoesNotFit()
{
    // Heap-allocated and watched through a QPointer, because the dialog deletes itself once it is
    // closed.
    auto* dlg = new RenameDlg;
    QPointer<RenameDlg> alive(dlg);
    dlg->show();
    QLineEdit* edit = dlg->findChild<QLineEdit*>(QStringLiteral("lineEdit"));

    QTest::keyClicks(edit, QStringLiteral("abc"));
    // A 20-character paste after "abc" is cut to 17, keeping the total at 20.
    edit->insert(QString(20, QLatin1Char('z')));  // a paste
    QCOMPARE(edit->text(), QStringLiteral("abc") + QString(17, QLatin1Char('z')));

    edit->clear();
    edit->insert(QStringLiteral("场").repeated(10));
    // At 10 Han characters the budget is full, so the typed x is cut and nothing is reported as
    // dropped.
    QTest::keyClicks(edit, QStringLiteral("x"));
    QCOMPARE(edit->text(), QStringLiteral("场").repeated(10));
    QLabel* hint = dlg->findChild<QLabel*>(QStringLiteral("hintLabel"));
    const QString dropNotice = QStringLiteral("空格、连字符等符号不能保存");
    QVERIFY(!hint->text().contains(dropNotice));  // cut for its length, nothing dropped

    // The hyphen is refused by the field itself, and only a refusal brings up the drop notice.
    QTest::keyClicks(edit, QStringLiteral("-"));  // refused by the field
    QCOMPARE(edit->text(), QStringLiteral("场").repeated(10));
    QVERIFY(hint->text().contains(dropNotice));

    // A name put in with a forbidden mark is cut before it at the first edit.
    dlg->setSceneName(QStringLiteral("ab（cd"));
    QCOMPARE(edit->text(), QStringLiteral("ab（cd"));
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("ab"));
    QVERIFY(hint->text().contains(dropNotice));  // still told after later keys

    QSignalSpy finished(dlg, &RenameDlg::si_eidtFinished);
    // Return confirms like the button, and the confirmed name is emitted once.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toString(), QStringLiteral("ab"));
    // Deletion is deferred, so QTRY polls the event loop until the QPointer clears.
    QTRY_VERIFY(alive.isNull());
}

void TestPresetDlg::emptyNameIsNotConfirmed()
{
    auto* dlg = new RenameDlg;
    QPointer<RenameDlg> alive(dlg);
    dlg->show();
    QSignalSpy finished(dlg, &RenameDlg::si_eidtFinished);
    // With an empty field, neither the button nor Return confirms, and the dialog stays open.
    dlg->findChild<QPushButton*>(QStringLiteral("sureBtn"))->click();
    QTest::keyClick(dlg->findChild<QLineEdit*>(QStringLiteral("lineEdit")), Qt::Key_Return);
    QCOMPARE(finished.size(), 0);
    QVERIFY(dlg->isVisible());
    // Cancel closes and deletes the dialog without emitting a name.
    dlg->findChild<QPushButton*>(QStringLiteral("cancelBtn"))->click();
    QTRY_VERIFY(alive.isNull());
    QCOMPARE(finished.size(), 0);
}

void TestPresetDlg::nameEncoding_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // encodeName produces UTF-8 followed by a terminating zero; a forbidden mark becomes a zero
    // byte, so "a（b" yields a, 0, b, 0 and the name ends after "a".
    QTest::newRow("ASCII") << QStringLiteral("Ab1") << QByteArray("Ab1\0", 4);
    QTest::newRow("Chinese") << QStringLiteral("中a") << QByteArray("\xE4\xB8\xAD" "a\0", 5);
    QTest::newRow("Latin-1 as UTF-8") << QStringLiteral("é") << QByteArray("\xC3\xA9\0", 3);
    QTest::newRow("other ends the name") << QStringLiteral("a（b") << QByteArray("a\0b\0", 4);
}

void TestPresetDlg::nameEncoding()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QCOMPARE(DevSceneDlg::encodeName(name), bytes);
}

// Creates the application object and runs every private slot of TestPresetDlg in declaration
// order.
QTEST_MAIN(TestPresetDlg)
#include "test_presetdlg.moc"

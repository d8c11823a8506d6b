/*
 * Lets the user teach the processor steering-wheel keys. Seven buttons map by index to a device
 * function and a set of icons. Clicking a key in SWC mode starts learning: it hides Save, Close
 * and Clear, shows the tip, starts a one-second watchdog and asks the library to learn that
 * function. update_SteeringWheelControl ends learning and shows the outcome; it is called on a
 * failed start, by the watchdog, or with a result from outside. keyStates holds each key's state
 * read from xdsp_swc_get_all. SWI mode blocks learning, clearing and saving. Library failures are
 * reported through si_refused.
 */
#include "steeringwheelcontroldlg.h"
#include "ui_steeringwheelcontroldlg.h"

#include "appdata.h"
#include "mycomboboxdlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include <cstring>

namespace {

// By key index: the device function and the icon base name.
const int kFunctionOfKey[SteeringWheelControlDlg::kKeyCount] = {
    XDSP_SWC_FUNC_PREV,   XDSP_SWC_FUNC_NEXT,     XDSP_SWC_FUNC_PLAY_PAUSE, XDSP_SWC_FUNC_MUTE,
    XDSP_SWC_FUNC_SOURCE, XDSP_SWC_FUNC_VOL_DOWN, XDSP_SWC_FUNC_VOL_UP,
};
// Same key order as kFunctionOfKey and the button, name and state lists built in initLearnUi; for
// example, key 5 is the minus button, XDSP_SWC_FUNC_VOL_DOWN and the "minus" icons.
const char* const kIconBase[SteeringWheelControlDlg::kKeyCount] = {
    "up", "down", "Play", "mute", "source", "minus", "add",
};

const QSize kKeyIconSize(206, 156);
const QString kBright = QStringLiteral("color:#FFFFFF");
const QString kDim = QStringLiteral("color:#949699");

QIcon keyIcon(const char* base, const char* suffix)
{
    // Example: base "add" with suffix "_study" names SteeringWheelControl_add_study.png in that
    // resource folder.
    return QIcon(QStringLiteral(":/QuelmoAudio/resources/icon/SteeringWheelControl_%1%2.png")
                     .arg(QLatin1String(base), QLatin1String(suffix)));
}

bool isLearned(int state)
{
    // States 1 and 3 show as learned; any other state shows as not learned.
    return state == 1 || state == 3;
}


} // namespace

SteeringWheelControlDlg::SteeringWheelControlDlg(QWidget* parent)
    : BusyDialog(parent, Qt::FramelessWindowHint)
    , ui(new Ui::SteeringWheelControlDlgClass)
    , learnWatchdog(new QTimer(this))
{
    // Registering the type lets tSwcFuncResult be passed through queued signal-slot connections.
    qRegisterMetaType<tSwcFuncResult>("tSwcFuncResult");
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral(
        "QDialog {    background-color: #292c33;    border: 1px solid #474a50;border-radius: 10px;}"));
    ui->tips->setText(tr("请按下需要学习的物理按键"));
    ui->tips->hide();
    installEventFilter(this);

    learnWatchdog->setObjectName(QStringLiteral("learnWatchdog"));
    // Each tick adds one second to learnWaitSeconds while a key is being learned.
    learnWatchdog->setInterval(1000);
    connect(learnWatchdog, &QTimer::timeout, this, &SteeringWheelControlDlg::sl_learn_watchdog);

    initLearnUi();
}

SteeringWheelControlDlg::~SteeringWheelControlDlg()
{
    delete ui;
}

// Draws the style sheet's background and border for this widget before BusyDialog paints.
void SteeringWheelControlDlg::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    BusyDialog::paintEvent(event);
}

int SteeringWheelControlDlg::functionOfKey(int key)
{
    return key >= 0 && key < kKeyCount ? kFunctionOfKey[key] : -1;
}

int SteeringWheelControlDlg::keyOfFunction(int function)
{
    // Linear search that returns the first key with that function, or -1; readKeyStates skips
    // functions without a key.
    for (int key = 0; key < kKeyCount; ++key)
        if (kFunctionOfKey[key] == function) return key;
    return -1;
}

void SteeringWheelControlDlg::initLearnUi()
{
    keyButtons = {ui->pushButton_up,   ui->pushButton_down,   ui->pushButton_Play, ui->pushButton_mute,
                  ui->pushButton_source, ui->pushButton_minus, ui->pushButton_add};
    nameLabels = {ui->label_up,   ui->label_down,   ui->label_Play, ui->label_mute,
                  ui->label_source, ui->label_minus, ui->label_add};
    stateLabels = {ui->state_up,   ui->state_down,   ui->state_Play, ui->state_mute,
                   ui->state_source, ui->state_minus, ui->state_add};
    for (const char* base : kIconBase) {
        normalIcons << keyIcon(base, "");
        studyIcons << keyIcon(base, "_study");
        disabledIcons << keyIcon(base, "_disable");
    }

    // Zeroed before the first read, so a failed read shows every key as not learned.
    keyStates = QVector<int>(kKeyCount, 0);
    readKeyStates();
    for (int key = 0; key < kKeyCount; ++key) showKeyState(key);

    int mode = swcMode;
    // If the read fails, the mode button is left as it is; applyModeIcons then changes nothing
    // unless swcMode already holds SWC or SWI.
    if (xdsp_swc_get_mode(&mode) == XDSP_OK) {
        swcMode = mode;
        showMode();
    }
    applyModeIcons();
}

// The records are indexed by function id; a function without a key reads
// as an all-zero record.
void SteeringWheelControlDlg::readKeyStates()
{
    tSwcFunc records[XDSP_SWC_FUNC_COUNT];
    std::memset(records, 0, sizeof records);
    // A failed read keeps the states last read: the keys are not shown as
    // forgotten because the processor did not answer.
    if (xdsp_swc_get_all(records) != XDSP_OK) return;
    for (int function = 0; function < XDSP_SWC_FUNC_COUNT; ++function) {
        const int key = keyOfFunction(function);
        // Example: if XDSP_SWC_FUNC_MUTE's record says learned, keyStates[3] takes that state, and
        // the mute key shows it.
        if (key >= 0) keyStates[key] = records[function].state;
    }
}

void SteeringWheelControlDlg::showKeyResult(int key, const QString& text, bool bright)
{
    stateLabels[key]->setText(text);
    nameLabels[key]->setStyleSheet(bright ? kBright : kDim);
    stateLabels[key]->setStyleSheet(bright ? kBright : kDim);
}

void SteeringWheelControlDlg::showKeyState(int key)
{
    // This always sets the normal icon; initLearnUi calls applyModeIcons afterwards to show SWI's
    // disabled icons.
    keyButtons[key]->setIcon(normalIcons[key]);
    keyButtons[key]->setIconSize(kKeyIconSize);
    if (isLearned(keyStates[key]))
        showKeyResult(key, tr("已学习"), true);
    else
        showKeyResult(key, tr("未学习"), false);
}

void SteeringWheelControlDlg::showMode()
{
    const QSignalBlocker block(ui->pushButton_mode);
    // Any mode other than SWC or SWI leaves the button's state and text unchanged.
    if (swcMode == XDSP_SWC_MODE_SWC) {
        ui->pushButton_mode->setChecked(false);
        ui->pushButton_mode->setText(QStringLiteral("SWC"));
    } else if (swcMode == XDSP_SWC_MODE_SWI) {
        ui->pushButton_mode->setChecked(true);
        ui->pushButton_mode->setText(QStringLiteral("SWI"));
    }
}

void SteeringWheelControlDlg::applyModeIcons()
{
    if (swcMode != XDSP_SWC_MODE_SWC && swcMode != XDSP_SWC_MODE_SWI) return;
    const QList<QIcon>& icons = swcMode == XDSP_SWC_MODE_SWC ? normalIcons : disabledIcons;
    for (int key = 0; key < kKeyCount; ++key) {
        keyButtons[key]->setIcon(icons[key]);
        keyButtons[key]->setIconSize(kKeyIconSize);
    }
}

void SteeringWheelControlDlg::reloadLearnStates()
{
    // States are read again even when clearing fails, so the keys show what the processor reports
    // before the failure is told.
    const int status = xdsp_swc_set(XDSP_SWC_CLEAR_ALL);
    readKeyStates();
    for (int key = 0; key < kKeyCount; ++key) showKeyState(key);
    if (status != XDSP_OK) emit si_refused(status);
}

void SteeringWheelControlDlg::setLearning(bool on)
{
    learning = on;
    ui->SaveBtn->setVisible(!on);
    ui->pushButton_close->setVisible(!on);
    ui->ClearBtn->setVisible(!on);
    ui->tips->setVisible(on);
    // Each learn or stop restarts the count that the watchdog's timeout is measured against.
    learnWaitSeconds = 0;
    if (on)
        learnWatchdog->start();
    else
        learnWatchdog->stop();
}

void SteeringWheelControlDlg::on_pushButton_mode_clicked(bool checked)
{
    if (learning) {  // no mode change while a key is being learned
        showMode();
        return;
    }
    const int requested = checked ? XDSP_SWC_MODE_SWI : XDSP_SWC_MODE_SWC;
    const int status = xdsp_swc_set_mode(requested);
    int mode = swcMode;  // kept when the read fails
    xdsp_swc_get_mode(&mode);
    // Example: when the set succeeds but the read gives -1, swcMode still becomes the requested
    // mode.
    if (mode < 0) mode = requested;
    swcMode = mode;
    showMode();
    applyModeIcons();
    if (status != XDSP_OK) emit si_refused(status);
}

// The indices match the order of kFunctionOfKey and kIconBase.
void SteeringWheelControlDlg::on_pushButton_up_clicked() { sl_pushButton_study(0); }
void SteeringWheelControlDlg::on_pushButton_down_clicked() { sl_pushButton_study(1); }
void SteeringWheelControlDlg::on_pushButton_Play_clicked() { sl_pushButton_study(2); }
void SteeringWheelControlDlg::on_pushButton_mute_clicked() { sl_pushButton_study(3); }
void SteeringWheelControlDlg::on_pushButton_source_clicked() { sl_pushButton_study(4); }
void SteeringWheelControlDlg::on_pushButton_minus_clicked() { sl_pushButton_study(5); }
void SteeringWheelControlDlg::on_pushButton_add_clicked() { sl_pushButton_study(6); }

void SteeringWheelControlDlg::sl_pushButton_study(int itype)
{
    // Only one key learns at a time, and none learns in SWI mode.
    if (learning || swcMode == XDSP_SWC_MODE_SWI) return;
    if (itype < 0 || itype >= kKeyCount) return;
    setLearning(true);
    keyButtons[itype]->setIcon(studyIcons[itype]);
    keyButtons[itype]->setIconSize(kKeyIconSize);
    showKeyResult(itype, tr("正在学习"), true);
    // Kept so that the result handler finds the key from it rather than from the result.
    learningFunc = functionOfKey(itype);
    // A start the library refuses is shown at once as a failed learn, which also ends learning.
    if (xdsp_swc_setFunc(learningFunc, 1, kLearnValue) < 0) {
        tSwcFuncResult failed = {XDSP_SWC_LEARN_FAILED, learningFunc, 0};
        update_SteeringWheelControl(failed);
    }
}

void SteeringWheelControlDlg::update_SteeringWheelControl(tSwcFuncResult result)
{
    const int key = keyOfFunction(learningFunc);
    if (key < 0) return;
    // Ends learning before showing the outcome, which stops the watchdog and brings back Save,
    // Close and Clear.
    setLearning(false);
    keyButtons[key]->setIcon(normalIcons[key]);
    keyButtons[key]->setIconSize(kKeyIconSize);

    switch (result.result) {
    case XDSP_SWC_LEARNED:
        showKeyResult(key, tr("已学习"), true);
        break;
    case XDSP_SWC_LEARN_FAILED:
        showKeyResult(key, tr("学习失败"), false);
        break;
    case XDSP_SWC_KEY_CLASH: {
        showKeyResult(key, tr("按键冲突"), false);
        auto* question = new MyComboBoxDlg;
        question->setConfirmType(MyComboBoxDlg::KeyClash);
        const int first = result.first;
        const int second = result.second;
        // Confirming calls setFunc on the result's second function; cancelling calls it on the
        // first; both use 0 and kLearnValue.
        connect(question, &MyComboBoxDlg::si_sure, this, [second] { xdsp_swc_setFunc(second, 0, kLearnValue); });
        connect(question, &MyComboBoxDlg::si_cancel, this, [first] { xdsp_swc_setFunc(first, 0, kLearnValue); });
        question->exec();
        break;
    }
    default:
        break;
    }
}

// Without a link no report can come, and a processor that stays silent must
// not hold the dialog (and the main window) for ever.
void SteeringWheelControlDlg::sl_learn_watchdog()
{
    // A tick left over after learning ended elsewhere only stops the timer.
    if (!learning) {
        learnWatchdog->stop();
        return;
    }
    ++learnWaitSeconds;
    const bool linkLost = !AppData::deviceLinked || xdsp_check_connecting() == 0;
    // A lost link fails the learn on the first tick; otherwise it fails on the tick where
    // learnWaitSeconds reaches kLearnTimeoutSeconds.
    if (!linkLost && learnWaitSeconds < kLearnTimeoutSeconds) return;
    tSwcFuncResult failed = {XDSP_SWC_LEARN_FAILED, learningFunc, 0};
    update_SteeringWheelControl(failed);
}

void SteeringWheelControlDlg::on_ClearBtn_clicked()
{
    if (swcMode == XDSP_SWC_MODE_SWI) return;
    auto* question = new MyComboBoxDlg;
    question->setConfirmType(MyComboBoxDlg::ClearAll);
    // Keys are cleared and read again only when the user confirms.
    connect(question, &MyComboBoxDlg::si_sure, this, &SteeringWheelControlDlg::reloadLearnStates);
    question->exec();
}

void SteeringWheelControlDlg::on_SaveBtn_clicked()
{
    if (swcMode == XDSP_SWC_MODE_SWI) return;
    // Closed only once the processor has stored the keys: the user would
    // take a failed save for a saved one.
    if (const int status = xdsp_swc_set(XDSP_SWC_SAVE); status != XDSP_OK) {
        emit si_refused(status);
        return;
    }
    close();
}

void SteeringWheelControlDlg::on_pushButton_close_clicked()
{
    // Read again first; if the read fails, the states last read decide.
    readKeyStates();
    // With any key in state 3 the dialog asks with the UnsavedExit question and closes only on
    // confirmation.
    if (!keyStates.contains(3)) {
        close();
        return;
    }
    auto* question = new MyComboBoxDlg;
    question->setConfirmType(MyComboBoxDlg::UnsavedExit);
    connect(question, &MyComboBoxDlg::si_sure, this, &SteeringWheelControlDlg::close);
    question->exec();
}


// The main window's source choice (main and mix source) and master volume.
#include "quelmoaudio.h"
#include "ui_quelmoaudio.h"

#include "appdata.h"
#include "appresources.h"
#include "editrules.h"
#include "sourceoffer.h"
#include "widgets/bandrules.h"
#include "writequeue.h"

#include <QSignalBlocker>

namespace {

constexpr int kOptionNotDetected = 2;

// Shows name when the combo offers it; otherwise the current entry stays.
void showSourceName(QComboBox* combo, const QString& name)
{
    const int index = combo->findText(name);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// After a refused choice: the previous source again, its handler running as
// for a choice; a previous source the list does not offer shows no entry.
void showPreviousSource(QComboBox* combo, const QString& name)
{
    const int index = combo->findText(name);
    if (index >= 0) {
        combo->setCurrentIndex(index);
        return;
    }
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(-1);
}

} // namespace

void QuelmoAudio::fillAudioSources()
{
    sourceTable = xdsp_get_sourceTable();
    const QSignalBlocker block(ui->audioSourceCom);
    ui->audioSourceCom->clear();
    audioSources.clear();
    if (!sourceTable)
        return;
    for (int code = 0; code < XDSP_SRC_COUNT; ++code) {
        if (sourceTable[code] != 1)
            continue;
        if (!sourceOffered(code))
            continue;
        ui->audioSourceCom->addItem(AppData::sourceName(code));
        audioSources.append(code);
    }
    // A refill keeps showing the source the program holds (the new list
    // would otherwise show its first entry); one it no longer offers shows
    // no entry rather than a source nobody chose.
    ui->audioSourceCom->setCurrentIndex(audioSources.indexOf(AppData::audioSource.load()));
}

void QuelmoAudio::fillMixSources(int mainSource)
{
    if (!sourceTable)
        sourceTable = xdsp_get_sourceTable();
    if (!sourceTable || mainSource < 0 || mainSource >= XDSP_SRC_COUNT)
        return;
    QList<int> codes;
    const unsigned* row = sourceTable + (mainSource + 1) * XDSP_SRC_COUNT;
    for (int i = 0; i < XDSP_SRC_COUNT; ++i) {
        if (row[i] != 1)
            continue;
        if (i == 0 || sourceOffered(i))
            codes.append(i);
    }
    if (codes == mixSources)
        return;
    mixSources = codes;
    const QSignalBlocker block(ui->matrixSourceCom);
    ui->matrixSourceCom->clear();
    for (int code : mixSources)
        ui->matrixSourceCom->addItem(AppData::sourceName(code));
}

QString QuelmoAudio::sourceRefusal(int source) const
{
    if (source == XDSP_SRC_USB && xdsp_get_udisk() == 0 && xdsp_get_inSource_option(XDSP_SRC_USB) == kOptionNotDetected)
        return tr("未检测到USB");
    if (source == XDSP_SRC_DEVICE && xdsp_get_inSource_option(XDSP_SRC_DEVICE) == kOptionNotDetected)
        return tr("未检测到外置蓝牙");
    if (source == XDSP_SRC_PHONE_OTG && xdsp_get_UacStatus() == 0
        && xdsp_get_inSource_option(XDSP_SRC_PHONE_OTG) == kOptionNotDetected)
        return tr("未检测到手机OTG");
    return QString();
}

void QuelmoAudio::on_audioSourceCom_currentTextChanged(const QString& strtype)
{
    const int source = AppData::sourceIndex(strtype);
    const QString refusal = sourceRefusal(source);
    if (!refusal.isEmpty()) {
        showErrorDialog(refusal);
        // Signals on: the previous source is written again.
        showPreviousSource(ui->audioSourceCom, AppData::audioSourceName());
        return;
    }
    // A refusal shows the processor's sources again (onWriteDone).
    writes->post(SourceWrite{false, source});
    fillMixSources(source);
    AppData::setAudioSource(source);
    const int mixIndex = mixSources.indexOf(AppData::matrixSource.load());
    if (mixIndex >= 0) {
        const QSignalBlocker block(ui->matrixSourceCom);
        ui->matrixSourceCom->setCurrentIndex(mixIndex);
        return;
    }
    // The new main source does not allow the mix source: the mix falls back
    // to OFF, which every main source allows, and the processor is told.
    const int offIndex = qMax(0, mixSources.indexOf(0));
    if (offIndex >= mixSources.size())
        return;
    {
        const QSignalBlocker block(ui->matrixSourceCom);
        ui->matrixSourceCom->setCurrentIndex(offIndex);
    }
    writes->post(SourceWrite{true, mixSources.at(offIndex)});
    AppData::setMatrixSource(mixSources.at(offIndex));
}

void QuelmoAudio::on_matrixSourceCom_currentTextChanged(const QString& strtype)
{
    const int source = AppData::sourceIndex(strtype);
    const QString refusal = sourceRefusal(source);
    if (!refusal.isEmpty()) {
        showErrorDialog(refusal);
        showPreviousSource(ui->matrixSourceCom, AppData::matrixSourceName());
        return;
    }
    writes->post(SourceWrite{true, source});
    AppData::setMatrixSource(source);
}

// Shows the mix source the processor holds once the writes on their way are
// through, or no entry when the list does not offer it.
void QuelmoAudio::showHeldMixSource()
{
    const int mix = heldSource(true);
    {
        const QSignalBlocker block(ui->matrixSourceCom);
        ui->matrixSourceCom->setCurrentIndex(mixSources.indexOf(mix));
    }
    AppData::setMatrixSource(mix);
}

// The main or mix source once the writes on their way are through: a choice
// still on its way lands after a change the processor reported meanwhile.
int QuelmoAudio::heldSource(bool mix) const
{
    if (const auto w = writes->latestOf<SourceWrite>(WriteTarget::source(mix)))
        return w->source;
    int source = 0;
    if (mix)
        xdsp_dev_sys_get_mix_source(&source);
    else
        xdsp_dev_sys_get_input_source(&source);
    return source;
}

void QuelmoAudio::refreshSources(bool refill)
{
    if (refill && AppData::deviceLinked)
        fillAudioSources();
    const int source = heldSource(false);
    {
        const QSignalBlocker block(ui->audioSourceCom);
        showSourceName(ui->audioSourceCom, AppData::sourceName(source));
    }
    AppData::setAudioSource(source);
    fillMixSources(source);
    showHeldMixSource();
}

// --- Master volume ----------------------------------------------------------------

void QuelmoAudio::on_totalVolumeDSB_valueChanged(double gain)
{
    gain = dropNegativeZero(ui->totalVolumeDSB, gain);
    {
        const QSignalBlocker block(ui->totalVlumeHSlider);
        ui->totalVlumeHSlider->setValue(gainTenths(gain));
    }
    writeMasterVolume(float(gain), ui->totalMuteBtn->isChecked());
}

// The master volume goes to the processor through the worker; a refusal puts
// the box, the slider and the mute button back on what the library holds and
// tells the user once (onWriteDone).
void QuelmoAudio::writeMasterVolume(float gain, bool mute)
{
    writes->post(MasterVolumeWrite{gain, mute ? 1 : 0});
}

void QuelmoAudio::on_totalVlumeHSlider_valueChanged(int value)
{
    const float gain = float(value) / 10.0f;
    {
        const QSignalBlocker block(ui->totalVolumeDSB);
        ui->totalVolumeDSB->setValue(double(gain));
    }
    writeMasterVolume(gain, ui->totalMuteBtn->isChecked());
}

void QuelmoAudio::on_totalMuteBtn_toggled(bool checked)
{
    ui->totalMuteBtn->setIcon(QIcon(AppResources::muteIconPath(checked)));
    writeMasterVolume(float(ui->totalVolumeDSB->value()), checked);
}

void QuelmoAudio::refreshMasterVolume()
{
    float gain = 0.0f;
    int mute = 0;
    xdsp_dev_sys_get_main_volume(&gain, &mute);
    // A write still on its way is what the processor will hold.
    if (const auto w = writes->latestOf<MasterVolumeWrite>(WriteTarget::masterVolume())) {
        gain = w->gain;
        mute = w->mute;
    }
    ui->totalMuteBtn->setIcon(QIcon(AppResources::muteIconPath(mute != 0)));
    const QSignalBlocker b1(ui->totalMuteBtn);
    const QSignalBlocker b2(ui->totalVlumeHSlider);
    const QSignalBlocker b3(ui->totalVolumeDSB);
    ui->totalMuteBtn->setChecked(mute != 0);
    ui->totalVlumeHSlider->setValue(gainTenths(double(gain)));
    ui->totalVolumeDSB->setValue(double(gain));
}

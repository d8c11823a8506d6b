// The main window's source choice (main and mix source) and master volume.
#include "quelmoaudio.h"
#include "ui_quelmoaudio.h"

#include "appdata.h"
#include "appresources.h"

#include <QSignalBlocker>

namespace {

constexpr int kSourceCount = 11;
constexpr int kSourceUsb = 6;
constexpr int kSourceExtBt = 7;
constexpr int kSourcePhoneOtg = 10;
constexpr int kOptionNotDetected = 2;

// Shows name when the combo offers it; otherwise the current entry stays.
void showSourceName(QComboBox* combo, const QString& name)
{
    const int index = combo->findText(name);
    if (index >= 0)
        combo->setCurrentIndex(index);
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
    for (int code = 0; code < kSourceCount; ++code) {
        if (sourceTable[code] != 1)
            continue;
        if (AppData::deviceLinked && xdsp_get_inSource_option(code) == 0)
            continue;
        ui->audioSourceCom->addItem(AppData::sourceName(code));
        audioSources.append(code);
    }
}

void QuelmoAudio::fillMixSources(int mainSource)
{
    if (!sourceTable)
        sourceTable = xdsp_get_sourceTable();
    if (!sourceTable || mainSource < 0 || mainSource >= kSourceCount)
        return;
    QList<int> codes;
    const unsigned* row = sourceTable + (mainSource + 1) * kSourceCount;
    for (int i = 0; i < kSourceCount; ++i) {
        if (row[i] != 1)
            continue;
        if (i == 0 || !AppData::deviceLinked || xdsp_get_inSource_option(i) != 0)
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
    if (source == kSourceUsb && xdsp_get_udisk() == 0 && xdsp_get_inSource_option(kSourceUsb) == kOptionNotDetected)
        return tr("未检测到USB");
    if (source == kSourceExtBt && xdsp_get_inSource_option(kSourceExtBt) == kOptionNotDetected)
        return tr("未检测到外置蓝牙");
    if (source == kSourcePhoneOtg && xdsp_get_UacStatus() == 0
        && xdsp_get_inSource_option(kSourcePhoneOtg) == kOptionNotDetected)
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
        ui->audioSourceCom->setCurrentText(AppData::audioSourceName());
        return;
    }
    fillMixSources(source);
    xdsp_dev_sys_set_input_source(source);
    AppData::setAudioSource(source);
    const QSignalBlocker block(ui->matrixSourceCom);
    showSourceName(ui->matrixSourceCom, AppData::matrixSourceName());
}

void QuelmoAudio::on_matrixSourceCom_currentTextChanged(const QString& strtype)
{
    const int source = AppData::sourceIndex(strtype);
    const QString refusal = sourceRefusal(source);
    if (!refusal.isEmpty()) {
        showErrorDialog(refusal);
        ui->matrixSourceCom->setCurrentText(AppData::matrixSourceName());
        return;
    }
    xdsp_dev_sys_set_mix_source(source);
    AppData::setMatrixSource(source);
}

void QuelmoAudio::refreshSources(bool refill)
{
    if (refill && AppData::deviceLinked)
        fillAudioSources();
    int source = 0;
    xdsp_dev_sys_get_input_source(&source);
    {
        const QSignalBlocker block(ui->audioSourceCom);
        showSourceName(ui->audioSourceCom, AppData::sourceName(source));
    }
    AppData::setAudioSource(source);
    fillMixSources(source);
    int mix = 0;
    xdsp_dev_sys_get_mix_source(&mix);
    {
        const QSignalBlocker block(ui->matrixSourceCom);
        showSourceName(ui->matrixSourceCom, AppData::sourceName(mix));
    }
    AppData::setMatrixSource(mix);
}

// --- Master volume ----------------------------------------------------------------

void QuelmoAudio::on_totalVolumeDSB_valueChanged(double gain)
{
    if (ui->totalVolumeDSB->text() == QLatin1String("-0.0dB")) {
        const QSignalBlocker block(ui->totalVolumeDSB);
        ui->totalVolumeDSB->setValue(0.0);
        gain = 0.0;
    }
    xdsp_dev_sys_set_main_volume(float(gain), ui->totalMuteBtn->isChecked() ? 1 : 0);
    const QSignalBlocker block(ui->totalVlumeHSlider);
    ui->totalVlumeHSlider->setValue(int(gain * 10.0));
}

void QuelmoAudio::on_totalVlumeHSlider_valueChanged(int value)
{
    const float gain = float(value) / 10.0f;
    xdsp_dev_sys_set_main_volume(gain, ui->totalMuteBtn->isChecked() ? 1 : 0);
    const QSignalBlocker block(ui->totalVolumeDSB);
    ui->totalVolumeDSB->setValue(double(gain));
}

void QuelmoAudio::on_totalMuteBtn_toggled(bool checked)
{
    xdsp_dev_sys_set_main_volume(float(ui->totalVolumeDSB->value()), checked ? 1 : 0);
    ui->totalMuteBtn->setIcon(QIcon(AppResources::iconPath(checked ? QStringLiteral("mute.png")
                                                                   : QStringLiteral("voice.png"))));
}

void QuelmoAudio::refreshMasterVolume()
{
    float gain = 0.0f;
    int mute = 0;
    xdsp_dev_sys_get_main_volume(&gain, &mute);
    ui->totalMuteBtn->setIcon(QIcon(AppResources::iconPath(mute ? QStringLiteral("mute.png")
                                                                : QStringLiteral("voice.png"))));
    const QSignalBlocker b1(ui->totalMuteBtn);
    const QSignalBlocker b2(ui->totalVlumeHSlider);
    const QSignalBlocker b3(ui->totalVolumeDSB);
    ui->totalMuteBtn->setChecked(mute != 0);
    ui->totalVlumeHSlider->setValue(int(gain * 10.0f));
    ui->totalVolumeDSB->setValue(double(gain));
}

/*
 * One row of the input volume panel: a label, a spin box and a slider for one source, kept equal
 * to each other. setupRow gives the row its source and write queue and styles the controls. A
 * change in either control is written first and copied to the other only on success. A refusal,
 * whether immediate or reported later through writeRefused, ends any slider gesture and reloads
 * both controls from the library.
 */
#include "inputvolchildwidget.h"

#include "appdata.h"
#include "editrules.h"
#include "settingwrite.h"
#include "xdsp_product_v2.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

InputVolChildWidget::InputVolChildWidget(QWidget* parent)
    : QWidget(parent)
    , label(new QLabel(this))
    , spinBox(new QSpinBox(this))
    , slider(new QSlider(Qt::Horizontal, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->addWidget(label);
    layout->addWidget(spinBox);
    layout->addWidget(slider);
    writeTypedValuesOnCommit(this);
    connect(spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &InputVolChildWidget::sl_spinbox_valuechanged);
    connect(slider, &QSlider::valueChanged, this, &InputVolChildWidget::sl_horizontalSlider_valuechanged);
}

void InputVolChildWidget::setupRow(int newSource, bool newCombined, WriteQueue* queue)
{
    source = newSource;
    combined = newCombined;
    writes = queue;

    label->setFixedSize(82, 24);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("background: rgba(0,0,0,0);\ncolor: #FFFFFF;\nborder: 0;"));
    // With combined set, the optical row stands for optical and coaxial together.
    label->setText(combined && source == XDSP_SRC_OPTICAL ? tr("光纤&同轴") : AppData::sourceName(source));

    // The spin box and slider share the range 0..50, so either value always fits the other.
    spinBox->setRange(0, 50);
    spinBox->setSingleStep(1);
    spinBox->setAlignment(Qt::AlignCenter);
    spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spinBox->setStyleSheet(QStringLiteral(
        "background-color: rgba(255, 255, 255,0);color: rgba(255,255,255,1);border: 1px solid "
        "white;border-radius: 4px;"));

    slider->setRange(0, 50);
    slider->setSingleStep(1);
    slider->setFixedSize(220, 18);
}

void InputVolChildWidget::readVolume(bool held)
{
    int volume = 0;
    // A failed read leaves both controls as they are.
    if (xdsp_dev_sys_get_inupt_volume(source, &volume) != XDSP_OK) return;
    // With held set, a queued write for this source shows its value instead of the library's.
    if (const auto w = settingOnItsWay(held ? writes : nullptr, SettingWrite::InputVolume, source))
        volume = w->value;
    {
        // Both controls are set with signals blocked, so reloading writes nothing back.
        const QSignalBlocker block(spinBox);
        spinBox->setValue(volume);
    }
    const QSignalBlocker block(slider);
    slider->setValue(volume);
}

void InputVolChildWidget::sl_spinbox_valuechanged(int value)
{
    // On refusal, readVolume has already reset both controls, so nothing is copied.
    if (writeVolume(value)) {
        const QSignalBlocker block(slider);
        slider->setValue(value);
    }
}

void InputVolChildWidget::sl_horizontalSlider_valuechanged(int value)
{
    if (writeVolume(value)) {
        const QSignalBlocker block(spinBox);
        spinBox->setValue(value);
    }
}

bool InputVolChildWidget::writeVolume(int value)
{
    // For example, dragging the slider to 30 writes 30 for this row's source; on XDSP_OK the spin
    // box follows to 30.
    const int status = writeSetting(writes, SettingWrite{SettingWrite::InputVolume, source, 0, value});
    if (status == XDSP_OK)
        return true;
    readVolume();
    // A held slider would go on writing refused steps behind the box.
    endSliderGestureLater(slider);
    emit si_refused(status);
    return false;
}

void InputVolChildWidget::writeRefused(int kind, int index)
{
    // Refusals for other settings or other sources are ignored.
    if (!isSettingRefusal(kind, index, SettingWrite::InputVolume, source))
        return;
    // Here the gesture ends at once, while writeVolume only schedules its end.
    endSliderGesture(slider);
    readVolume();
}

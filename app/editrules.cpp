#include "editrules.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QWidget>

void writeTypedValuesOnCommit(QWidget* root)
{
    if (!root)
        return;
    if (auto* box = qobject_cast<QAbstractSpinBox*>(root))
        box->setKeyboardTracking(false);
    for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>())
        box->setKeyboardTracking(false);
}

void endSliderGesture(QAbstractSlider* slider)
{
    if (!slider)
        return;
    // The slider's own release handling stops its repeat and lets the handle
    // go; a slider that is not pressed ignores the release.
    const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
    QMouseEvent release(QEvent::MouseButtonRelease, at, slider->mapToGlobal(at.toPoint()), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &release);
}

double dropNegativeZero(QDoubleSpinBox* box, double gain)
{
    if (box->text() != QLatin1String("-0.0dB"))
        return gain;
    const QSignalBlocker block(box);
    box->setValue(0.0);
    return 0.0;
}

/*
 * Provides the band editors' controls. The combo box paints its current text as a centred
 * push-button label. The spin boxes add nothing but a class name of their own, so a style sheet
 * can match them apart from plain spin boxes.
 */
#include "widgets/bandcontrols.h"

#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>

CenterCombobox::CenterCombobox(QWidget* parent)
    : QComboBox(parent)
{
}

CenterCombobox::~CenterCombobox() = default;

void CenterCombobox::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    {
        // Frame and button area.
        QStylePainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    }
    // The current text as a push-button label: centred in the edit field.
    QStylePainter painter(this);
    QStyleOptionButton button;
    button.initFrom(this);
    // The label gets only the edit field's rect, so it centres within the field and stays clear of
    // the arrow button.
    button.rect = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    button.text = currentText();
    painter.drawControl(QStyle::CE_PushButtonLabel, button);
}

MyQSpinBox::MyQSpinBox(QWidget* parent)
    : QSpinBox(parent)
{
}

MyQSpinBox::~MyQSpinBox() = default;

MyQDoubleSpinBox::MyQDoubleSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
{
}

MyQDoubleSpinBox::~MyQDoubleSpinBox() = default;

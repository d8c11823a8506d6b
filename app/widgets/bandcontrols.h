// Controls of the band editors: a combo box whose current text is centred,
// and spin boxes of their own classes for the style sheet.
#ifndef TALVORINE_BANDCONTROLS_H
#define TALVORINE_BANDCONTROLS_H

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

class CenterCombobox : public QComboBox
{
    Q_OBJECT

public:
    explicit CenterCombobox(QWidget* parent = nullptr);
    ~CenterCombobox() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class MyQSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit MyQSpinBox(QWidget* parent = nullptr);
    ~MyQSpinBox() override;
};

class MyQDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit MyQDoubleSpinBox(QWidget* parent = nullptr);
    ~MyQDoubleSpinBox() override;
};

#endif // TALVORINE_BANDCONTROLS_H

// One cell of the mixing matrix: an input row of the current source routed
// to one output, with its on/off button and level 0..100. The button is
// checked while the cell is off; an off cell shows level 0 while the device
// model keeps its level. Every edit is written at once.
#ifndef TALVORINE_MIXERCELL_H
#define TALVORINE_MIXERCELL_H

#include <QFrame>

namespace Ui {
class MatrixChildCtrlWidgetClass;
}

class MatrixChildCtrlWidget : public QFrame
{
    Q_OBJECT

public:
    explicit MatrixChildCtrlWidget(QWidget* parent = nullptr);
    ~MatrixChildCtrlWidget() override;

    int row = 0;      // input row of the matrix
    int column = 0;   // output index
    // The source whose matrix the cell edits: the main window's source when
    // the cell is made. A later source change needs a new window.
    int source = 0;

    void setCellState(int enable, int level);

private slots:
    void on_pushButton_toggled(bool checked);
    void on_spinBox_valueChanged(int value);
    void on_horizontalSlider_valueChanged(int value);

private:
    void showOn(bool on);
    void showLevel(int level);
    int writeCell(int enable, int level);
    int heldLevel(int fallback) const;

    Ui::MatrixChildCtrlWidgetClass* ui;
};

#endif // TALVORINE_MIXERCELL_H

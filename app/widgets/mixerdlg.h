// The mixing-matrix window of the source selected in the main window: one
// cell per pair of source row and output. The high-level input (source 3)
// has one row per high-level input, every other source a left and a right
// row. The matrix is read once, when the window is built.
#ifndef TALVORINE_MIXERDLG_H
#define TALVORINE_MIXERDLG_H

#include <QWidget>

class MatrixChildCtrlWidget;

namespace Ui {
class MatrixSettingDlgClass;
}

class MatrixSettingDlg : public QWidget
{
    Q_OBJECT

public:
    // The window's width; up to kWholeOutputs outputs are shown whole, more
    // scroll.
    static constexpr int kWidth = 1084;
    static constexpr int kWholeOutputs = 8;

    explicit MatrixSettingDlg(QWidget* parent = nullptr);
    ~MatrixSettingDlg() override;

    // The cell of a matrix row and output, or nullptr.
    MatrixChildCtrlWidget* cell(int row, int output) const;

public slots:
    // The processor refused a write of the main window's queue: a refused
    // cell of this matrix shows the processor's value again.
    void sl_write_refused(int kind, int output, int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildGridBySource(int outputs);
    void buildGridByInput(int inputs, int outputs);
    void addOutputLabels(int gridRow, int outputs, int gap);
    int windowWidth(int outputs);

    Ui::MatrixSettingDlgClass* ui;
};

#endif // TALVORINE_MIXERDLG_H

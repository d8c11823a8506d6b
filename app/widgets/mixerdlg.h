// The mixing-matrix window of the source selected in the main window: one
// cell per pair of source row and output. The high-level input (source 3)
// has one row per high-level input, every other source a left and a right
// row. The matrix is read once, when the window is built.
//
// The window keeps within the screen's available area: where the grid does
// not fit, the cells scroll while the row names (left) and the output names
// (below) stay in view and follow them.
#ifndef TALVORINE_MIXERDLG_H
#define TALVORINE_MIXERDLG_H

#include <QRect>
#include <QSize>
#include <QWidget>

class MatrixChildCtrlWidget;
class QGridLayout;
class QLabel;
class QScrollArea;
class QScrollBar;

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
    // The name of a matrix row and of an output, or nullptr.
    QLabel* rowName(int row) const;
    QLabel* outputName(int output) const;

    // The size the window takes where the screen has room for it.
    QSize preferredSize() const { return preferred; }
    // Sizes the window (never above its preferred size) and moves it so that
    // it lies, frame included, inside available.
    void fitInto(const QRect& available);

    // The area windows are fitted into instead of their screen's available
    // geometry, for a screen of another size than the one at hand; an
    // invalid rectangle goes back to the screen's.
    static void setAvailableAreaOverride(const QRect& area);

public slots:
    // The processor refused a write of the main window's queue: a refused
    // cell of this matrix shows the processor's value again.
    void sl_write_refused(int kind, int output, int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildHeaders();
    void buildGridBySource(int outputs);
    void buildGridByInput(int inputs, int outputs);
    void addRowName(int row, const QString& name, int gap);
    void addOutputNames(int outputs, int gap);
    void addCells(int rows, int outputs);
    int windowWidth(int outputs) const;
    QRect availableArea() const;

    Ui::MatrixSettingDlgClass* ui;
    QScrollArea* rowNameArea = nullptr;
    QScrollArea* outputNameArea = nullptr;
    QGridLayout* rowNameLay = nullptr;
    QGridLayout* outputNameLay = nullptr;
    QScrollBar* hBar = nullptr;
    QScrollBar* vBar = nullptr;
    QSize preferred;
};

#endif // TALVORINE_MIXERDLG_H

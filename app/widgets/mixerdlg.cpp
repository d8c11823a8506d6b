/*
 * Builds the mixing-matrix window: a grid of cell widgets in the designer's scroll area, a strip
 * of row names to its left and one of output names below, all moved by two scroll bars of the
 * window's own. The constructor must run buildHeaders before any grid is built, since addRowName
 * and addOutputNames fill the layouts it creates. It then reads the channel counts, builds the
 * rows of the current source, derives a preferred size and fits it into the available area. Last,
 * it loads each row's enables and levels, preferring a write still waiting in the queue. Cells are
 * found again by their grid position, so sl_write_refused can restore one.
 */
#include "mixerdlg.h"
#include "ui_mixerdlg.h"

#include "appdata.h"
#include "mixercell.h"
#include "writequeue.h"
#include "xdsp_product_v2.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVector>

#include <algorithm>

namespace {

// Row names take the cell height and output names the cell width, so each name lines up with its
// row or column.
constexpr int kCellHeight = 63;
constexpr int kCellWidth = 116;
constexpr int kGridSpacing = 5;
constexpr int kGridSide = 5;   // left and right margin of the cell grid

// Before the window manager has decorated a window its frame is unknown:
// room is kept for a title bar and thin borders.
constexpr int kTitleBarGuess = 30;
constexpr int kBorderGuess = 4;

// A default QRect is invalid, so until an override is set, availableArea falls back to the screen.
// One value serves every window.
QRect gAreaOverride;

// A strip of names beside the cells: scrolled with them, never by bars of
// its own.
QScrollArea* nameStrip(QWidget* parent, const char* name, const QString& sheet, QGridLayout** layout)
{
    // widgetResizable lets the content follow the strip's size; with both bars off, only
    // followScrolling moves it.
    auto* area = new QScrollArea(parent);
    area->setObjectName(QLatin1String(name));
    area->setStyleSheet(sheet);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFocusPolicy(Qt::NoFocus);
    // Created without a parent; setWidget below reparents it into the strip.
    auto* content = new QWidget;
    content->setObjectName(QLatin1String(name) + QLatin1String("Content"));
    *layout = new QGridLayout(content);
    (*layout)->setSpacing(kGridSpacing);
    (*layout)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setWidget(content);
    return area;
}

// The window's bar shows the range of the cells' hidden one and moves the
// cells and their names together.
void followScrolling(QScrollBar* cells, QScrollBar* bar, QScrollBar* names, QWidget* viewport, Qt::Orientation o)
{
    // The bar shows only once the cells' range has something to scroll (max > min).
    bar->hide();
    QObject::connect(cells, &QScrollBar::rangeChanged, bar, [=](int min, int max) {
        bar->setRange(min, max);
        // A page is the viewport's extent in the bar's direction.
        bar->setPageStep(o == Qt::Horizontal ? viewport->width() : viewport->height());
        bar->setSingleStep(cells->singleStep());
        bar->setVisible(max > min);
    });
    // These links form loops, but QScrollBar::setValue emits valueChanged only on a real change,
    // so each round stops once all three bars agree.
    QObject::connect(bar, &QScrollBar::valueChanged, cells, &QScrollBar::setValue);
    QObject::connect(cells, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    QObject::connect(cells, &QScrollBar::valueChanged, names, &QScrollBar::setValue);
    QObject::connect(names, &QScrollBar::valueChanged, cells, &QScrollBar::setValue);
    // The names' range follows the cells' only once their layout has run.
    QObject::connect(names, &QScrollBar::rangeChanged, names, [=] { names->setValue(cells->value()); });
}

} // namespace

// Only fitInto calls made afterwards use the new area.
void MatrixSettingDlg::setAvailableAreaOverride(const QRect& area)
{
    gAreaOverride = area;
}

MatrixSettingDlg::MatrixSettingDlg(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::MatrixSettingDlgClass)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    // Blocks input to the opener's window while this one is open.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("混音"));
    // Closing, Escape included, destroys the window.
    setAttribute(Qt::WA_DeleteOnClose);
    buildHeaders();

    int inputs = 0;
    int outputs = 0;
    // If the counts cannot be read, the window keeps its empty headers, and preferred stays
    // invalid, so fitInto never resizes it.
    if (xdsp_get_product_mainChannels(&inputs, &outputs) < 0)
        return;
    const int source = AppData::audioSource;
    int rows = 2;
    if (source == XDSP_SRC_HIGH_LEVEL) {
        rows = inputs;
        buildGridByInput(inputs, outputs);
    } else {
        buildGridBySource(outputs);
    }
    // The strips are fixed to their content's minimum so no name is cut. windowWidth below reads
    // rowNameArea's width, so this must come first.
    rowNameArea->setFixedWidth(rowNameArea->widget()->minimumSizeHint().width());
    outputNameArea->setFixedHeight(outputNameArea->widget()->minimumSizeHint().height());
    // For example, two rows give a preferred height of 2 * 63 + 158 = 284.
    preferred = QSize(windowWidth(outputs), rows * kCellHeight + 158);
    fitInto(availableArea());

    QVector<int> enables(outputs);
    QVector<int> levels(outputs);
    for (int r = 0; r < rows; ++r) {
        // A row that cannot be read keeps its cells as the cell widget made them.
        if (xdsp_get_matrix_oneline(source, r, enables.data(), levels.data()) < 0)
            continue;
        for (int j = 0; j < outputs; ++j) {
            MatrixChildCtrlWidget* c = cell(r, j);
            if (!c)
                continue;
            // A cell edited in the last window whose write is on its way.
            const WriteQueue* queue = WriteQueue::windowQueue();
            // The queue may be absent; then the processor's values stand.
            if (const auto w = queue ? queue->latestOf<MatrixWrite>(WriteTarget::matrix(source, r, j))
                                     : std::optional<MatrixWrite>()) {
                enables[j] = w->enable;
                levels[j] = w->level;
            }
            c->setCellState(enables[j], levels[j]);
        }
    }
}

void MatrixSettingDlg::sl_write_refused(int kind, int output, int index)
{
    Q_UNUSED(output);
    // index packs the source in bits 16 and up, the row in bits 8 to 15 and the column in bits 0
    // to 7. For example, source 3, row 1, column 4 is 0x30104.
    if (kind != WriteTarget::Matrix || (index >> 16) != AppData::audioSource)
        return;
    const int r = (index >> 8) & 0xFF;
    const int column = index & 0xFF;
    int enable = 0;
    int level = 0;
    MatrixChildCtrlWidget* c = cell(r, column);
    // If the processor's value cannot be read, the cell keeps what it shows.
    if (c && xdsp_get_matrix(index >> 16, r, column, &enable, &level) == XDSP_OK)
        c->setCellState(enable, level);
}

MatrixSettingDlg::~MatrixSettingDlg()
{
    delete ui;
}

// The cells scroll in both directions under the window's own bars; the row
// names to their left scroll up and down with them, the output names below
// them sideways.
void MatrixSettingDlg::buildHeaders()
{
    QGridLayout* grid = ui->gridLayout;
    // The cell area is taken out and put back at (0, 1) so the strips and bars can surround it;
    // zero spacing lets the strips touch the cells.
    grid->removeWidget(ui->scrollArea);
    grid->setSpacing(0);
    // The strips reuse the cell area's style sheet.
    const QString sheet = ui->scrollArea->styleSheet();
    rowNameArea = nameStrip(this, "rowNameArea", sheet, &rowNameLay);
    outputNameArea = nameStrip(this, "outputNameArea", sheet, &outputNameLay);
    // The cells' own bars stay hidden; hBar and vBar below take their place.
    ui->scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->outSettingLay->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    hBar = new QScrollBar(Qt::Horizontal, this);
    hBar->setObjectName(QStringLiteral("cellsHorizontalBar"));
    vBar = new QScrollBar(Qt::Vertical, this);
    vBar->setObjectName(QStringLiteral("cellsVerticalBar"));
    QWidget* viewport = ui->scrollArea->viewport();
    followScrolling(ui->scrollArea->horizontalScrollBar(), hBar, outputNameArea->horizontalScrollBar(), viewport,
                    Qt::Horizontal);
    followScrolling(ui->scrollArea->verticalScrollBar(), vBar, rowNameArea->verticalScrollBar(), viewport,
                    Qt::Vertical);

    grid->addWidget(rowNameArea, 0, 0);
    grid->addWidget(ui->scrollArea, 0, 1);
    grid->addWidget(vBar, 0, 2);
    grid->addWidget(outputNameArea, 1, 1);
    grid->addWidget(hBar, 2, 1);
}

int MatrixSettingDlg::windowWidth(int outputs) const
{
    // With more than eight outputs, the width is fixed and the cells scroll sideways.
    if (outputs > kWholeOutputs)
        return kWidth;  // the grid scrolls
    // The row names are as long as the language makes them: the window
    // grows to the grid's own width rather than hide a column.
    const QMargins margins = layout()->contentsMargins();
    // The width is the row names, the whole cell grid, the layout's side margins and the scroll
    // area's frame on both sides.
    const int grid = rowNameArea->width() + ui->outScrollArea->minimumSizeHint().width() + margins.left()
                     + margins.right() + 2 * ui->scrollArea->frameWidth();
    return std::max(kWidth, grid);
}

QRect MatrixSettingDlg::availableArea() const
{
    if (gAreaOverride.isValid())
        return gAreaOverride;
    // A shown window uses the screen under its frame's centre. Before that, it uses the parent's
    // screen, then the primary one. With no screen, the invalid result makes fitInto do nothing.
    const QScreen* screen = isVisible() ? QGuiApplication::screenAt(frameGeometry().center()) : nullptr;
    if (!screen && parentWidget())
        screen = parentWidget()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void MatrixSettingDlg::fitInto(const QRect& available)
{
    if (!available.isValid() || !preferred.isValid())
        return;
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    // The decoration's thickness on each side is the difference between the frame and the client
    // geometry.
    int left = inner.left() - frame.left();
    int top = inner.top() - frame.top();
    int right = frame.right() - inner.right();
    int bottom = frame.bottom() - inner.bottom();
    // Equal rectangles mean the window is not yet decorated.
    if (frame == inner) {
        left = right = bottom = kBorderGuess;
        top = kTitleBarGuess;
    }
    const QSize room(available.width() - left - right, available.height() - top - bottom);
    // The preferred size is cut to the room and kept at least 1 x 1. For example, 1084 x 284 in an
    // 800 x 600 area with guessed borders gives room 792 x 566, so the size is 792 x 284.
    const QSize size = preferred.boundedTo(room).expandedTo(QSize(1, 1));
    setFixedSize(size);
    // pos() is where the frame starts.
    const int outerWidth = left + size.width() + right;
    const int outerHeight = top + size.height() + bottom;
    // The frame keeps its position where it fits. Otherwise it is pushed back from the right or
    // bottom edge, but never past the left or top one, so a frame larger than the area sits at its
    // top-left corner.
    const int x = std::max(available.left(), std::min(pos().x(), available.left() + available.width() - outerWidth));
    const int y = std::max(available.top(), std::min(pos().y(), available.top() + available.height() - outerHeight));
    // Moved only on a change, to avoid needless moves.
    if (QPoint(x, y) != pos())
        move(x, y);
}

void MatrixSettingDlg::showEvent(QShowEvent* event)
{
    // The opener has placed the window by now.
    fitInto(availableArea());
    QWidget::showEvent(event);
}

MatrixChildCtrlWidget* MatrixSettingDlg::cell(int row, int output) const
{
    // Outside the grid there is no item; a widget other than a cell casts to nullptr.
    QLayoutItem* item = ui->outSettingLay->itemAtPosition(row, output);
    return item ? qobject_cast<MatrixChildCtrlWidget*>(item->widget()) : nullptr;
}

QLabel* MatrixSettingDlg::rowName(int row) const
{
    QLayoutItem* item = rowNameLay->itemAtPosition(row, 0);
    return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

QLabel* MatrixSettingDlg::outputName(int output) const
{
    QLayoutItem* item = outputNameLay->itemAtPosition(0, output);
    return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

// A row name beside its cells, gap pixels to their left.
void MatrixSettingDlg::addRowName(int row, const QString& name, int gap)
{
    auto* label = new QLabel(name);
    // A fixed cell height keeps each name level with its row of cells.
    label->setFixedHeight(kCellHeight);
    rowNameLay->addWidget(label, row, 0);
    // Every call sets the same margins; gap is the space between the names and the cells.
    rowNameLay->setContentsMargins(kGridSide, 0, gap, 0);
}

// The output names below the cells, gap pixels under them, each as wide as
// its column.
void MatrixSettingDlg::addOutputNames(int outputs, int gap)
{
    outputNameLay->setContentsMargins(kGridSide, gap, kGridSide, 0);
    for (int j = 0; j < outputs; ++j) {
        // Outputs are numbered from 1 in their names.
        auto* name = new QLabel(QStringLiteral("%1-%2").arg(tr("输出通道")).arg(j + 1));
        name->setAlignment(Qt::AlignCenter);
        name->setFixedWidth(kCellWidth);
        outputNameLay->addWidget(name, 0, j);
    }
}

void MatrixSettingDlg::addCells(int rows, int outputs)
{
    for (int r = 0; r < rows; ++r) {
        for (int j = 0; j < outputs; ++j) {
            auto* c = new MatrixChildCtrlWidget;
            c->row = r;
            c->column = j;
            // The layout reparents the cell into the scroll area's content.
            ui->outSettingLay->addWidget(c, r, j);
        }
    }
}

void MatrixSettingDlg::buildGridBySource(int outputs)
{
    // Every source other than the high-level input has two rows, left then right, with a 20-pixel
    // gap; the high-level grid uses 30.
    for (int r = 0; r < 2; ++r)
        addRowName(r, QStringLiteral("%1-%2").arg(AppData::audioSourceName(), r == 0 ? QStringLiteral("L") : QStringLiteral("R")),
                   20);
    addCells(2, outputs);
    addOutputNames(outputs, 20);
}

void MatrixSettingDlg::buildGridByInput(int inputs, int outputs)
{
    for (int r = 0; r < inputs; ++r)
        addRowName(r, QStringLiteral("%1-%2").arg(tr("高输入")).arg(r + 1), 30);
    addCells(inputs, outputs);
    addOutputNames(outputs, 30);
}

void MatrixSettingDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window; every other key is accepted so that it stops here and does not
    // reach the parent.
    if (event->key() == Qt::Key_Escape)
        close();
    else
        event->accept();
}

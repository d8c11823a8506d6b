// Items of the response plot: the draggable handle of one equaliser band or
// crossover, the two Q arrows beside the selected band and the value label.
// The items draw themselves and report mouse actions; the plot does the rest.
#ifndef TALVORINE_PLOTHANDLE_H
#define TALVORINE_PLOTHANDLE_H

#include <qcustomplot.h>

#include <QBrush>
#include <QRegion>
#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>

// A one-line text of a plot item, laid out once and drawn from that layout
// exactly as QPainter::drawText(rect, flags, text) draws it, which lays the
// text out anew on every call. It is laid out again when the text, the text
// that sizes its box, the flags or the painter's font (with its device's
// resolution) change.
class PlotItemText
{
public:
    // Makes the text ready for the painter's font. box() is then the
    // bounding rectangle drawText gives boxText at (0, 0) with the flags.
    void update(QPainter* painter, const QString& boxText, const QString& text, int flags);
    const QRect& box() const { return boxRect; }
    // The text aligned in rect by the flags, as drawText aligns it.
    void draw(QPainter* painter, const QRect& rect);

private:
    QFont font;
    int dpiX = 0;
    int dpiY = 0;
    int flags = 0;
    QString boxText;
    QString text;
    QRect boxRect;
    std::unique_ptr<QTextLayout> layout;
};

// A text item whose text is drawn from a layout made once, or laid out
// afresh each time on a plot that draws plainly.
class PlotTextItem : public QCPItemText
{
public:
    using QCPItemText::QCPItemText;

protected:
    // Where the text and its padded box go, in the item's coordinates (its
    // position at the origin).
    struct Placement {
        QRect text;
        QRect box;
    };
    // Lays the text out in the item's font and places it with a box the
    // size of boxText's. False when the box, with the pen's width around
    // it, misses the clip rectangle once transform takes the item's
    // coordinates to the painter's device: there is nothing to draw.
    bool placeText(QCPPainter* painter, const QString& boxText, const QTransform& transform, Placement* placed);
    // The text placed by placeText, in the item's colour.
    void drawPlacedText(QCPPainter* painter, const Placement& placed);

private:
    PlotItemText shownText;
    bool plain = false;
};

// Handle of one band (bandId 0..30, text 1..31) or crossover (31 low-pass
// "L", 32 high-pass "H") of the current output, at (frequency, dB).
class BqfItem : public PlotTextItem
{
    Q_OBJECT

public:
    explicit BqfItem(QCustomPlot* parentPlot);
    ~BqfItem() override;

    // Band id and the two-digit size label (01 .. 33) that fixes the size
    // of the handle whatever its text.
    void setBandId(int id);

    // The values the library holds for the band or crossover.
    int enable = 0;
    int filterType = 0;   // band: XDSP_BQF_TYPE; crossover: 0 low-pass, 1 high-pass
    int function = 0;     // crossover characteristic
    int slope = 0;        // crossover slope index
    float freq = 0.0f;
    float q = 0.0f;
    float gain = 0.0f;
    int bandId = 0;
    int channelId = 0;
    QString sizeLabel;
    bool dragging = false;
    // The mouse has left the pressed pixel since the press: until then the
    // handle keeps its values.
    bool moved = false;
    // The last move of the drag kept the pressed row: the band holds the
    // enable and gain it was pressed with.
    bool gainHeld = false;

    bool isCrossover() const { return bandId > 30; }
    // The pixels of the handle's disc (the circle in the two-digit size
    // box, filled when the handle is selected), in the plot's device pixels
    // (those of its buffers, at its device pixel ratio). A press lands on
    // the handle exactly there, whatever its text.
    QRegion discRegion() const;
    // The size box around the centre, in the plot's pixels, with a margin
    // for the disc's soft edge.
    QRect discBounds() const;

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;

signals:
    void si_bqf_change(int channelId, int bqfId, float freq, float gain);
    void si_xover_change(int channelId, int bqfId, float freq);
    void si_send_data2dev();
    void si_stop_data2dev();
    void si_bqf_selected(int channelId, int bqf_id);
    void si_bqf_move_if(int if_moved);

protected:
    void draw(QCPPainter* painter) override;
    void mousePressEvent(QMouseEvent* event, const QVariant& details) override;
    void mouseMoveEvent(QMouseEvent* event, const QPointF& startPos) override;
    void mouseReleaseEvent(QMouseEvent* event, const QPointF& startPos) override;

private:
    // The plot hands a press inside the selected band to it first.
    friend class CustomEqPlot;

    // Where the press was, where the handle's centre then stood and the
    // values it had (pressGain as shown): a drag moves the centre by the
    // pointer's motion, so the handle keeps its offset from the pointer.
    QPointF pressPos;
    QPointF pressCentre;
    float pressFreq = 0.0f;
    float pressGain = 0.0f;
    float pressHeldGain = 0.0f;
    int pressEnable = 0;

    // Starts a drag from a press at at (in the plot's pixels).
    void beginDrag(const QPointF& at);
    // Frequency (whole hertz) and gain of the centre dragged with the
    // pointer, clamped to 20 Hz .. the top frequency and -18 .. 18 dB. With
    // no horizontal motion the frequency is the pressed one exactly, with no
    // vertical motion the gain.
    void dragValues(const QMouseEvent* event, float* f, float* g) const;
    bool movedVertically(const QMouseEvent* event) const;

    // The size label's text box at the origin, measured again only when the
    // font, the label or the alignment changes: measuring lays the text out,
    // and the Q arrows ask every handle for its bounds on each paint.
    QRect sizeLabelBox() const;
    mutable QFont measuredFont;
    mutable QString measuredLabel;
    mutable int measuredFlags = -1;
    mutable QRect measuredBox;
    // The disc's pixels, painted again only when the handle moves or its
    // box, padding, rotation or device pixel ratio changes: every press
    // asks the handles near it.
    struct DiscKey {
        QPointF at;
        qreal ratio = 0;
        QRect box;
        QMargins padding;
        double rotation = 0;
        bool operator==(const DiscKey& o) const
        {
            return at == o.at && ratio == o.ratio && box == o.box && padding == o.padding && rotation == o.rotation;
        }
    };
    mutable DiscKey discKey;
    mutable QRegion disc;
};

// Q arrow: a 19 x 18 box whose top-left corner is "position"; direction 0
// points left, 1 right.
class QValueItem : public QCPAbstractItem
{
    Q_OBJECT

public:
    QValueItem(QCustomPlot* plot, int direction);
    ~QValueItem() override;

    static constexpr int kWidth = 19;
    static constexpr int kHeight = 18;

    QCPItemPosition* const position;

    bool pressed = false;
    int direction = 0;
    QBrush normalBrush;
    QBrush pressedBrush;

    // The 19 x 18 box at the position, in pixels.
    QRectF box() const;
    // The pixels the arrow paints: its whole shape, over the handles, less
    // what is drawn above it (the value label), in the plot's device
    // pixels. A press lands on the arrow exactly there.
    QRegion drawnRegion() const;

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;

signals:
    void si_qChanged(int x_);
    void si_send_data2dev();
    void si_stop_data2dev();

protected:
    void draw(QCPPainter* painter) override;
    void mousePressEvent(QMouseEvent* event, const QVariant& details) override;
    void mouseMoveEvent(QMouseEvent* event, const QPointF& startPos) override;
    void mouseReleaseEvent(QMouseEvent* event, const QPointF& startPos) override;

private:
    friend class CustomEqPlot;

    // Where the press was (the pointer's x as moves report it) and where
    // the box then stood: a drag moves the box by the pointer's motion, so
    // the arrow keeps its offset from the pointer.
    int pressX = 0;
    QPointF pressCorner;
    // The shape's pixels, painted again only when the arrow moves or the
    // device pixel ratio changes.
    mutable QPointF shapeAt;
    mutable qreal shapeRatio = 0;
    mutable QRegion shape;

    void paintShape(QPainter* painter) const;
    // The arrow's shape as painted, and what is drawn over it.
    QRegion shapeRegion() const;
    QRegion coveredRegion() const;
};

// Value label of the selected handle: its text over a box of its brush (the
// plot's background), the padding wide; never a frame.
class ValueStrItem : public PlotTextItem
{
    Q_OBJECT

public:
    explicit ValueStrItem(QCustomPlot* parentPlot);
    ~ValueStrItem() override;

    // "F:<freq>Q:<Q, 3 decimals>G:<gain, 1 decimal>".
    void setValues(int freq, float Q, float gain);
    // The box the label fills, in the plot's pixels, and in its device
    // pixels: what it hides. Empty while it is hidden.
    QRect filledBox() const;
    QRect filledPixels() const;
    // A press at pos lands on the label.
    bool covers(const QPointF& pos) const;

protected:
    void draw(QCPPainter* painter) override;
};

#endif // TALVORINE_PLOTHANDLE_H

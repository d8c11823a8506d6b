// The response plot of the main window: the summed magnitude response of
// each shown output over a logarithmic frequency axis, with the draggable
// handles of the current output's 31 bands and two crossovers, two Q arrows
// beside the selected band and a value label.
#ifndef TALVORINE_EQPLOT_H
#define TALVORINE_EQPLOT_H

#include "widgets/curveset.h"
#include "widgets/plothandle.h"

#include <qcustomplot.h>

#include <QBrush>
#include <QPen>

class QTimer;
class WriteQueue;
struct CrossoverWrite;

// Top frequency of the plot in Hz: 20000 until the plot is built, then the
// model's (AppData::maxFrequency). The handles clamp their drags to it.
extern int plotTopFrequency;

// Fixed ticks 20 Hz .. 40 kHz (1-2-...-9 per decade, none at 30 kHz) and
// labels at 20, 50, 100, 200, 500, 1K, 2K, 5K, 10K, 20K and 40K.
class QCPAxislog10Ticker : public QCPAxisTickerLog
{
public:
    QCPAxislog10Ticker() = default;

protected:
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
    QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale& locale,
                                       QChar formatChar, int precision) override;
};

class CustomEqPlot : public QCustomPlot
{
    Q_OBJECT

public:
    static constexpr int kPoints = ResponseCurveSet::kPoints;
    static constexpr int kLowPassId = 31;
    static constexpr int kHighPassId = 32;

    explicit CustomEqPlot(QWidget* parent = nullptr);
    ~CustomEqPlot() override;

    QBrush backgroundBrush;
    QPen gridPen;
    QPen textPen;
    BqfItem* selectedItem = nullptr;
    ChannelGraph* currentGraph = nullptr;
    ResponseCurveSet* curves = nullptr;
    QValueItem* leftQArrow = nullptr;
    QValueItem* rightQArrow = nullptr;
    ValueStrItem* valueLabel = nullptr;
    QTimer* transferTimer = nullptr;
    float axisX[kPoints] = {};
    float curveLine[kPoints] = {};
    // Draws the curves as single polylines and the handle and label texts
    // with a fresh layout on every paint: the slow way, the same pixels.
    bool plainDrawing = false;

    // The queue the plot's band and equaliser-switch writes go through (on
    // the worker thread in the program). The plot's reads of bands and
    // switches take what the queue will leave the processor holding. A
    // plot starts with a queue of its own on its thread.
    void setWriteQueue(WriteQueue* queue);
    WriteQueue* writeQueue() const { return writes; }

    // ---- entry points of the main window
    // Makes the output current: its 33 handles and its curve. flat (the
    // tuning is locked) puts the handles off the plot and the curve at 0 dB.
    void selectChannel(int channel, bool flat);
    // Gives the output a curve loaded from the library, without handles.
    void ensureChannelGraph(int channel);
    void removeChannelItems(int channel);
    void removeChannelGraph(int channel);
    void setEqBypass(int channel, bool bypass);
    void reloadAfterEqReset(int channel);
    ChannelGraph* setChannelEqMode(int channel, int mode);
    // Reloads one crossover (passType 0 low-pass, 1 high-pass).
    void reloadCrossover(int channel, int passType);
    // Reloads and redraws every shown curve but the current output's.
    void refreshOtherChannels();
    // After a refused band write: ends the drag or arrow press under way and
    // shows the band as the processor holds it (handle, curve, label,
    // editor), with the equaliser following the bands.
    void showLibraryBand(int channel, int band);
    // Ends the drag or Q-arrow press under way: its transfer timer stops and
    // the rest of the gesture sends nothing.
    void endGesture();

    // ---- lookups and drawing
    // The handle with band id bqfId (of channel, when channel >= 0).
    BqfItem* findBandItem(int bqfId, int channel = -1) const;
    ChannelGraph* findChannelGraph(int channel) const;
    void updateChannelGraph(ChannelGraph* graph, bool flat);
    // Queues a redraw of what a gesture moves (the current output's curve,
    // its joint partner's once it follows, the arrows, the label and the
    // handles) over the buffered picture of the rest. Before the first full
    // replot, after a resize or a change of layers the whole plot is
    // replotted instead.
    void replotMoving();
    // No shown band handle is active (a gain-carrying type with a gain off
    // 0 dB, or another type that is enabled).
    bool allBandsFlat() const;
    // The handle or Q arrow a press at pos goes to, or null: the selected
    // handle's disc first, then what is drawn topmost at that pixel.
    QCPAbstractItem* pressTarget(const QPointF& pos) const;

signals:
    void si_bqf_changed(int eq_enable, int bqfid, int enable, int type, float freq, float gain,
                        float qVlaue);
    void si_xover_changed(int enable, int type, int func, float freq, int slope);
    void si_bqf_selected(int bqfid);
    void si_bqf_moved_if(int bqf_moved_if);
    void si_bqf_recovery(bool isRecoveryed);
    void si_update_channel_type(int type);
    void si_bqf_timer_changed(int eq_enable, int bqfid, int enable, int type, float freq,
                              float gain, float qVlaue);
    void si_xover_timer_changed(int enable, int type, int func, float freq, int slope);

public slots:
    void sl_bqfItem_selected(int channelId, int bqf_id);
    void sl_update_curv_bqf(int channelId, int bqfId, int enable, int type, float freq, float Q,
                            float gain);
    void sl_ui_update_curv_bqf(int channelId, int bqfId, int enable, int type, float freq,
                               float Q, float gain);
    void sl_update_curv_xover(int channelId, int passType, int enable, int function, float freq,
                              int slope);

private slots:
    void sl_bqfItem_change(int channelId, int bqfId, float x, float y);
    void sl_xoverItem_change(int channelId, int bqfId, float x);
    void sl_lqItem_change(int x);
    void sl_rqItem_change(int x);
    void sl_transTimer_start();
    void sl_transTimer_stop();
    void sl_data_update2dev();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Band {
        int enable = 0;
        int type = 9;  // a peaking band
        float freq = 1000.0f;
        float q = 4.32f;
        float gain = 0.0f;
    };

    // A crossover as the transfer timer sends it.
    struct SentXover {
        int bandId = -1;
        int enable = 0;
        int function = 0;
        int slope = 0;
        float freq = 0.0f;
        bool operator==(const SentXover& o) const
        {
            return bandId == o.bandId && enable == o.enable && function == o.function &&
                   slope == o.slope && freq == o.freq;
        }
    };

    // The calculator's frequency axis strictly increases (set once).
    bool axisIncreasing = false;
    // The crossover last sent by the transfer timer, or the pressed one as it
    // stood at the press.
    SentXover sentXover;
    // Buffered layers of what gestures move, bottom to top; the curves that
    // move sit on the first.
    QList<QCPLayer*> movingLayers;
    bool movingReplotQueued = false;
    WriteQueue* writes = nullptr;
    // The press lay on both crossover handles; no sideways move yet.
    bool stackedXoverPress = false;

    void setupPlot();
    void bufferMovingLayers();
    bool movingLayersDrawable();
    void drawMovingLayers();
    void setCurveMoving(ChannelGraph* graph, bool moving);
    void setCurrentGraph(ChannelGraph* current);
    void placeQArrows();
    void placeValueLabel();
    void qArrowMoved(int edgePixel);
    // The selected band's Q changed (its arrows or Ctrl+wheel): curve,
    // arrows, label and editor; the bands and the equaliser stay as held.
    void selectedQChanged();
    // A press that landed on both crossover handles: the first sideways
    // move gives the drag to the one that can go that way.
    void resolveStackedCrossovers(const QMouseEvent* event);
    static SentXover sentValues(const BqfItem& h);

    bool readBand(int channel, int band, Band* b);
    bool heldBand(int channel, int band, Band* b) const;
    int heldEqState(int channel) const;
    CrossoverWrite heldCrossover(int channel, bool highPass) const;
    int heldEqMode(int channel) const;
    static void takeBand(BqfItem* h, const Band& b);
    void fullReload(int channel);
    void createBandItems(int channel, bool flat);
    ChannelGraph* createChannelGraph(int channel, int mode);
    void redraw(int channel);
    // Sets a crossover of the output into its curve set and onto its handle;
    // returns the handle, when the output has one.
    BqfItem* applyCrossover(int channel, int passType, int enable, int characteristic, float freq, int slope);
    // editActive: the edit leaves the band active as shown; only such an
    // edit switches a bypassed equaliser on.
    int updateEqEnable(int band, int channel, bool editActive);
    void followHeldBands(int channel);
    // A band editor's edit that leaves the band's enable and gain as the
    // editor shows them: applied and written with those the band holds.
    bool editKeepsEnableAndGain(int channelId, int bqfId, int enable, int type, float freq, float Q,
                                float gain);
    void refreshJoinedPartner(int channel);
    void mirrorBandToPartner(int channel, int band, int enable, int type, float gain, float Q,
                             float freq);
    void mirrorXoverToPartner(int channel, int passType, int enable, int function, float freq,
                              int slope);
    int jointState() const;
};

#endif // TALVORINE_EQPLOT_H

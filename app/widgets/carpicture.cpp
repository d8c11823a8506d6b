/*
 * Shows the car picture with one speaker icon per (position, band) role, marks icons as assigned,
 * and highlights the current output's speaker together with the linked output's. hornLabFor maps a
 * role to its icon. heldRole gets an output's role from the main window's write queue when there
 * is one, and from the processing library otherwise. applySpeakerMap and setSpeakerState set the
 * marks and then redo the highlight; clearSpeakers removes every mark. Pressing an icon re-emits
 * its role and highlights it.
 */
#include "carpicture.h"
#include "ui_carpicture.h"

#include "appdata.h"
#include "appresources.h"
#include "hornlab.h"
#include "writequeue.h"
#include "xdsp_product_v2.h"

#include <QPainter>

namespace {

// The output's role as the processor holds it once the main window's writes
// on their way are through (a role just chosen is still on its way); the
// library's for a picture used on its own.
bool heldRole(int output, int* p, int* b)
{
    // With a window queue, an output whose role the queue does not hold gives false, and the
    // library is not asked. Only without a queue is the library read, and only XDSP_OK counts as a
    // role.
    if (const WriteQueue* queue = WriteQueue::windowQueue()) {
        const std::optional<SpeakerRoleWrite> role = queue->heldRole(output);
        if (!role)
            return false;
        *p = role->position;
        *b = role->band;
        return true;
    }
    return xdsp_audio_output_speaker_get(output, p, b) == XDSP_OK;
}

} // namespace

CarHornWidget::CarHornWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::CarHornWidgetClass)
{
    ui->setupUi(this);

    // Image set (normal, hover, checked) and blank orientation of each icon.
    const struct {
        HornLab* lab;
        const char* image;
        int verticalBlank;
    } icons[] = {
        {ui->fl_tweeterLab, "left_high", 1},      {ui->fl_mid_tweeterLab, "left", 1},
        {ui->fl_mid_mtLab, "left", 1},            {ui->fl_mid_wooferLab, "left", 1},
        {ui->fl_mf_woofer_fullLab, "left", 1},    {ui->fr_tweeterLab, "right_high", 1},
        {ui->fr_mid_tweeterLab, "right", 1},      {ui->fr_mid_mtLab, "right", 1},
        {ui->fr_mid_wooferLab, "right", 1},       {ui->fr_woofer_mf_fullLab, "right", 1},
        {ui->fc_wooferLab, "top", 0},             {ui->fc_midLab, "top", 0},
        {ui->fc_tweeterLab, "top_high", 0},       {ui->rl_tweeterLab, "left_high", 1},
        {ui->rl_mid_mtLab, "left", 1},            {ui->rl_mid_wooferLab, "left", 1},
        {ui->rl_woofer_mf_fullLab, "left", 1},    {ui->rr_tweeterLab, "right_high", 1},
        {ui->rr_mid_mtLab, "right", 1},           {ui->rr_mid_wooferLab, "right", 1},
        {ui->rr_woofer_mf_fullLab, "right", 1},   {ui->l_surrLab, "left", 1},
        {ui->r_surrLab, "right", 1},              {ui->rc_tweeterLab, "bottom_high", 0},
        {ui->rc_midLab, "bottom", 0},             {ui->l_subwfLab, "left_bottom", 1},
        {ui->subwfLab, "bottom", 1},              {ui->r_subwfLab, "right_bottom", 1},
    };
    // Each icon loads three images from its base name through AppResources::iconPath. For example,
    // "left_high" gives left_high_horn.png, left_high_hover_horn.png and left_high_check_horn.png.
    for (const auto& icon : icons) {
        const QString base = QLatin1String(icon.image);
        HornLab* lab = icon.lab;
        lab->normalPixmap = QPixmap(AppResources::iconPath(base + QStringLiteral("_horn.png")));
        lab->hoverPixmap = QPixmap(AppResources::iconPath(base + QStringLiteral("_hover_horn.png")));
        lab->checkPixmap = QPixmap(AppResources::iconPath(base + QStringLiteral("_check_horn.png")));
        lab->verticalBlank = icon.verticalBlank;
        lab->assigned = false;
        lab->highlighted = false;
        lab->setPixmap(lab->blankPixmap());
        connect(lab, &HornLab::si_speakerLab_pressed, this, &CarHornWidget::sl_hornlab_pressed);
    }
    // -1 means no linked output, so highlightSpeaker lights only the role it is given.
    linkedChannel = -1;
}

CarHornWidget::~CarHornWidget()
{
    delete ui;
}

HornLab* CarHornWidget::hornLabFor(int p, int b) const
{
    // Left and right share one table, and several bands fall on one icon: (1,0) and (1,2) both
    // give fl_mid_mtLab, and positions 7 and 8 ignore the band. A pair with no icon, such as
    // (6,0), gives nullptr, which every caller here skips.
    switch (p) {
    case 1:
    case 2: {
        const bool left = p == 1;
        switch (b) {
        case 1: return left ? ui->fl_tweeterLab : ui->fr_tweeterLab;
        case 4: return left ? ui->fl_mid_tweeterLab : ui->fr_mid_tweeterLab;
        case 0:
        case 2: return left ? ui->fl_mid_mtLab : ui->fr_mid_mtLab;
        case 5: return left ? ui->fl_mid_wooferLab : ui->fr_mid_wooferLab;
        case 3: return left ? ui->fl_mf_woofer_fullLab : ui->fr_woofer_mf_fullLab;
        default: return nullptr;
        }
    }
    case 3:
    case 4: {
        const bool left = p == 3;
        switch (b) {
        case 1: return left ? ui->rl_tweeterLab : ui->rr_tweeterLab;
        case 0:
        case 2:
        case 4: return left ? ui->rl_mid_mtLab : ui->rr_mid_mtLab;
        case 5: return left ? ui->rl_mid_wooferLab : ui->rr_mid_wooferLab;
        case 3: return left ? ui->rl_woofer_mf_fullLab : ui->rr_woofer_mf_fullLab;
        case 6: return left ? ui->l_subwfLab : ui->r_subwfLab;
        default: return nullptr;
        }
    }
    case 5:
        switch (b) {
        case 3: return ui->fc_wooferLab;
        case 0:
        case 2: return ui->fc_midLab;
        case 1: return ui->fc_tweeterLab;
        default: return nullptr;
        }
    case 6:
        switch (b) {
        case 1: return ui->rc_tweeterLab;
        case 2: return ui->rc_midLab;
        case 6: return ui->subwfLab;
        default: return nullptr;
        }
    case 7:
        return ui->l_surrLab;
    case 8:
        return ui->r_surrLab;
    default:
        return nullptr;
    }
}

void CarHornWidget::highlightSpeaker(int p, int b)
{
    // Every highlight is cleared first, so afterwards at most two icons are lit: the role's and
    // the linked output's.
    for (HornLab* lab : findChildren<HornLab*>())
        lab->setSpeakerHighlighted(false);
    if (HornLab* lab = hornLabFor(p, b))
        lab->setSpeakerHighlighted(true);
    int lp = 0;
    int lb = 0;
    if (linkedChannel != -1 && heldRole(linkedChannel, &lp, &lb)) {
        if (HornLab* lab = hornLabFor(lp, lb))
            lab->setSpeakerHighlighted(true);
    }
}

void CarHornWidget::highlightChannel(int channel)
{
    int p = 0;
    int b = 0;
    // An output with no held role leaves the highlights as they were.
    if (heldRole(channel, &p, &b))
        highlightSpeaker(p, b);
}

void CarHornWidget::highlightCurrent()
{
    highlightChannel(AppData::currentChannel);
}

void CarHornWidget::clearSpeakers()
{
    for (HornLab* lab : findChildren<HornLab*>())
        lab->setSpeakerAssigned(false);
}

void CarHornWidget::applySpeakerMap(QList<int> indexTypes, QList<int> speakerTypes)
{
    // Pairs beyond the shorter list are ignored, and position 0 is skipped.
    const int count = qMin(indexTypes.size(), speakerTypes.size());
    for (int i = 0; i < count; ++i) {
        const int p = indexTypes.at(i);
        const int b = speakerTypes.at(i);
        if (p == 0)
            continue;
        HornLab* lab = hornLabFor(p, b);
        if (!lab)
            continue;
        lab->setSpeakerAssigned(true);
        lab->index = p;
        lab->speaker = b;
        highlightCurrent();
    }
}

void CarHornWidget::setSpeakerState(int p, int b, bool assigned)
{
    if (p == 0)
        return;
    HornLab* lab = hornLabFor(p, b);
    if (!lab)
        return;
    lab->setSpeakerAssigned(assigned);
    // An unassigned icon drops its role, holding -1 for both position and band.
    lab->index = assigned ? p : -1;
    lab->speaker = assigned ? b : -1;
    highlightCurrent();
}

void CarHornWidget::sl_hornlab_pressed(int idx, int type)
{
    emit si_peaker_select(idx, type);
    highlightSpeaker(idx, type);
}

void CarHornWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The car image is loaded on each paint and stretched over the whole widget, whatever its
    // aspect ratio.
    const QPixmap car(AppResources::iconPath(QStringLiteral("car.png")));
    painter.drawPixmap(QRect(0, 0, width(), height()), car);
}

void CarHornWidget::resizeEvent(QResizeEvent*)
{
    // A resize repaints, so the stretched image follows the new size.
    update();
}

#include "editrules.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

namespace {

// A keystroke that would take a box's number beyond its range is refused by
// the box's validator, so 45000 typed into a box of 20..20000 would read
// 4500. The box takes its bound instead, as its arrows stop there, and says
// so beside it; the value is written when it is committed, as any typed one.
class TypedBoundFilter : public QObject
{
public:
    explicit TypedBoundFilter(QAbstractSpinBox* box)
        : QObject(box)
        , box(box)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != box || event->type() != QEvent::KeyPress || box->isReadOnly())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        if (typed.isEmpty() || !typed.at(0).isPrint())
            return false;
        QLineEdit* edit = box->findChild<QLineEdit*>();
        if (!edit)
            return false;
        QString text = edit->text();
        int at = edit->cursorPosition();
        if (edit->hasSelectedText()) {
            at = edit->selectionStart();
            text.remove(at, edit->selectedText().size());
        }
        text.insert(at, typed);
        int pos = at + typed.size();
        if (box->validate(text, pos) != QValidator::Invalid)
            return false;
        double min = 0.0;
        double max = 0.0;
        QString prefix;
        QString suffix;
        int decimals = 0;
        if (const auto* s = qobject_cast<QSpinBox*>(box)) {
            min = s->minimum();
            max = s->maximum();
            prefix = s->prefix();
            suffix = s->suffix();
        } else if (const auto* d = qobject_cast<QDoubleSpinBox*>(box)) {
            min = d->minimum();
            max = d->maximum();
            prefix = d->prefix();
            suffix = d->suffix();
            decimals = d->decimals();
        } else {
            return false;
        }
        QString number = text;
        if (!prefix.isEmpty() && number.startsWith(prefix))
            number.remove(0, prefix.size());
        if (!suffix.isEmpty() && number.endsWith(suffix))
            number.chop(suffix.size());
        bool ok = false;
        const double value = box->locale().toDouble(number.trimmed(), &ok);
        if (!ok || (value >= min && value <= max))
            return false;  // refused for another reason (a letter, a decimal too many)
        const bool above = value > max;
        const double bound = above ? max : min;
        QString shown = box->locale().toString(bound, 'f', decimals);
        if (!box->isGroupSeparatorShown())
            shown.remove(box->locale().groupSeparator());
        edit->setText(prefix + shown + suffix);
        edit->setCursorPosition(prefix.size() + shown.size());
        const QString note = above
            ? QCoreApplication::translate("QuelmoAudio", "超出范围，已取最大值 %1").arg(shown + suffix)
            : QCoreApplication::translate("QuelmoAudio", "超出范围，已取最小值 %1").arg(shown + suffix);
        QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), note, box);
        return true;
    }

private:
    QAbstractSpinBox* box;
};

void boundTypedValue(QAbstractSpinBox* box)
{
    if (box->property("typedBoundFilter").toBool())
        return;
    box->setProperty("typedBoundFilter", true);
    box->installEventFilter(new TypedBoundFilter(box));
}

} // namespace

void writeTypedValuesOnCommit(QWidget* root)
{
    if (!root)
        return;
    if (auto* box = qobject_cast<QAbstractSpinBox*>(root))
        box->setKeyboardTracking(false);
    for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>())
        box->setKeyboardTracking(false);
    boundTypedValues(root);
}

void boundTypedValues(QWidget* root)
{
    if (!root)
        return;
    if (auto* box = qobject_cast<QAbstractSpinBox*>(root))
        boundTypedValue(box);
    for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>())
        boundTypedValue(box);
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

void endSliderGestureLater(QAbstractSlider* slider)
{
    if (!slider)
        return;
    // Not run once the slider has gone.
    QTimer::singleShot(0, slider, [slider] { endSliderGesture(slider); });
}

double dropNegativeZero(QDoubleSpinBox* box, double gain)
{
    if (box->text() != QLatin1String("-0.0dB"))
        return gain;
    const QSignalBlocker block(box);
    box->setValue(0.0);
    return 0.0;
}

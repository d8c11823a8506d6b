// Two rules every control that writes to the processor follows.
#ifndef TALVORINE_EDITRULES_H
#define TALVORINE_EDITRULES_H

class QAbstractSlider;
class QDoubleSpinBox;
class QWidget;

// A typed value is written when the user commits it: Enter, the focus
// leaving the box, a step of its arrows or of the wheel; never a keystroke at
// a time (typing "100" would send 1, 10 and 100, each audible for a moment).
// Sets every spin box under root, root included, so that its valueChanged
// carries committed values only. A keystroke that would take a box beyond
// its range gives it its bound instead, told beside the box (the box's own
// validator would drop the keystroke, and 45000 would read 4500); the
// value is then written at the commit like any other.
void writeTypedValuesOnCommit(QWidget* root);
// The bound rule alone, for boxes that commit typed values their own way.
void boundTypedValues(QWidget* root);

// Ends what the mouse is doing on a slider: a held handle is let go and a
// press on the groove stops stepping, as at a release of the button. Nothing
// happens to a slider that is not pressed.
void endSliderGesture(QAbstractSlider* slider);
// endSliderGesture once the current event is done. For a write refused
// while the slider is still handling the press that made it: a press on the
// groove takes its first step and only then starts repeating, so a release
// sent from inside the step would leave the repeat running with no press to
// end it.
void endSliderGestureLater(QAbstractSlider* slider);

// A gain box that has come to read "-0.0dB" is set to 0 (its signals
// blocked); returns the gain it holds then.
double dropNegativeZero(QDoubleSpinBox* box, double gain);

#endif // TALVORINE_EDITRULES_H

// The Q step ladder shared by the band editors and the response plot.
//
// Every Q a user types into a band editor, and every Q the plot reads back
// from the library, is put on one ladder of 296 values: the Q of a peaking
// band N octaves wide, N = 0.05 .. 3.00 in steps of 0.01, rounded to three
// decimals and ordered from the largest Q (index 0, 28.852) to the smallest
// (index 295, 0.404). The rung for 0.33 octave holds 4.320, the library's
// default band Q, so a default band read back is left where it is.
#ifndef TALVORINE_QSTEPTABLE_H
#define TALVORINE_QSTEPTABLE_H

constexpr int kQStepCount = 296;

// The ladder in both precisions (the same decimal values).
extern const float kQStepsF[kQStepCount];
extern const double kQStepsD[kQStepCount];

// Index of the rung nearest to q: 295 at or below 0.404, 0 at or above
// 28.852, a tie going to the larger Q. -1 for a q that is not a number.
int nearestQStepIndex(float q);
int nearestQStepIndex(double q);

// The rung nearest to q, compared in single precision; 0 for a q that is not
// a number.
float snapQ(float q);

#endif // TALVORINE_QSTEPTABLE_H

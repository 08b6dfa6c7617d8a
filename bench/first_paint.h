#pragma once
// For the start-up benchmark: reports, through the descriptor named by
// VELTRA_BENCH_REPORT_FD, when a window was first painted (CLOCK_MONOTONIC
// nanoseconds), the process's resident memory and processor time then, and
// the same again a second later, when whatever the window starts after its
// first paint has started; then ends the process.
class QWidget;

void reportFirstPaint(QWidget *window);

#pragma once
// What the benchmarks report of their own process and of the machine.
#include <QByteArray>

// The process's resident memory, in KiB (-1 when unknown).
long residentKiB();
// The process's processor time so far, user and system, in seconds.
double cpuSeconds();
// The first three fields of /proc/loadavg ("?" when unknown).
QByteArray loadAverage();

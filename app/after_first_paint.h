#pragma once
// Work that can wait until the user sees the window: run right after the
// window's first paint. A window that is not shown when the event loop
// first runs gets it then; one shown but not painted within two seconds
// (minimised, say) gets it then.
#include <functional>

class QWidget;

void runAfterFirstPaint(QWidget *window, std::function<void()> action);

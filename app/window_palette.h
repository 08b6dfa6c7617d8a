#pragma once
// The window is white by design, so its colours can't follow a dark or
// high-contrast desktop theme: every role a control draws with is set here,
// for every colour group. The window and its children take it, and so does
// the application, so that its drop-down lists, menus, tool tips and
// message boxes look the same way as the window they belong to. Every
// text colour keeps 4.5:1 against the ground it is drawn on; disabled text
// is the darkest grey that still reads as disabled.
#include <QPalette>

QPalette WindowPalette();

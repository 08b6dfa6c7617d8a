#pragma once
// The window's pictures, embedded in the program.
#include <QIcon>
#include <QPixmap>

namespace Artwork {
QPixmap logo();
QPixmap signal(int level); // 0 grey .. 4 all green
QPixmap modeDiagram();
QIcon icon();
}

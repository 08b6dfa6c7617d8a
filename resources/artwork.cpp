#include "artwork.h"

namespace Artwork {

QPixmap logo() { return QPixmap(QStringLiteral(":/artwork/logo.png")); }

QPixmap signal(int level)
{
    // The last picture is kept as a JPEG.
    if (level == 4)
        return QPixmap(QStringLiteral(":/artwork/signal4.jpg"), "JPEG");
    return QPixmap(QStringLiteral(":/artwork/signal%1.png").arg(level));
}

QPixmap modeDiagram() { return QPixmap(QStringLiteral(":/artwork/mode_diagram.png")); }

QIcon icon() { return QIcon(QStringLiteral(":/artwork/icon.png")); }

} // namespace Artwork

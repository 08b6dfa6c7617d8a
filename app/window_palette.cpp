/*
 * Builds one fixed light palette and gives the Active, Inactive and Disabled groups the same
 * colours. Only the Disabled group differs: its window text, text and button text are grey, its
 * highlight is light grey, and highlighted text on it is black. Placeholder text uses the disabled
 * grey in every group.
 */
#include "window_palette.h"

QPalette WindowPalette()
{
    QPalette p;
    // Disabled text 4.5:1 on white; on the grey of buttons a shade darker.
    const QColor black(Qt::black), white(Qt::white), disabledText(0x76, 0x76, 0x76), disabledButtonText(0x6d, 0x6d, 0x6d);
    // Inactive copies Active, so a window that loses focus keeps its look.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, white);
        p.setColor(group, QPalette::WindowText, off ? disabledText : black);
        p.setColor(group, QPalette::Base, white);
        p.setColor(group, QPalette::AlternateBase, QColor(0xf5, 0xf5, 0xf5));
        p.setColor(group, QPalette::Text, off ? disabledText : black);
        p.setColor(group, QPalette::PlaceholderText, disabledText);
        p.setColor(group, QPalette::Button, QColor(0xf0, 0xf0, 0xf0));
        p.setColor(group, QPalette::ButtonText, off ? disabledButtonText : black);
        p.setColor(group, QPalette::BrightText, white);
        p.setColor(group, QPalette::Light, white);
        p.setColor(group, QPalette::Midlight, QColor(0xe3, 0xe3, 0xe3));
        p.setColor(group, QPalette::Mid, QColor(0xa0, 0xa0, 0xa0));
        p.setColor(group, QPalette::Dark, QColor(0xa0, 0xa0, 0xa0));
        p.setColor(group, QPalette::Shadow, QColor(0x69, 0x69, 0x69));
        // The disabled highlight is a light grey carrying black text, instead of the active blue
        // carrying white.
        p.setColor(group, QPalette::Highlight, off ? QColor(0xcc, 0xcc, 0xcc) : QColor(0x00, 0x78, 0xd7));
        p.setColor(group, QPalette::HighlightedText, off ? black : white);
        p.setColor(group, QPalette::Link, QColor(Qt::blue));
        p.setColor(group, QPalette::LinkVisited, QColor(0x80, 0x00, 0x80));
        p.setColor(group, QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe1));
        p.setColor(group, QPalette::ToolTipText, black);
    }
    return p;
}

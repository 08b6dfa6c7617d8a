#pragma once
// Small helpers shared by the discovery suites: reading the window's logs,
// lists and pictures (sending and catching datagrams: tests/support/wire.h).
#include "form1.h"
#include "unit_message.h"
#include "wire.h"

#include <QLabel>
#include <QList>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QtTest>

namespace Disc {

inline QStringList lines(const QPlainTextEdit *memo)
{
    QStringList all = memo->toPlainText().split(QLatin1Char('\n'));
    if (all.size() == 1 && all.first().isEmpty())
        all.clear();
    return all;
}

// How often the datagram's line stands in the unfiltered log.
inline int timesLogged(const TForm1 &form, const QByteArray &datagram)
{
    return int(lines(form.unfiltered).count(UnitMessage::printableText(datagram)));
}

// The number of the one signal picture shown, -1 for none, -2 for several.
inline int shownSignal(const TForm1 &form)
{
    const QLabel *const pictures[] = {form.Signal0, form.Signal1, form.Signal2, form.Signal3, form.Signal4};
    int shown = -1;
    for (int i = 0; i < 5; ++i) {
        if (pictures[i]->isHidden())
            continue;
        if (shown != -1)
            return -2;
        shown = i;
    }
    return shown;
}

inline QStringList items(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace Disc

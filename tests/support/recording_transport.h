#pragma once
// The window's real UDP link, with a note of every send: what went out, at
// which tick of the window's own clock, and whether the send failed. For
// tests that count sends or measure the pauses between them in the
// program's ticks rather than in wall-clock time.
#include "form1.h"
#include "udp_unit_transport.h"
#include "veltra_error.h"

#include <QList>
#include <functional>
#include <memory>

class RecordingTransport : public UdpUnitTransport {
public:
    struct Send {
        QByteArray datagram;
        quint32 tick = 0;
        bool failed = false;
    };
    std::function<quint32()> clock;
    QList<Send> sends;

    void broadcast(const QByteArray &datagram, int interfaceIndex = 0) override
    {
        sends.append({datagram, clock ? clock() : 0u, false});
        try {
            UdpUnitTransport::broadcast(datagram, interfaceIndex);
        } catch (const VeltraError &) {
            sends.last().failed = true;
            throw;
        }
    }

    // The sends whose datagram contains marker.
    QList<Send> containing(const QByteArray &marker) const
    {
        QList<Send> out;
        for (const Send &s : sends)
            if (s.datagram.contains(marker))
                out << s;
        return out;
    }
};

// A window on a recording link; its sends are stamped with GuiTickCounter.
inline std::unique_ptr<TForm1> windowRecordingSends(RecordingTransport *&link)
{
    auto transport = std::make_unique<RecordingTransport>();
    link = transport.get();
    auto form = std::make_unique<TForm1>(std::move(transport));
    link->clock = [f = form.get()] { return f->GuiTickCounter; };
    return form;
}

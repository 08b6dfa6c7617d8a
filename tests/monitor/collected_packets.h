#pragma once
// The records a monitor hands to its packet handler, checked to arrive on
// the GUI thread.
#include "packet_decode.h"
#include "packet_info.h"
#include <QCoreApplication>
#include <QList>
#include <QThread>
#include <QtTest>

struct Collected {
    QList<TPacketInfo> records;
    TPacketEvent handler()
    {
        return [this](QObject *, const TPacketInfo &p) {
            QVERIFY(QThread::currentThread() == QCoreApplication::instance()->thread());
            records << p;
        };
    }
    // The UDP records with the given destination port.
    QList<TPacketInfo> udpTo(int port) const
    {
        QList<TPacketInfo> out;
        for (const auto &p : records)
            if (p.etherType == kEtherTypeIp && p.ipProtocol == 17 && p.portDest == port)
                out << p;
        return out;
    }
};


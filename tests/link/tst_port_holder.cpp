// Who holds UDP port 50000: the sockets bound to it, read from the kernel's
// table, and the process of this test found holding one.
#include "port_holder.h"

#include <QCoreApplication>
#include <QTest>
#include <QUdpSocket>

// Two kinds of check: socketInodes parses a given table text with no sockets involved, while
// findsItsOwnSocket looks at the live table of the running system.
class TestPortHolder : public QObject {
    Q_OBJECT
private slots:
    void socketInodes_data();
    void socketInodes();
    void findsItsOwnSocket();
};

void TestPortHolder::socketInodes_data()
{
    // Lines in the kernel's layout; C350 is 50000, 1F90 8000.
    const QByteArray header = "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n";
    // Each row gives the whole table text, header line included, and the inode numbers expected
    // back, in the order their lines appear.
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QList<quint64>>("inodes");
    QTest::newRow("one socket") << header + "  531: 00000000:C350 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 41234 2 0000000000000000 0\n"
                                << QList<quint64>{41234};
    QTest::newRow("other ports") << header + "   10: 0100007F:1F90 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 777 2 0000000000000000 0\n"
                                 << QList<quint64>{};
    // A wildcard local address and a specific one on the same port are two separate sockets, so
    // both inodes come back, first line first.
    QTest::newRow("two, one address each")
        << header + "  531: 00000000:C350 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 11 2 0 0\n"
                    "  532: 0100007F:C350 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 12 2 0 0\n"
        << QList<quint64>{11, 12};
    // Only the port in the local_address column counts, so a line whose remote port is 50000
    // yields nothing.
    QTest::newRow("remote port is not ours") << header + "  7: 0100007F:1F90 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 13 2 0 0\n"
                                             << QList<quint64>{};
    // A line that ends before the inode column is skipped, so the result is empty and the parse
    // does not fail.
    QTest::newRow("short line") << header + "  531: 00000000:C350 00000000:0000 07\n" << QList<quint64>{};
}

void TestPortHolder::socketInodes()
{
    QFETCH(QByteArray, table);
    QFETCH(QList<quint64>, inodes);
    // socketInodes takes the raw table bytes and the port number and returns the inodes of the
    // matching lines.
    QCOMPARE(PortHolder::socketInodes(table, 50000), inodes);
}

void TestPortHolder::findsItsOwnSocket()
{
    // A port nobody else uses in this namespace's test run.
    QUdpSocket socket;
    // Port 0 lets the system pick a free port, so this check works whether or not 50000 is taken.
    QVERIFY(socket.bind(QHostAddress::LocalHost, 0));
    const QList<PortHolder::Process> holders = PortHolder::holders(socket.localPort());
    // Exactly one holder is expected, and it must be this test process, found by pid and by the
    // executable's name.
    QCOMPARE(holders.size(), 1);
    QCOMPARE(holders[0].pid, QCoreApplication::applicationPid());
    QCOMPARE(holders[0].name, QStringLiteral("tst_port_holder"));
}

QTEST_GUILESS_MAIN(TestPortHolder)
#include "tst_port_holder.moc"

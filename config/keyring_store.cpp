#include "keyring_store.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <qt6keychain/keychain.h>
#include <memory>

namespace Keyring {

namespace {

const QString Service = QStringLiteral("Veltra Programmer");

// Long enough to type the keyring's password when it asks for it.
constexpr int JobTimeoutMs = 60000;

// Runs the job to its end (it deletes itself then, also after a time-out).
Reply run(QKeychain::Job *job, const std::function<QByteArray(QKeychain::Job *)> &result)
{
    auto reply = std::make_shared<Reply>();
    auto finished = std::make_shared<bool>(false);
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    QObject::connect(job, &QKeychain::Job::finished, job, [reply, finished, waiting, result](QKeychain::Job *j) {
        *finished = true;
        switch (j->error()) {
        case QKeychain::NoError:
            reply->outcome = Outcome::Done;
            reply->data = result(j);
            break;
        case QKeychain::EntryNotFound:
            reply->outcome = Outcome::NotFound;
            break;
        default:
            reply->outcome = Outcome::Unavailable;
            reply->error = j->errorString();
            break;
        }
        if (waiting)
            waiting->quit();
    });
    job->setAutoDelete(true);
    job->start();
    if (!*finished) {
        QTimer::singleShot(JobTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!*finished)
        return Reply{Outcome::Unavailable, {}, QStringLiteral("the keyring did not answer")};
    return *reply;
}

} // namespace

QString defaultsKey(const QString &settingsPath)
{
    return QStringLiteral("defaults %1").arg(QFileInfo(settingsPath).absoluteFilePath());
}

Reply read(const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(Service);
    job->setKey(key);
    return run(job,
               [](QKeychain::Job *j) { return static_cast<QKeychain::ReadPasswordJob *>(j)->textData().toLatin1(); });
}

Reply write(const QString &key, const QByteArray &data)
{
    auto *job = new QKeychain::WritePasswordJob(Service);
    job->setKey(key);
    // Stored as text (the items are hexadecimal lines), so that other
    // keyring tools show it as it is.
    job->setTextData(QString::fromLatin1(data));
    return run(job, [](QKeychain::Job *) { return QByteArray(); });
}

} // namespace Keyring

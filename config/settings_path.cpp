/*
 * Builds the per-user settings and record file paths from environment variables, with USERPROFILE
 * winning whenever it is non-empty; only PrepareSettingsPath touches the file system.
 */
#include "settings_path.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString envPath(const char *name)
{
    // An unset variable gives an empty string, which the callers treat like an empty value.
    return QString::fromLocal8Bit(qgetenv(name));
}

} // namespace

QString SettingsFilePath()
{
    const QString profile = envPath("USERPROFILE");
    if (!profile.isEmpty())
        return profile + QStringLiteral("/AppData/Local/Kestrix/veltra.ini");
    QString config = envPath("XDG_CONFIG_HOME");
    // Relative values are to be ignored, like an unset one.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Kestrix/veltra.ini");
}

QString PrepareSettingsPath()
{
    const QString path = SettingsFilePath();
    QDir().mkpath(QFileInfo(path).path());
    return path;
}

QString RecordFilePath()
{
    return QFileInfo(SettingsFilePath()).path() + QStringLiteral("/veltra-record.csv");
}

#pragma once
// Where the per-user settings file lives: under USERPROFILE when it is set,
// else under the XDG configuration folder.
#include <QString>

// The path from the environment, without touching the file system.
QString SettingsFilePath();

// As SettingsFilePath, after creating its missing folders (failures ignored:
// they show up when the file is written).
QString PrepareSettingsPath();

// The programming record, beside the settings file.
QString RecordFilePath();

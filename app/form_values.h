#pragma once
// Access to the window's controls by "component.property" names, the way the
// settings file and the settings reply name them. Names are case-blind.
//   text       QLineEdit text, or the "text" property of another edit
//              (CEditIPAddr); buttons and labels are excluded
//   itemindex  QComboBox current index, -1 for none
//   position   QAbstractSlider value
//   checked    QCheckBox state, "True" or "False"
#include <QByteArray>
#include <QString>

class QWidget;

// The form's texts are single-byte: one character per byte, as sent to a
// unit and as held in the settings file.
QByteArray FormTextToBytes(const QString &text);
QString BytesToFormText(const QByteArray &bytes);

// The descendant of root with that object name, compared without regard to case.
QWidget *FindFormControl(QWidget *root, const QString &name);

// The control named before the first "." and the property after it; an
// entry without "." names a property of root itself.
struct FormEntry {
    QWidget *control = nullptr;
    QString property;
};
FormEntry ResolveFormEntry(QWidget *root, const QString &entry);

// False when the control lacks the property (or the value doesn't convert).
// A control's own setter may raise (the address edit refuses bad addresses);
// that error is passed on.
bool ReadFormProperty(QWidget *control, const QString &property, QString &value);
bool WriteFormProperty(QWidget *control, const QString &property, const QString &value);

// Convenience over the two above; false when the control isn't there.
bool GetFormEntry(QWidget *root, const QString &entry, QString &value);
bool SetFormEntry(QWidget *root, const QString &entry, const QString &value);
QString FormEntryText(QWidget *root, const QString &entry);  // empty when unreadable
int FormEntryInt(QWidget *root, const QString &entry, int fallback);

#include "form_values.h"

#include "int_text.h"
#include "veltra_error.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {

bool isProperty(const QString &property, const char *name)
{
    return property.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Edits other than QLineEdit that carry a "text" property (the IP address
// edit); captions of buttons and labels are not entries.
bool hasEditText(QWidget *control)
{
    if (qobject_cast<QAbstractButton *>(control) || qobject_cast<QLabel *>(control))
        return false;
    return control->metaObject()->indexOfProperty("text") >= 0;
}

// The typing limit an edit had before a long text lifted it, and the
// lifted limit, kept on the edit itself.
const char *const TypingLimitProperty = "veltraTypingLimit";
const char *const LiftedLimitProperty = "veltraLiftedLimit";

// After the user's edit the field takes no more than it holds now, and once
// it holds no more than its typing limit, that limit again. A limit the code
// set meanwhile (another key type) is the one that counts.
void restoreTypingLimit(QLineEdit *edit)
{
    const QVariant lifted = edit->property(LiftedLimitProperty);
    if (!lifted.isValid())
        return;
    const int limit = edit->property(TypingLimitProperty).toInt();
    const int next = std::max(limit, int(edit->text().size()));
    if (edit->maxLength() != lifted.toInt() || next == limit) {
        if (edit->maxLength() == lifted.toInt())
            edit->setMaxLength(limit);
        edit->setProperty(LiftedLimitProperty, QVariant());
        edit->setProperty(TypingLimitProperty, QVariant());
        return;
    }
    edit->setMaxLength(next);
    edit->setProperty(LiftedLimitProperty, next);
}

void setLineEditText(QLineEdit *edit, const QString &text)
{
    // An edit that limits its content (the key fields, the SSID) is asked
    // first: a value it would refuse is refused here, as an error the
    // caller handles, and the field keeps its text.
    bool accepted = true;
    if (edit->metaObject()->indexOfMethod("acceptsText(QString)") >= 0
        && QMetaObject::invokeMethod(edit, "acceptsText", Qt::DirectConnection, Q_RETURN_ARG(bool, accepted),
                                     Q_ARG(QString, text))
        && !accepted)
        throw VeltraError(QStringLiteral("Text property containing unacceptable character"));
    // A line edit cuts text to its maximum length; texts put in from the
    // settings file or a unit stay whole, as typing limits apply only to
    // typing. The limit is lifted only until the user edits the field.
    if (text.size() > edit->maxLength()) {
        const QVariant lifted = edit->property(LiftedLimitProperty);
        if (!lifted.isValid() || lifted.toInt() != edit->maxLength())
            edit->setProperty(TypingLimitProperty, edit->maxLength());
        edit->setMaxLength(int(text.size()));
        edit->setProperty(LiftedLimitProperty, int(text.size()));
        if (!edit->property("veltraWatchesLimit").toBool()) {
            edit->setProperty("veltraWatchesLimit", true);
            QObject::connect(edit, &QLineEdit::textEdited, edit, [edit] { restoreTypingLimit(edit); });
        }
    }
    edit->setText(text);
}

} // namespace

QByteArray FormTextToBytes(const QString &text)
{
    return text.toLatin1();
}

QString BytesToFormText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

QWidget *FindFormControl(QWidget *root, const QString &name)
{
    if (!root || name.isEmpty())
        return nullptr;
    const auto children = root->findChildren<QWidget *>();
    for (QWidget *w : children)
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

FormEntry ResolveFormEntry(QWidget *root, const QString &entry)
{
    const qsizetype dot = entry.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {root, entry};
    return {FindFormControl(root, entry.left(dot)), entry.mid(dot + 1)};
}

bool ReadFormProperty(QWidget *control, const QString &property, QString &value)
{
    if (!control)
        return false;
    if (isProperty(property, "text")) {
        if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            value = edit->text();
            return true;
        }
        if (hasEditText(control)) {
            value = control->property("text").toString();
            return true;
        }
    } else if (isProperty(property, "itemindex")) {
        if (auto *combo = qobject_cast<QComboBox *>(control)) {
            value = QString::number(combo->currentIndex());
            return true;
        }
    } else if (isProperty(property, "position")) {
        if (auto *slider = qobject_cast<QAbstractSlider *>(control)) {
            value = QString::number(slider->value());
            return true;
        }
    } else if (isProperty(property, "checked")) {
        if (auto *box = qobject_cast<QCheckBox *>(control)) {
            value = box->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
            return true;
        }
    }
    return false;
}

bool WriteFormProperty(QWidget *control, const QString &property, const QString &value)
{
    if (!control)
        return false;
    if (isProperty(property, "text")) {
        if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            setLineEditText(edit, value);
            return true;
        }
        return hasEditText(control) && control->setProperty("text", value);
    }
    if (isProperty(property, "itemindex") || isProperty(property, "position")) {
        const auto number = TextToInt(FormTextToBytes(value));
        if (!number)
            return false;
        if (auto *combo = qobject_cast<QComboBox *>(control); combo && isProperty(property, "itemindex")) {
            combo->setCurrentIndex(*number >= 0 && *number < combo->count() ? *number : -1);
            return true;
        }
        if (auto *slider = qobject_cast<QAbstractSlider *>(control); slider && isProperty(property, "position")) {
            slider->setValue(*number);
            return true;
        }
        return false;
    }
    if (isProperty(property, "checked")) {
        auto *box = qobject_cast<QCheckBox *>(control);
        if (!box)
            return false;
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            box->setChecked(true);
        else if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            box->setChecked(false);
        else
            return false;
        return true;
    }
    return false;
}

bool GetFormEntry(QWidget *root, const QString &entry, QString &value)
{
    const FormEntry e = ResolveFormEntry(root, entry);
    return ReadFormProperty(e.control, e.property, value);
}

bool SetFormEntry(QWidget *root, const QString &entry, const QString &value)
{
    const FormEntry e = ResolveFormEntry(root, entry);
    return WriteFormProperty(e.control, e.property, value);
}

QString FormEntryText(QWidget *root, const QString &entry)
{
    QString value;
    return GetFormEntry(root, entry, value) ? value : QString();
}

int FormEntryInt(QWidget *root, const QString &entry, int fallback)
{
    QString value;
    if (!GetFormEntry(root, entry, value))
        return fallback;
    return TextToInt(FormTextToBytes(value)).value_or(fallback);
}

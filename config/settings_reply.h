#pragma once
// Reading a unit's settings reply into what it sets on the form.
//
// The reply is split into lines; the first line is not examined; each later
// line is tested (upper-cased) against the keywords and every matching rule
// is carried out. What a line sets lands in `assignments`, in order, as
// "component.property" entries (see form_values.h). A conversion error ends
// the reading: what was set before it stays, and the window must then skip
// dynamicrefresh.
#include <QByteArray>
#include <QList>
#include <QString>

struct FormAssignment {
    QByteArray entry;   // e.g. "SpecifySSID.text", "CBKeySelect.itemindex"
    QByteArray value;   // text, or an index in decimal
    bool operator==(const FormAssignment &o) const { return entry == o.entry && value == o.value; }
};

struct SettingsReply {
    QList<QByteArray> lines;           // the reply's lines, for the hidden work memo
    QList<FormAssignment> assignments;
    QString error;                     // empty when the whole reply was read
    bool complete() const { return error.isEmpty(); }
};

// The lines of a reply: a carriage return closes the current line and ends
// the splitting; any other byte below 32 or above 127 closes it (also when
// empty); an unclosed tail is dropped.
QList<QByteArray> SplitReplyLines(const QByteArray &reply);

SettingsReply ReadSettingsReply(const QByteArray &reply);

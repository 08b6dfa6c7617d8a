/*
 * Copies control values into a ProgramEntries by their "Control.property" names, and writes a
 * reply's assignments back the same way. Both go through the form_values entry lookup, so the two
 * sides share one naming scheme.
 */
#include "form_program.h"

#include "form_values.h"

#include <exception>

namespace {

// An entry that names no readable control gives empty bytes, since FormEntryText returns an empty
// string then.
QByteArray textOf(QWidget *root, const char *entry)
{
    return FormTextToBytes(FormEntryText(root, QLatin1String(entry)));
}

} // namespace

ProgramEntries ReadProgramEntries(QWidget *root)
{
    ProgramEntries e;
    // -1 stands for a missing control or unreadable number.
    e.securityIndex = FormEntryInt(root, QStringLiteral("CBPSKorWEP.itemindex"), -1);
    e.networkModeIndex = FormEntryInt(root, QStringLiteral("LBNetworkMode.itemindex"), -1);
    e.ssid = textOf(root, "SpecifySSID.text");
    e.passPhrase = textOf(root, "SpecifyPassword.text");
    e.keyTypeIndex = FormEntryInt(root, QStringLiteral("CBAthenticationType.itemindex"), -1);
    e.keySelectIndex = FormEntryInt(root, QStringLiteral("CBKeySelect.itemindex"), -1);
    e.keys[0] = textOf(root, "EditKey1.text");
    e.keys[1] = textOf(root, "EditKey2.text");
    e.keys[2] = textOf(root, "EditKey3.text");
    e.keys[3] = textOf(root, "EditKey4.text");
    e.wlanIp = textOf(root, "WLANIp.text");
    e.wlanSubnet = textOf(root, "WLANSubnet.text");
    e.wlanGateway = textOf(root, "WLANGateway.text");
    e.dvrIp = textOf(root, "DVRIp.text");
    e.dvrSubnet = textOf(root, "DVRSubnet.text");
    e.dvrGateway = textOf(root, "DVRGateway.text");
    // 75 and 60 are the same defaults that Button5Click restores.
    e.roamLevel = FormEntryInt(root, QStringLiteral("RoamLevel.position"), 75);
    e.roamPeriod = FormEntryInt(root, QStringLiteral("RoamTriggerPeriod.position"), 60);
    return e;
}

bool ApplyFormAssignments(QWidget *root, const QList<FormAssignment> &assignments)
{
    // An entry that resolves to no control does not make the result false. Only an exception, such
    // as a refused text, stops the loop, and earlier assignments stay applied.
    try {
        for (const FormAssignment &a : assignments)
            SetFormEntry(root, BytesToFormText(a.entry), BytesToFormText(a.value));
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

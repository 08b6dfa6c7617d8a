// The form state check run on every tick of TGUICheck. Both rules read the
// form afresh and keep no state, so a tick nested inside a wait or a message
// box is harmless.
#include "form1.h"
#include "form_rules.h"
#include "limited_chars_edit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int MaxPassPhraseLength = 63;
}

void TForm1::ProgramButtonRule()
{
    ProgramButtonInputs in;
    in.programming = Programming;
    in.unitSelected = !SelectedUnitId.isEmpty();
    in.ssidLength = int(SpecifySSID->text().size());
    in.passwordLength = int(SpecifyPassword->text().size());
    in.securityIndex = CBPSKorWEP->currentIndex();
    in.keyTypeIndex = CBAthenticationType->currentIndex();
    in.keySelectIndex = CBKeySelect->currentIndex();
    const TEditEx *keys[] = {EditKey1, EditKey2, EditKey3, EditKey4};
    for (size_t k = 0; k < in.keyLengths.size(); ++k)
        in.keyLengths[k] = int(keys[k]->text().size());
    // Whatever got into the fields (a loaded value, a reply), a unit is
    // never programmed with a control character in an entry, nor with a
    // pass phrase longer than a unit takes.
    bool entriesFit = !HoldsControlChars(SpecifySSID->text()) && !HoldsControlChars(SpecifyPassword->text());
    for (const TEditEx *key : keys)
        entriesFit = entriesFit && !HoldsControlChars(key->text());
    if (in.securityIndex == 0 && in.passwordLength > MaxPassPhraseLength)
        entriesFit = false;
    // Set on every tick: other features only ever disable the button, and
    // this puts it right again.
    BProgramUnit->setEnabled(ProgramButtonAllowed(in) && entriesFit);
}

void TForm1::QueryButtonRule()
{
    const bool unitSelected = !SelectedUnitId.isEmpty();
    BStatus->setEnabled(unitSelected);
    BSiteSurvey->setEnabled(unitSelected);
}

#pragma once

#include "unitpanel/core/form_model.h"

namespace glacien::unitpanel {

// The window as designed, before any code has run: initial captions, colours and visibility.
FormModel DesignForm();
// The set-up routine: every caption and every list of the window, with their first selections.
void SetWindowTexts(FormModel& form);

}  // namespace glacien::unitpanel

#include "unitpanel/core/sensor_setup.h"

#include "common/guard.h"
#include "unitpanel/core/temperature_units.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

namespace {

Colour FieldColour(bool enabled) {
  return enabled ? colour::kWindow : colour::kScrollBar;
}

// What each place of the list is protected against, in degrees Celsius:
// - the air around the PC: warm air means the unit no longer carries the heat away;
// - the microfreezer's surface: too cold a surface gathers condensed water near the board, so
//   the limits are lower ones, above the dew point of a room (about 11 degrees at 22 degrees
//   and 50 % humidity);
// - the rear cover: the condenser's warm air leaves there;
// - the compressor's shell: hot in normal running, too hot when it labours;
// - the graphics processor: such chips slow down by themselves from about 85 degrees;
// - the hard disk: drives are made to run up to 55 or 60 degrees.
struct LocationProposal {
  const char* location;
  SensorSetup::Proposal proposal;
};
constexpr LocationProposal kProposals[] = {
    {"Ambient", {true, 35, 45}},           {"Surface microfreezer", {false, 14, 10}},
    {"Surface rearcover", {true, 45, 55}}, {"Compressor", {true, 75, 90}},
    {"Graphic Processor", {true, 85, 95}}, {"Harddisk", {true, 50, 58}},
};

}  // namespace

std::optional<SensorSetup::Proposal> SensorSetup::ProposalFor(const std::string& location) {
  for (const LocationProposal& p : kProposals)
    if (location == p.location) return p.proposal;
  return std::nullopt;
}

void SensorSetup::Propose(int sensor, const Proposal& proposal) {
  const int i = sensor - 1;
  auto shown = [&](int celsius) {
    return p_.isCelsius ? celsius
                        : static_cast<int>(CelsiusToFahrenheit(static_cast<float>(celsius)));
  };
  p_.form.ParHighLow[i].Select(proposal.higher ? kHigherItem : kLowerItem);
  p_.form.SensorAlm[i].text = std::to_string(shown(proposal.warning));
  p_.form.SensorShDn[i].text = std::to_string(shown(proposal.shutDown));
  MarkSensorRow(p_.form, sensor);
  // Taken into the evaluation with the row, at the next change tick.
  p_.pending.HighLowPending = true;
  p_.pending.WarningLimitsPending = true;
  p_.pending.ShutdownLimitsPending = true;
}

void EnableSensorRow(FormModel& f, int sensor, bool enabled) {
  const int i = sensor - 1;
  f.ParHighLow[i].enabled = enabled;
  f.ParHighLow[i].color = FieldColour(enabled);
  f.SensorAlm[i].enabled = enabled;
  f.SensorAlm[i].color = FieldColour(enabled);
  f.SensorShDn[i].enabled = enabled;
  f.SensorShDn[i].color = FieldColour(enabled);
  f.SensorLimitNote[i].enabled = enabled;
}

bool RowHoldsNumbers(const FormModel& f, int sensor) {
  return f.SensorAlm[sensor - 1].Number() && f.SensorShDn[sensor - 1].Number();
}

void MarkSensorRow(FormModel& f, int sensor) {
  const int i = sensor - 1;
  Label& note = f.SensorLimitNote[i];
  const auto warning = f.SensorAlm[i].Number();
  const auto shutDown = f.SensorShDn[i].Number();
  const bool higher = sensor == 1 || f.ParHighLow[i].itemIndex == SensorSetup::kHigherItem;
  if (!warning || !shutDown) {
    note.caption = text::kLimitsNotInForce;
    note.font = colour::kRed;
  } else if (higher ? *shutDown < *warning : *shutDown > *warning) {
    // Allowed, but the warning then never comes first: the user should know.
    note.caption = text::kShutDownBeforeWarning;
    note.font = colour::kOrange;
  } else {
    note.caption.clear();
    note.font = colour::kBlack;
  }
}

void SensorSetup::SetupSensorComboBoxChange(int sensor) {
  Guarded(p_.dialogs, [&] {
    const int i = sensor - 1;
    FormModel& f = p_.form;
    const ComboBox& box = f.SetupSensorComboBox[i];
    const bool moved = p_.sensors[i].name != box.text;
    f.ShowSensor[i].caption = box.text;
    p_.sensors[i].name = box.text;
    // A new place from the list brings limits that suit it; the user may change them after.
    if (const auto proposal = ProposalFor(box.text); moved && proposal && box.itemIndex > 0)
      Propose(sensor, *proposal);
    // Sensor 2 keeps its row enabled until the next reading decides.
    if (sensor >= 3) {
      const bool fitted = box.itemIndex != 0;
      EnableRow(sensor, fitted);
      f.ShowSensor[i].visible = f.Temp[i].visible = f.TempStat[i].visible = fitted;
    }
    p_.pending.SensorNamesPending = true;
  });
}

// The user's edits of "When" and the limits stay on the page until the change tick takes a
// row's three values together (ApplyEditedRows), so that the direction never meets the other
// direction's limits. The note beside the row follows at once.
void SensorSetup::ParHighLowChange(int sensor) {
  MarkSensorRow(p_.form, sensor);
  p_.pending.HighLowPending = true;
}

void SensorSetup::SensorAlmChange(int sensor) {
  MarkSensorRow(p_.form, sensor);
  p_.pending.WarningLimitsPending = true;
}

void SensorSetup::SensorShDnChange(int sensor) {
  MarkSensorRow(p_.form, sensor);
  p_.pending.ShutdownLimitsPending = true;
}

void SensorSetup::ApplyEditedRows() {
  const FormModel& f = p_.form;
  for (int sensor = 1; sensor <= kSensorCount; ++sensor) {
    const int i = sensor - 1;
    MarkSensorRow(p_.form, sensor);
    SensorData& s = p_.sensors[i];
    if (!RowHoldsNumbers(f, sensor)) {
      // Saved and evaluated stay the last limits taken; the page and the status bar say so.
      if (!heldBack_[i]) p_.messages.push_back(SensorLabel(s, sensor) + text::kLimitsKeptInForce);
      heldBack_[i] = true;
      continue;
    }
    if (heldBack_[i]) {
      // What changed in the row while it waited was not saved: the whole row is, now.
      heldBack_[i] = false;
      p_.pending.HighLowPending = p_.pending.WarningLimitsPending =
          p_.pending.ShutdownLimitsPending = true;
    }
    s.higher = sensor == 1 || f.ParHighLow[i].itemIndex == kHigherItem;
    s.warningLimit = *f.SensorAlm[i].Number();
    s.shutDownLimit = *f.SensorShDn[i].Number();
  }
}

void SetWarningField(FormModel& form, Sensors& sensors, int sensor, int value) {
  form.SensorAlm[sensor - 1].text = std::to_string(value);
  sensors[sensor - 1].warningLimit = value;
  MarkSensorRow(form, sensor);
}

void SetShutDownField(FormModel& form, Sensors& sensors, int sensor, int value) {
  form.SensorShDn[sensor - 1].text = std::to_string(value);
  sensors[sensor - 1].shutDownLimit = value;
  MarkSensorRow(form, sensor);
}

void SensorSetup::RefreshSensorRows() {
  FormModel& f = p_.form;
  for (int sensor = 2; sensor <= kSensorCount; ++sensor) {
    const int i = sensor - 1;
    const SensorData& s = p_.sensors[i];
    ComboBox& box = f.SetupSensorComboBox[i];
    bool& shownNotFitted = showsNotFitted_[i];
    const bool placed = HasLocation(s);
    const std::string label = SensorLabel(s, sensor);
    // The row follows each reading: a sensor plugged in or pulled while the program runs is
    // taken into account at once, and gets its location back when it returns. The status bar
    // says why a placed sensor's row went grey, and when a sensor comes.
    if (PresenceOf(s) == Presence::kNotFitted) {
      if (!shownNotFitted && placed) p_.messages.push_back(label + text::kSensorNotFitted);
      shownNotFitted = true;
      box.SetText(text::kNotAvailable);
      box.enabled = false;
      box.color = colour::kScrollBar;
      EnableRow(sensor, false);
    } else {
      if (shownNotFitted) {
        shownNotFitted = false;
        p_.messages.push_back(label + text::kSensorFitted);
        if (s.name.empty())
          box.Select(0);
        else
          box.SetText(s.name);
      } else if (!s.name.empty()) {
        box.SetText(s.name);
      }
      box.enabled = true;
      box.color = colour::kWindow;
      EnableRow(sensor, box.text != text::kOptional);
    }
  }
}

}  // namespace glacien::unitpanel

#include "unitpanel/core/settings_io.h"

#include <algorithm>

#include "common/guard.h"
#include "unitpanel/core/display_setup.h"
#include "unitpanel/core/parse.h"
#include "unitpanel/core/sensor_setup.h"
#include "unitpanel/core/settings_names.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

namespace {

constexpr int kHigherItem = SensorSetup::kHigherItem;
constexpr int kLowerItem = SensorSetup::kLowerItem;

}  // namespace

void SettingsIo::LoadSensorSettings() {
  SettingsStore& store = p_.store;
  FormModel& f = p_.form;
  std::string firstError;
  for (int n = 1; n <= kSensorCount; ++n) {
    SensorData& s = p_.sensors[n - 1];
    s.number = n;
    s.temperature = 0;
    // The defaults on the page, for whatever is not stored.
    SensorData loaded = s;
    loaded.name = n == 1 ? text::kEvaporator : std::string();
    loaded.higher = n == 1 || f.ParHighLow[n - 1].itemIndex == kHigherItem;
    loaded.warningLimit = f.SensorAlm[n - 1].Value();
    loaded.shutDownLimit = f.SensorShDn[n - 1].Value();
    const SensorData defaults = loaded;
    try {
      if (n > 1 && store.ValueExists(setting::SensorName(n)))
        loaded.name = store.ReadString(setting::SensorName(n));
    } catch (const std::exception& e) {
      if (firstError.empty()) firstError = e.what();
      loaded.name.clear();
    }
    // Direction and limits are one set: if any of them cannot be read, the sensor keeps the
    // defaults for all three, on the page and in the evaluation alike.
    try {
      if (n > 1 && store.ValueExists(setting::SensorHigher(n)))
        loaded.higher = store.ReadBool(setting::SensorHigher(n));
      if (store.ValueExists(setting::SensorWarn(n)))
        loaded.warningLimit = BoundedLimit(
            setting::SensorWarn(n), store.ReadInteger(setting::SensorWarn(n)), f.SensorAlm[n - 1]);
      if (store.ValueExists(setting::SensorShutDown(n)))
        loaded.shutDownLimit =
            BoundedLimit(setting::SensorShutDown(n), store.ReadInteger(setting::SensorShutDown(n)),
                         f.SensorShDn[n - 1]);
    } catch (const std::exception& e) {
      if (firstError.empty()) firstError = e.what();
      loaded.higher = defaults.higher;
      loaded.warningLimit = defaults.warningLimit;
      loaded.shutDownLimit = defaults.shutDownLimit;
    }
    s = loaded;
  }
  for (int n = 2; n <= kSensorCount; ++n) {
    const SensorData& s = p_.sensors[n - 1];
    if (PresenceOf(s) != Presence::kLocated) continue;
    f.SetupSensorComboBox[n - 1].SetText(s.name);
    EnableSensorRow(p_.form, n, true);
  }
  for (int n = 2; n <= kSensorCount; ++n)
    f.ParHighLow[n - 1].Select(p_.sensors[n - 1].higher ? kHigherItem : kLowerItem);
  const Sensors loaded = p_.sensors;
  for (int n = 1; n <= kSensorCount; ++n) {
    SetWarningField(p_.form, p_.sensors, n, loaded[n - 1].warningLimit);
    SetShutDownField(p_.form, p_.sensors, n, loaded[n - 1].shutDownLimit);
  }
  if (!firstError.empty()) p_.dialogs.ShowMessage(kErrorPrefix + firstError);
}

int32_t SettingsIo::BoundedLimit(const std::string& name, int32_t value, const SpinEdit& field) {
  const int32_t bounded = std::clamp(value, field.minimum, field.maximum);
  if (bounded != value)
    p_.messages.push_back("The stored value \"" + name + "\" (" + std::to_string(value) +
                          ") is out of range; " + std::to_string(bounded) + " is used");
  return bounded;
}

void SettingsIo::LoadDisplaySettings() {
  Guarded(p_.dialogs, [&] {
    SettingsStore& store = p_.store;
    FormModel& f = p_.form;
    for (int k = 1; k <= 3; ++k) LoadListIndex(setting::ParamIndex(k), f.DispParam[k - 1]);
    if (store.ValueExists(setting::kDisplayLine1P))
      f.PrimaryTextComboBox.SetText(store.ReadString(setting::kDisplayLine1P));
    if (store.ValueExists(setting::kDisplayLine1S))
      f.SecondaryTextComboBox.SetText(store.ReadString(setting::kDisplayLine1S));
    LoadListIndex(setting::kBootIndex, f.BootTempComboBox);
    LoadListIndex(setting::kWarningHandlingIndex, f.WarningHandlingComboBox);
  });
}

void SettingsIo::LoadUnitSettings() {
  Guarded(p_.dialogs, [&] {
    SettingsStore& store = p_.store;
    FormModel& f = p_.form;
    if (store.ValueExists(setting::kFahrenCel)) p_.isCelsius = store.ReadBool(setting::kFahrenCel);
    const bool becomesFahrenheit = !p_.isCelsius && !f.FahrenheitRadioButton.checked;
    f.CelsiusRadioButton.checked = p_.isCelsius;
    f.FahrenheitRadioButton.checked = !p_.isCelsius;
    // A radio button that becomes checked runs its click handler; it finds nothing to convert.
    if (becomesFahrenheit) p_.fahrenheitChosen();
    LoadListIndex(setting::kDisplayUpdateInterval, f.DispLine1Int);
    const int index = f.DispLine1Int.itemIndex;
    if (index >= 0 && index < DisplaySetup::kNever)
      p_.displayIntervalTimer.SetInterval(DisplaySetup::IntervalOf(index));
  });
}

void SettingsIo::LoadListIndex(const std::string& name, ComboBox& list) {
  SettingsStore& store = p_.store;
  int32_t index = 0;
  try {
    if (!store.ValueExists(name)) return;
    index = store.ReadInteger(name);
  } catch (const std::exception& e) {
    // One unreadable value must not keep the values after it from loading.
    p_.dialogs.ShowMessage(kErrorPrefix + std::string(e.what()));
    return;
  }
  if (index >= 0 && index < static_cast<int32_t>(list.items.size())) {
    list.Select(index);
    return;
  }
  // A list with nothing selected would fail every use of the choice: an alarm action of -1 (an
  // old typed text) would silently do nothing at every alarm.
  p_.messages.push_back("The stored value \"" + name + "\" (" + std::to_string(index) +
                        ") is no entry of its list; \"" + list.text + "\" is used");
}

void SettingsIo::SaveBootTemperature() {
  Guarded(p_.dialogs, [&] {
    const ComboBox& list = p_.form.BootTempComboBox;
    p_.store.WriteInteger(setting::kBootIndex, list.itemIndex);
    p_.fans.bootTemperature = ParseDecimal(list.text) * 10;
    p_.unit.WriteFanSettings();
  });
}

void SettingsIo::SaveDisplayParameters() {
  Guarded(p_.dialogs, [&] {
    for (int k = 1; k <= 3; ++k)
      p_.store.WriteInteger(setting::ParamIndex(k), p_.form.DispParam[k - 1].itemIndex);
  });
}

// A row whose fields hold no number was not taken at this tick: nothing of it is saved, and
// what is stored for it is what still protects.
void SettingsIo::SaveHighLow() {
  Guarded(p_.dialogs, [&] {
    for (int n = 2; n <= kSensorCount; ++n)
      if (RowHoldsNumbers(p_.form, n))
        p_.store.WriteBool(setting::SensorHigher(n), p_.sensors[n - 1].higher);
  });
}

void SettingsIo::SaveSensorNames() {
  Guarded(p_.dialogs, [&] {
    // A box that shows "N/A" holds no location: the sensor keeps its own for its return.
    for (int n = 2; n <= kSensorCount; ++n)
      if (!p_.showsNotFitted(n)) p_.sensors[n - 1].name = p_.form.SetupSensorComboBox[n - 1].text;
    // "Optional" is never written, so the last real location returns at the next start.
    for (int n = 2; n <= kSensorCount; ++n)
      if (PresenceOf(p_.sensors[n - 1]) == Presence::kLocated)
        p_.store.WriteString(setting::SensorName(n), p_.form.SetupSensorComboBox[n - 1].text);
  });
}

void SettingsIo::SaveWarningLimits() {
  Guarded(p_.dialogs, [&] {
    for (int n = 1; n <= kSensorCount; ++n)
      if (RowHoldsNumbers(p_.form, n))
        p_.store.WriteInteger(setting::SensorWarn(n), p_.sensors[n - 1].warningLimit);
  });
}

void SettingsIo::SaveShutdownLimits() {
  Guarded(p_.dialogs, [&] {
    for (int n = 1; n <= kSensorCount; ++n)
      if (RowHoldsNumbers(p_.form, n))
        p_.store.WriteInteger(setting::SensorShutDown(n), p_.sensors[n - 1].shutDownLimit);
  });
}

void SettingsIo::ApplyDefaults() {
  FormModel& f = p_.form;
  for (int n = 2; n <= kSensorCount; ++n) {
    f.ParHighLow[n - 1].Select(kLowerItem);
    p_.sensors[n - 1].higher = false;
  }
  SetWarningField(p_.form, p_.sensors, 1, -10);
  for (int n = 2; n <= kSensorCount; ++n) SetWarningField(p_.form, p_.sensors, n, 5);
  for (int n = 1; n <= kSensorCount; ++n) SetShutDownField(p_.form, p_.sensors, n, 0);
  f.IconShowComboBox.Select(0);
  f.WarningHandlingComboBox.Select(0);
  f.BootTempComboBox.Select(kDefaultBootIndex);
  p_.pending.SetAll(true);
  p_.clock.ProcessPendingEvents();
}

}  // namespace glacien::unitpanel

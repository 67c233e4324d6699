#include "unitpanel/core/settings_io.h"

#include "common/guard.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/parse.h"
#include "unitpanel/core/settings_names.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

namespace {

constexpr int kHigherItem = SensorSetup::kHigherItem;
constexpr int kLowerItem = SensorSetup::kLowerItem;

}  // namespace

void SettingsIo::LoadSensorSettings() {
  SettingsStore& store = c_.ports.store;
  FormModel& f = c_.form;
  std::string firstError;
  for (int n = 1; n <= kSensorCount; ++n) {
    SensorData& s = c_.sensors[n - 1];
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
        loaded.warningLimit = store.ReadInteger(setting::SensorWarn(n));
      if (store.ValueExists(setting::SensorShutDown(n)))
        loaded.shutDownLimit = store.ReadInteger(setting::SensorShutDown(n));
    } catch (const std::exception& e) {
      if (firstError.empty()) firstError = e.what();
      loaded.higher = defaults.higher;
      loaded.warningLimit = defaults.warningLimit;
      loaded.shutDownLimit = defaults.shutDownLimit;
    }
    s = loaded;
  }
  for (int n = 2; n <= kSensorCount; ++n) {
    const SensorData& s = c_.sensors[n - 1];
    if (PresenceOf(s) != Presence::kLocated) continue;
    f.SetupSensorComboBox[n - 1].SetText(s.name);
    centre_.sensorSetup.EnableRow(n, true);
  }
  for (int n = 2; n <= kSensorCount; ++n)
    f.ParHighLow[n - 1].Select(c_.sensors[n - 1].higher ? kHigherItem : kLowerItem);
  const Sensors loaded = c_.sensors;
  for (int n = 1; n <= kSensorCount; ++n) {
    centre_.sensorSetup.SetWarningField(n, loaded[n - 1].warningLimit);
    centre_.sensorSetup.SetShutDownField(n, loaded[n - 1].shutDownLimit);
  }
  if (!firstError.empty()) c_.dialogs().ShowMessage(kErrorPrefix + firstError);
}

void SettingsIo::LoadDisplaySettings() {
  Guarded(c_.dialogs(), [&] {
    SettingsStore& store = c_.ports.store;
    FormModel& f = c_.form;
    for (int k = 1; k <= 3; ++k) LoadListIndex(setting::ParamIndex(k), f.DispParam[k - 1]);
    if (store.ValueExists(setting::kDisplayLine1P))
      f.PrimaryTextComboBox.SetText(store.ReadString(setting::kDisplayLine1P));
    if (store.ValueExists(setting::kDisplayLine1S))
      f.SecondaryTextComboBox.SetText(store.ReadString(setting::kDisplayLine1S));
    LoadListIndex(setting::kBootIndex, f.BootTempComboBox);
    // -1 is stored for a typed text that matches no entry.
    LoadListIndex(setting::kWarningHandlingIndex, f.WarningHandlingComboBox, true);
  });
}

void SettingsIo::LoadUnitSettings() {
  Guarded(c_.dialogs(), [&] {
    SettingsStore& store = c_.ports.store;
    FormModel& f = c_.form;
    if (store.ValueExists(setting::kFahrenCel)) c_.IsCelsius = store.ReadBool(setting::kFahrenCel);
    const bool becomesFahrenheit = !c_.IsCelsius && !f.FahrenheitRadioButton.checked;
    f.CelsiusRadioButton.checked = c_.IsCelsius;
    f.FahrenheitRadioButton.checked = !c_.IsCelsius;
    // A radio button that becomes checked runs its click handler; it finds nothing to convert.
    if (becomesFahrenheit) centre_.unitSwitch.FahrenheitRadioButtonClick();
    LoadListIndex(setting::kDisplayUpdateInterval, f.DispLine1Int);
    const int index = f.DispLine1Int.itemIndex;
    if (index >= 0 && index < DisplaySetup::kNever)
      c_.timers.DisplayIntervalTimer->SetInterval(DisplaySetup::IntervalOf(index));
  });
}

void SettingsIo::LoadListIndex(const std::string& name, ComboBox& list, bool noneAllowed) {
  SettingsStore& store = c_.ports.store;
  int32_t index = 0;
  try {
    if (!store.ValueExists(name)) return;
    index = store.ReadInteger(name);
  } catch (const std::exception& e) {
    // One unreadable value must not keep the values after it from loading.
    c_.dialogs().ShowMessage(kErrorPrefix + std::string(e.what()));
    return;
  }
  const bool inRange = index >= 0 && index < static_cast<int32_t>(list.items.size());
  if (inRange || (noneAllowed && index == -1)) {
    list.Select(index);
    return;
  }
  // A list with nothing selected would fail every record and every use of the choice.
  c_.dialogs().ShowMessage(std::string(kErrorPrefix) + "the stored value \"" + name + "\" (" +
                           std::to_string(index) +
                           ") is no entry of its list; the default entry is used");
}

void SettingsIo::SaveBootTemperature() {
  Guarded(c_.dialogs(), [&] {
    const ComboBox& list = c_.form.BootTempComboBox;
    c_.ports.store.WriteInteger(setting::kBootIndex, list.itemIndex);
    c_.stored.fanSettings.bootTemperature = ParseDecimal(list.text) * 10;
    c_.catalogue.WritePacket3();
  });
}

void SettingsIo::SaveDisplayParameters() {
  Guarded(c_.dialogs(), [&] {
    for (int k = 1; k <= 3; ++k)
      c_.ports.store.WriteInteger(setting::ParamIndex(k), c_.form.DispParam[k - 1].itemIndex);
  });
}

void SettingsIo::SaveHighLow() {
  Guarded(c_.dialogs(), [&] {
    for (int n = 2; n <= kSensorCount; ++n)
      c_.ports.store.WriteBool(setting::SensorHigher(n), c_.sensors[n - 1].higher);
  });
}

void SettingsIo::SaveSensorNames() {
  Guarded(c_.dialogs(), [&] {
    // A box that shows "N/A" holds no location: the sensor keeps its own for its return.
    for (int n = 2; n <= kSensorCount; ++n)
      if (!centre_.sensorSetup.ShowsNotFitted(n))
        c_.sensors[n - 1].name = c_.form.SetupSensorComboBox[n - 1].text;
    // "Optional" is never written, so the last real location returns at the next start.
    for (int n = 2; n <= kSensorCount; ++n)
      if (PresenceOf(c_.sensors[n - 1]) == Presence::kLocated)
        c_.ports.store.WriteString(setting::SensorName(n), c_.form.SetupSensorComboBox[n - 1].text);
  });
}

void SettingsIo::SaveWarningLimits() {
  Guarded(c_.dialogs(), [&] {
    for (int n = 1; n <= kSensorCount; ++n)
      c_.ports.store.WriteInteger(setting::SensorWarn(n), c_.sensors[n - 1].warningLimit);
  });
}

void SettingsIo::SaveShutdownLimits() {
  Guarded(c_.dialogs(), [&] {
    for (int n = 1; n <= kSensorCount; ++n)
      c_.ports.store.WriteInteger(setting::SensorShutDown(n), c_.sensors[n - 1].shutDownLimit);
  });
}

void SettingsIo::ApplyDefaults() {
  FormModel& f = c_.form;
  for (int n = 2; n <= kSensorCount; ++n) {
    f.ParHighLow[n - 1].Select(kLowerItem);
    c_.sensors[n - 1].higher = false;
  }
  centre_.sensorSetup.SetWarningField(1, -10);
  for (int n = 2; n <= kSensorCount; ++n) centre_.sensorSetup.SetWarningField(n, 5);
  for (int n = 1; n <= kSensorCount; ++n) centre_.sensorSetup.SetShutDownField(n, 0);
  f.IconShowComboBox.Select(0);
  f.WarningHandlingComboBox.Select(0);
  f.BootTempComboBox.Select(kDefaultBootIndex);
  c_.pending.SetAll(true);
  c_.ports.clock.ProcessPendingEvents();
}

}  // namespace glacien::unitpanel

#include "unitpanel/core/settings_io.h"

#include "common/guard.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/parse.h"
#include "unitpanel/core/settings_names.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

namespace {

enum HighLow { kHigherItem = 0, kLowerItem = 1 };

bool HasSetLocation(const SensorData& s) {
  return s.name != text::kOptional && !s.name.empty() && s.name != text::kNotAvailable;
}

}  // namespace

void SettingsIo::LoadSensorSettings() {
  Guarded(c_.dialogs(), [&] {
    SettingsStore& store = c_.ports.store;
    FormModel& f = c_.form;
    for (int n = 1; n <= kSensorCount; ++n) {
      SensorData& s = c_.sensors[n - 1];
      s.number = n;
      s.temperature = 0;
      if (n == 1) {
        s.name = text::kEvaporator;
        s.higher = true;
      } else {
        s.name = store.ValueExists(setting::SensorName(n))
                     ? store.ReadString(setting::SensorName(n))
                     : std::string();
      }
      s.warningLimit = f.SensorAlm[n - 1].Value();
      s.shutDownLimit = f.SensorShDn[n - 1].Value();
      if (n > 1 && store.ValueExists(setting::SensorHigher(n)))
        s.higher = store.ReadBool(setting::SensorHigher(n));
      if (store.ValueExists(setting::SensorWarn(n)))
        s.warningLimit = store.ReadInteger(setting::SensorWarn(n));
      if (store.ValueExists(setting::SensorShutDown(n)))
        s.shutDownLimit = store.ReadInteger(setting::SensorShutDown(n));
    }
    for (int n = 2; n <= kSensorCount; ++n) {
      const SensorData& s = c_.sensors[n - 1];
      if (!HasSetLocation(s)) continue;
      f.SetupSensorComboBox[n - 1].SetText(s.name);
      centre_.sensorSetup.EnableRow(n, true);
    }
    for (int n = 2; n <= kSensorCount; ++n)
      f.ParHighLow[n - 1].Select(c_.sensors[n - 1].higher ? kHigherItem : kLowerItem);
    // Each set runs the field's change handler, which copies the value back.
    const Sensors loaded = c_.sensors;
    for (int n = 1; n <= kSensorCount; ++n)
      centre_.sensorSetup.SetWarningField(n, loaded[n - 1].warningLimit);
    for (int n = 1; n <= kSensorCount; ++n)
      centre_.sensorSetup.SetShutDownField(n, loaded[n - 1].shutDownLimit);
  });
}

void SettingsIo::LoadDisplaySettings() {
  Guarded(c_.dialogs(), [&] {
    SettingsStore& store = c_.ports.store;
    FormModel& f = c_.form;
    for (int k = 1; k <= 3; ++k)
      if (store.ValueExists(setting::ParamIndex(k)))
        f.DispParam[k - 1].Select(store.ReadInteger(setting::ParamIndex(k)));
    if (store.ValueExists(setting::kDisplayLine1P))
      f.PrimaryTextComboBox.SetText(store.ReadString(setting::kDisplayLine1P));
    if (store.ValueExists(setting::kDisplayLine1S))
      f.SecondaryTextComboBox.SetText(store.ReadString(setting::kDisplayLine1S));
    if (store.ValueExists(setting::kBootIndex))
      f.BootTempComboBox.Select(store.ReadInteger(setting::kBootIndex));
    if (store.ValueExists(setting::kWarningHandlingIndex))
      f.WarningHandlingComboBox.Select(store.ReadInteger(setting::kWarningHandlingIndex));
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
    if (store.ValueExists(setting::kDisplayUpdateInterval))
      f.DispLine1Int.Select(store.ReadInteger(setting::kDisplayUpdateInterval));
    const int index = f.DispLine1Int.itemIndex;
    if (index >= 0 && index < DisplaySetup::kNever)
      c_.timers.DisplayIntervalTimer->SetInterval(DisplaySetup::IntervalOf(index));
  });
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
    for (int n = 2; n <= kSensorCount; ++n) {
      const bool higher = c_.form.ParHighLow[n - 1].itemIndex == kHigherItem;
      c_.ports.store.WriteBool(setting::SensorHigher(n), higher);
      c_.sensors[n - 1].higher = higher;
    }
  });
}

void SettingsIo::SaveSensorNames() {
  Guarded(c_.dialogs(), [&] {
    for (int n = 2; n <= kSensorCount; ++n)
      c_.sensors[n - 1].name = c_.form.SetupSensorComboBox[n - 1].text;
    // "Optional" is never written, so the last real location returns at the next start.
    for (int n = 2; n <= kSensorCount; ++n)
      if (HasSetLocation(c_.sensors[n - 1]))
        c_.ports.store.WriteString(setting::SensorName(n), c_.form.SetupSensorComboBox[n - 1].text);
  });
}

void SettingsIo::SaveWarningLimits() {
  Guarded(c_.dialogs(), [&] {
    for (int n = 1; n <= kSensorCount; ++n)
      c_.sensors[n - 1].warningLimit = c_.form.SensorAlm[n - 1].Value();
    for (int n = 1; n <= kSensorCount; ++n)
      c_.ports.store.WriteInteger(setting::SensorWarn(n), c_.form.SensorAlm[n - 1].Value());
  });
}

void SettingsIo::SaveShutdownLimits() {
  Guarded(c_.dialogs(), [&] {
    for (int n = 1; n <= kSensorCount; ++n)
      c_.sensors[n - 1].shutDownLimit = c_.form.SensorShDn[n - 1].Value();
    for (int n = 1; n <= kSensorCount; ++n)
      c_.ports.store.WriteInteger(setting::SensorShutDown(n), c_.form.SensorShDn[n - 1].Value());
  });
}

void SettingsIo::ApplyDefaults() {
  FormModel& f = c_.form;
  for (int n = 2; n <= kSensorCount; ++n) f.ParHighLow[n - 1].Select(kLowerItem);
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

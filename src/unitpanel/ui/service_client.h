#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <string>

#include "unitpanel/core/form_model.h"

class QDBusMessage;

namespace glacien::unitpanel::ui {

class MainWindow;

// The System page's model from the system service's properties (io.github.glacien.UnitPanel1,
// values as plain Qt types: Sensors a list of maps). What the bus leaves out stays as at start.
FormModel ServiceForm(const QVariantMap& properties);

// The window of a user while the system service (glacien-protect) holds the unit: the window
// opens no unit and runs no protection of its own, it shows the service's state read over the
// system bus and its "Cancel shutdown" asks the service, where polkit decides. When the service
// goes away the window says so and stays a viewer: only a new start runs the window's own core.
class ServiceClient final : public QObject {
  Q_OBJECT

 public:
  // Whether the service holds its name on `bus`.
  static bool ServiceRuns(const QDBusConnection& bus);

  // `trace`, when set, is told each state the page shows, one line each.
  ServiceClient(MainWindow& window, QDBusConnection bus,
                std::function<void(const std::string&)> trace = {});

  const FormModel& form() const { return form_; }

 private slots:
  void OnPropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);
  void OnOwnerChanged(const QString& name, const QString& previous, const QString& now);

 private:
  void ReadAll();
  void Show();
  void Cancel();

  MainWindow& window_;
  QDBusConnection bus_;
  std::function<void(const std::string&)> trace_;
  QVariantMap properties_;
  FormModel form_;
  bool gone_ = false;
  std::string lastTrace_;
  // What the service answered the last cancel.
  std::string answer_;
};

}  // namespace glacien::unitpanel::ui

#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace glacien::testing {

// A dbus-daemon of the tests' own, listening in a temporary folder, for a suite's stand-in
// services (logind on the system bus, the notification server on the session bus).
class PrivateBus {
 public:
  // False when the daemon did not start; error() says why.
  bool Start(const QString& daemon, const QString& config, const QString& socketName) {
    process_ = std::make_unique<QProcess>();
    const QString listen = "unix:path=" + folder_.filePath(socketName);
    process_->start(
        daemon, {"--config-file=" + config, "--address=" + listen, "--nofork", "--print-address"});
    if (!process_->waitForStarted(5000) || !process_->waitForReadyRead(5000)) {
      error_ = process_->readAllStandardError().toStdString();
      return false;
    }
    address_ = QString::fromUtf8(process_->readLine().trimmed());
    return true;
  }
  ~PrivateBus() { Stop(process_); }

  const QString& address() const { return address_; }
  const std::string& error() const { return error_; }

  // Starts a stand-in service that prints "ready" once it owns its name; empty `busVariable`
  // leaves the environment as it is. Fails the calling test when the service does not come up.
  static std::unique_ptr<QProcess> StartService(const QString& program, const QStringList& args,
                                                const QString& busVariable = {},
                                                const QString& address = {}) {
    auto service = std::make_unique<QProcess>();
    if (!busVariable.isEmpty()) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(busVariable, address);
      service->setProcessEnvironment(env);
    }
    service->start(program, args);
    if (!service->waitForStarted(5000) || !service->waitForReadyRead(5000) ||
        service->readLine().trimmed() != "ready") {
      ADD_FAILURE() << program.toStdString()
                    << " did not come up: " << service->readAllStandardError().toStdString();
    }
    return service;
  }

  static void Stop(std::unique_ptr<QProcess>& process) {
    if (!process) return;
    process->terminate();
    process->waitForFinished(5000);
    process.reset();
  }

 private:
  QTemporaryDir folder_;
  std::unique_ptr<QProcess> process_;
  QString address_;
  std::string error_;
};

}  // namespace glacien::testing

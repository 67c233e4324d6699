#include "platform/linux/system/program_runner.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace glacien::platform {

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, int timeoutMs,
                         const std::vector<std::string>* environment) {
  ProgramResult result;
  QStringList args;
  for (const auto& a : arguments) args << QString::fromStdString(a);
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setStandardOutputFile(QProcess::nullDevice());
  if (environment != nullptr) {
    QProcessEnvironment own;
    for (const auto& entry : *environment) {
      const auto equals = entry.find('=');
      own.insert(
          QString::fromStdString(entry.substr(0, equals)),
          QString::fromStdString(equals == std::string::npos ? "" : entry.substr(equals + 1)));
    }
    process.setProcessEnvironment(own);
  }
  process.start(QString::fromStdString(program), args);
  if (!process.waitForStarted(timeoutMs)) return result;
  result.started = true;
  if (!input.empty()) process.write(input.data(), static_cast<qint64>(input.size()));
  process.closeWriteChannel();
  if (!process.waitForFinished(timeoutMs)) {
    result.timedOut = true;
    process.kill();
    process.waitForFinished(1000);
  } else {
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
  }
  result.errorOutput = process.readAllStandardError().toStdString();
  return result;
}

std::string FirstLine(const std::string& text) {
  const auto start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  const auto end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace glacien::platform

#include "platform/linux/system/qt_alarm_sound.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMediaDevices>
#include <QThread>
#include <QUrl>

namespace glacien::platform {

QtSoundOutput::QtSoundOutput(const QString& wavePath) : path_(wavePath) {
  // Loading starts now, so the first alarm does not wait for the file.
  if (QFileInfo(path_).isReadable()) effect_.setSource(QUrl::fromLocalFile(path_));
  QObject::connect(&effect_, &QSoundEffect::playingChanged, &effect_, [this] {
    if (effect_.isPlaying()) startRequested_ = false;
  });
  QObject::connect(&effect_, &QSoundEffect::statusChanged, &effect_, [this] {
    if (effect_.status() == QSoundEffect::Error) startRequested_ = false;
  });
}

QtSoundOutput::~QtSoundOutput() {
  // Qt's shared sample cache deadlocks at process exit when its loader thread is still busy with
  // our file, so let a load in progress finish first (it takes milliseconds).
  QDeadlineTimer deadline(2000);
  while (effect_.status() == QSoundEffect::Loading && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(5);
  }
}

bool QtSoundOutput::Available() {
  return !effect_.source().isEmpty() && effect_.status() != QSoundEffect::Error &&
         !QMediaDevices::audioOutputs().isEmpty();
}

bool QtSoundOutput::IsPlaying() {
  // A start requested while the file still loads counts as playing: QSoundEffect plays it as
  // soon as the file is ready.
  return effect_.isPlaying() || startRequested_;
}

void QtSoundOutput::Start() {
  startRequested_ = effect_.status() != QSoundEffect::Ready;
  effect_.play();
}

}  // namespace glacien::platform

/*
 * Opens the music library, checks that its function table matches this build, and then makes
 * objects through that table. load() hands out a pipe only once api_ is set, so the make functions
 * call through it unchecked.
 */
#include "platform/MusicPipe.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace platform {

struct MusicPipe::Lib {
  QLibrary lib;
};

MusicPipe::~MusicPipe() = default;  // the library stays loaded: objects made from it may outlive us

std::shared_ptr<MusicPipe> MusicPipe::load(QString* why) {
  QString path = qEnvironmentVariable("KELVO_MUSICPIPE");
  if (path.isEmpty()) path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libkelvo_musicpipe.so"));
  std::shared_ptr<MusicPipe> p(new MusicPipe);
  p->lib_ = std::make_unique<Lib>();
  p->lib_->lib.setFileName(path);
  if (!p->lib_->lib.load()) {
    if (why) *why = p->lib_->lib.errorString();
    return nullptr;
  }
  using Get = const Api* (*)();
  auto get = reinterpret_cast<Get>(p->lib_->lib.resolve("kelvo_musicpipe_api"));
  // A library without the symbol ends up as a null table and fails the same way as one with
  // another version. The version is compared before any function pointer is used.
  const Api* api = get ? get() : nullptr;
  if (!api || api->version != kMusicPipeApi) {
    if (why) *why = QStringLiteral("%1: not a music pipeline of this build").arg(path);
    return nullptr;
  }
  p->api_ = api;
  return p;
}

// The library returns a raw pointer, which the caller owns from here on.
std::unique_ptr<MusicOut> MusicPipe::makeOut(SampleTap* tap) { return std::unique_ptr<MusicOut>(api_->makeOut(tap)); }

std::unique_ptr<NowPlaying> MusicPipe::makeNowPlaying(const QString& identity, const QString& busSuffix) {
  return std::unique_ptr<NowPlaying>(api_->makeNowPlaying(identity, busSuffix));
}

std::unique_ptr<SystemVolume> MusicPipe::makeVolume() { return std::unique_ptr<SystemVolume>(api_->makeVolume()); }

}  // namespace platform

// Reading 100 users' audio files as the upload sheet does (size, bytes,
// FFmpeg's probe for the duration, TagLib's tags and cover), and the tags
// alone; "ms_per_file" is the figure to watch.
//
//   build/bin/bench_audiofile
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "AudioRead.h"

namespace {

// 100 files cycling through the committed fixtures of the accepted kinds.
struct Files {
  QTemporaryDir dir;
  QStringList paths;
  Files() {
    const QStringList src{"tagged.mp3", "tagged.m4a", "Artist_Name - Song_Title.mp3", "plain.m4a"};
    for (int i = 0; i < 100; ++i) {
      const QString from = QStringLiteral(KELVO_MUSIC_FIXTURES "/") + src[i % src.size()];
      const QString to = dir.filePath(QStringLiteral("%1-%2").arg(i).arg(src[i % src.size()]));
      QFile::copy(from, to);
      paths << to;
    }
  }
};

void report(benchmark::State& state, qint64 nsec) {
  const double files = double(state.iterations()) * 100;
  state.counters["ms_per_file"] = files > 0 ? double(nsec) / 1e6 / files : 0;
}

void BM_ReadAudioFiles100(benchmark::State& state) {
  Files f;
  const music::audiofile::Limits limits;
  QElapsedTimer t;
  t.start();
  for (auto _ : state)
    for (const QString& p : f.paths) benchmark::DoNotOptimize(music::audiofile::read(p, limits));
  report(state, t.nsecsElapsed());
}
BENCHMARK(BM_ReadAudioFiles100)->Unit(benchmark::kMillisecond);

void BM_ReadTags100(benchmark::State& state) {
  Files f;
  QList<QPair<QByteArray, QString>> files;
  for (const QString& p : f.paths) {
    QFile in(p);
    in.open(QIODevice::ReadOnly);
    files.push_back({in.readAll(), QFileInfo(p).suffix().toLower()});
  }
  QElapsedTimer t;
  t.start();
  for (auto _ : state)
    for (const auto& [bytes, ext] : files) benchmark::DoNotOptimize(music::audiofile::readTags(bytes, ext));
  report(state, t.nsecsElapsed());
}
BENCHMARK(BM_ReadTags100)->Unit(benchmark::kMillisecond);

}  // namespace

/*
 * Hands a picked file to a separately loaded reader library and turns the outcome into refusal
 * texts and field values. The status from readAudioFile picks the text in audioRefusal, while a
 * file name and tags feed fillFromFile, which writes only into strings that are still empty.
 */
#include "music/AudioFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include "core/Graphemes.h"
#include "core/Trim.h"

namespace music {

namespace {
constexpr int kFieldMax = 80;
}

AudioFile readAudioFile(const QString& path, const AudioLimits& limits) {
  // Loading an already loaded library only counts it again, so there is
  // nothing to keep between calls; the module is never unloaded.
  QString lib = qEnvironmentVariable("KELVO_AUDIOFILE");
  if (lib.isEmpty()) lib = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libkelvo_audiofile.so"));
  QLibrary l(lib);
  using Read = void (*)(const QString*, const AudioLimits*, AudioFile*);
  // A library that does not load and one without this symbol both leave fn null and end in the
  // same Unreadable result.
  auto fn = l.load() ? reinterpret_cast<Read>(l.resolve("kelvo_audiofile_read")) : nullptr;
  AudioFile out;
  if (!fn) {
    qWarning("audio files cannot be read: %s", qPrintable(l.errorString()));
    // The name needs no reader, so it is given even here.
    out.fname = QFileInfo(path).fileName();
    out.status = AudioFile::Unreadable;
    return out;
  }
  fn(&path, &limits, &out);
  return out;
}

QString audioRefusal(AudioFile::Status s) {
  switch (s) {
    case AudioFile::BadType: return QStringLiteral("Подойдут файлы MP3 и M4A");
    case AudioFile::Unreadable: return QStringLiteral("Не удалось прочитать файл");
    case AudioFile::TooBig: return QStringLiteral("Файл больше 25 МБ");
    case AudioFile::TooLong: return QStringLiteral("Трек длиннее 10 минут: сервер его не примет");
    case AudioFile::Ok: break;
  }
  return {};
}

void fillFromFile(QString& title, QString& artist, const QString& fname, const QString& tagTitle,
                  const QString& tagArtist) {
  if (title.isEmpty()) {
    if (!tagTitle.isEmpty()) {
      title = core::firstGraphemes(tagTitle, kFieldMax);
    } else {
      QString base = fname;
      const int dot = base.lastIndexOf(u'.');
      // Above 0, not from 0: a name such as ".mp3" stays whole instead of becoming empty.
      if (dot > 0) base.truncate(dot);
      base.replace(u'_', u' ');
      // The first kind of separator that occurs at all wins, wherever the
      // other kinds stand.
      int at = -1;
      for (const QString& sep : {QStringLiteral(" - "), QStringLiteral(" \u2013 "), QStringLiteral(" \u2014 ")}) {
        at = base.indexOf(sep);
        if (at >= 0) break;
      }
      if (at >= 0) {
        // "Artist_-_Song.mp3" is "Artist - Song" by now: at is 6, so the artist is the first 6
        // characters and the title starts at 9, past the three-character separator.
        if (artist.isEmpty()) artist = core::firstGraphemes(core::trimSpaceTab(base.left(at)), kFieldMax);
        title = core::firstGraphemes(core::trimSpaceTab(base.mid(at + 3)), kFieldMax);
      } else {
        title = core::firstGraphemes(base, kFieldMax);
      }
    }
  }
  // Runs last, so an artist found in the name wins over the tag.
  if (artist.isEmpty() && !tagArtist.isEmpty()) artist = core::firstGraphemes(tagArtist, kFieldMax);
}

}  // namespace music

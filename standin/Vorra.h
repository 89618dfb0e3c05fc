#pragma once
// The short videos of the stand-in: 44 seeded clips of several people (the
// demo account among them), three still processing for the first minute and
// a half, views and likes that keep coming while someone watches, comments
// with their likes, publishing ("dur", "w", "h", "cap"), deletion and the
// author statistics. The clips are real vertical H.264/AAC MPEG-4 files made
// by scripts/gen-vorra-media.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <map>
#include <optional>
#include <set>

namespace standin {

class State;

struct VorraComment {
  qint64 id = 0;
  QString by;  // the writer's key
  QString text;
  qint64 ts = 0;
  std::set<QString> likers;
};

struct VorraVideo {
  qint64 id = 0;
  QString author;
  QString cap;
  int clip = 0;            // 1…40: a seeded clip; 0: uploaded bytes
  QByteArray data, mime;   // an uploaded video
  QByteArray poster;       // JPEG
  qint64 ts = 0;           // when it was published (ready), Unix seconds
  int dur = 0, w = 0, h = 0;
  qint64 views = 0;        // besides the viewers below
  std::set<QString> likers;
  qint64 otherLikes = 0;   // likes of people not in the world
  QList<VorraComment> comments;
  bool processing = false;
  qint64 readyAtMs = 0;    // processing until then
  int wp = 0;              // watch-through, whole per cent
  std::map<qint64, qint64> viewsByDay;  // day (Unix days) → views, for the statistics
};

class VorraWorld {
 public:
  void seed(State& s);
  bool seeded() const { return seeded_; }
  // Time moves: processing clips become ready, and views and likes come in.
  void tick(State& s);

  QJsonObject rec(const State& s, const VorraVideo& v, const QString& viewer) const;
  QJsonObject commentRec(const State& s, const VorraVideo& v, const VorraComment& c, const QString& viewer) const;
  VorraVideo* video(qint64 id);
  std::map<qint64, VorraVideo>& videos() { return videos_; }
  qint64 newId() { return ++lastId_; }
  qint64 newCommentId() { return ++lastComment_; }
  static QByteArray clip(int n);
  static QByteArray clipPoster(int n);

 private:
  bool seeded_ = false;
  std::map<qint64, VorraVideo> videos_;
  qint64 lastId_ = 0, lastComment_ = 0;
  qint64 lastTickMs_ = 0;
  quint32 rng_ = 12345;
  quint32 next() { return rng_ = rng_ * 1664525u + 1013904223u; }
};

}  // namespace standin

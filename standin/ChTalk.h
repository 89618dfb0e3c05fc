#pragma once
// What readers do with channel posts beyond reacting: the comments of each
// post (with their photos), the sticker packs offered in comments, and the
// stories made from reposts.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <map>

namespace standin {

struct ChComment {
  qint64 id = 0, ts = 0;
  QString by;  // the author's key
  QString text, img, st;
  QJsonObject stk;  // {"p", "id"} of a pack sticker
};

struct ChThread {
  QList<ChComment> items;  // oldest first
  qint64 rev = 1;
  qint64 chattedMs = 0;  // when someone last wrote by themselves
};

struct ChStory {
  QString by, cid;
  qint64 pid = 0, ts = 0;
};

struct ChTalk {
  std::map<QString, ChThread> threads;  // "<channel id>/<post id>"
  QHash<QString, QByteArray> photos;    // comment photo name -> bytes
  QHash<QString, QByteArray> photoTypes;
  QJsonArray packs;                     // {"id", "items": [sticker ids]}
  QList<ChStory> stories;
  qint64 nextId = 1;
  static QString key(const QString& cid, qint64 pid) { return cid + u'/' + QString::number(pid); }
};

}  // namespace standin

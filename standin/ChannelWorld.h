#pragma once
// Channels as the channel screens see them: each channel's owner, readers,
// administrators, money and posts, and the revision mark that polls compare.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <map>
#include <optional>

#include "ChGiveaway.h"

namespace standin {

struct ChPost {
  qint64 id = 0;
  QString text, teaser;
  qint64 ts = 0, ed = 0;
  int vw = 0, cn = 0;
  QJsonArray atts;                          // attachment records, in order
  std::map<QString, QSet<QString>> rx;      // reaction key -> who
  qint64 price = 0;                         // 0: free
  QSet<QString> buyers;
  QJsonObject fwd;                          // origin of a repost
  std::optional<ChGw> gw;                   // a giveaway the post carries
};

struct ChData {
  QString id, name, handle, about, ava;
  QString owner, ownerName;
  bool ver = false, pay = false, cmOff = false;
  QSet<QString> readers, admins, pinnedBy;
  qint64 extraSubs = 0;                     // readers the demo does not model one by one
  qint64 bal = 0, earned = 0, wdmin = 100, pmax = 5000, fee = 5;
  QStringList cov;
  QString vst;
  qint64 rev = 1;
  qint64 nextPost = 1;
  QList<ChPost> posts;                      // oldest first
  int stories = 0;                          // live channel stories
  bool deleted = false;
  // Running the channel: the photo as uploaded (empty: a drawn one), the
  // chosen cover set (-1: none), when the address last changed, and the
  // income sheet's figures of today and the last days.
  QByteArray photo;
  int covi = -1;
  qint64 handleAt = 0;
  QJsonObject money;
};

}  // namespace standin

#include "shell/Assets.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "shell/SvgDoc.h"

namespace shell {

namespace {

struct Tables {
  QHash<QString, QString> icons;
  QList<StickerDef> stickers;
  QList<Reaction> reactions;
  bool loaded = false;
  QString dir = QStringLiteral(":/assets");
};

Tables& tables() {
  static Tables t;
  return t;
}

struct Hooks {
  std::function<void()> load, sync;
};

Hooks& hooks() {
  static Hooks h;
  return h;
}

QByteArray readResource(const QString& name) {
  QFile f(tables().dir + u'/' + name + QStringLiteral(".json"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QString textOf(const QJsonValue& v) { return v.isString() ? v.toString() : QString(); }

// Unicode code point order (UTF-16 order differs above the surrogates).
bool codePointLess(const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); }

}  // namespace

namespace Assets {

const QHash<QString, QString>& icons() { return tables().icons; }
const QList<StickerDef>& stickers() { return tables().stickers; }
const QList<Reaction>& reactions() { return tables().reactions; }
bool loaded() { return tables().loaded; }

QColor fallbackReactionColor() { return QColor::fromRgbF(0.243f, 0.557f, 0.969f, 1.0f); }

QHash<QString, QString> readIcons(const QByteArray& json) {
  const QJsonDocument d = QJsonDocument::fromJson(json);
  if (!d.isObject()) return {};
  const QJsonObject o = d.object();
  QHash<QString, QString> out;
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (!it.value().isString()) return {};
    out.insert(it.key(), it.value().toString());
  }
  return out;
}

QList<StickerDef> readStickers(const QByteArray& json) {
  const QJsonDocument d = QJsonDocument::fromJson(json);
  if (!d.isArray()) return {};
  const QJsonArray a = d.array();
  QList<StickerDef> out;
  for (const QJsonValue& v : a) {
    if (!v.isObject()) return {};
    const QJsonObject o = v.toObject();
    out.append({textOf(o.value(u"id")), textOf(o.value(u"l")), textOf(o.value(u"svg"))});
  }
  return out;
}

QList<Reaction> readReactions(const QByteArray& json) {
  const QJsonDocument d = QJsonDocument::fromJson(json);
  if (!d.isObject()) return {};
  const QJsonObject o = d.object();
  for (auto it = o.begin(); it != o.end(); ++it)
    if (!it.value().isObject()) return {};

  static const QStringList leading = {QStringLiteral("heart"), QStringLiteral("fire"), QStringLiteral("ok"),
                                      QStringLiteral("eyes"),  QStringLiteral("bolt"), QStringLiteral("laugh")};
  QStringList keys;
  for (const QString& k : leading)
    if (o.contains(k)) keys.append(k);
  QStringList rest;
  for (auto it = o.begin(); it != o.end(); ++it)
    if (!leading.contains(it.key())) rest.append(it.key());
  std::sort(rest.begin(), rest.end(), codePointLess);
  keys += rest;

  QList<Reaction> out;
  for (const QString& k : keys) {
    const QJsonObject r = o.value(k).toObject();
    const QJsonValue c = r.value(u"c");
    const QString hex = c.isString() ? c.toString() : QStringLiteral("#6CB0FF");
    out.append({k, textOf(r.value(u"svg")), hexColor(hex, fallbackReactionColor())});
  }
  return out;
}

void load() {
  Tables& t = tables();
  if (t.loaded) return;
  t.loaded = true;
  t.icons = readIcons(readResource(QStringLiteral("icons")));
  t.stickers = readStickers(readResource(QStringLiteral("stickers")));
  t.reactions = readReactions(readResource(QStringLiteral("reactions")));
  GiftStore::load();
  GiftStore::sync();
}

void setResourceDirForTesting(const QString& dir) { tables().dir = dir; }

void resetForTesting() {
  const QString dir = tables().dir;
  tables() = Tables{};
  tables().dir = dir;
}

}  // namespace Assets

QString hexString(const QColor& c0) {
  const QColor c = c0.toRgb();
  auto byte = [](float f) { return std::clamp(int(std::lround(double(f) * 255.0)), 0, 255); };
  return QStringLiteral("#%1%2%3")
      .arg(byte(c.redF()), 2, 16, QChar(u'0'))
      .arg(byte(c.greenF()), 2, 16, QChar(u'0'))
      .arg(byte(c.blueF()), 2, 16, QChar(u'0'))
      .toUpper();
}

QString iconSvg(const QString& name, const QColor& color) {
  auto it = Assets::icons().constFind(name);
  if (it == Assets::icons().constEnd()) return {};
  QString s = *it;
  return s.replace(QStringLiteral("currentColor"), hexString(color));
}

namespace GiftStore {

void load() {
  if (hooks().load) hooks().load();
}
void sync() {
  if (hooks().sync) hooks().sync();
}
void install(std::function<void()> l, std::function<void()> s) {
  hooks().load = std::move(l);
  hooks().sync = std::move(s);
}

}  // namespace GiftStore

}  // namespace shell

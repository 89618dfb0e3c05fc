/*
 * Turns one channel post and a typed search text into a list of destinations, each a tappable row.
 * A build registers the channel load, filters the loaded channels and the people held by AppVm by
 * the same normalized text, then lays the rows out as story, channels, people. A tap hands a small
 * JSON body naming the destination to the shared `go`, which passes it to send(). Loading and
 * sending report back through the state, so `busy`, `failed` and `mine` decide what the next build
 * shows.
 */
#include "channels/RepostSheet.h"
#include "core/Trim.h"

#include <QSet>

#include "async/Task.h"
#include "channels/ChDoc.h"
#include "channels/Identity.h"
#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {

// An empty `sub` leaves the second line out altogether. `busy` is fixed when the row is built, so
// send() checks the state again for itself.
View row(View icon, const QString& title, const QString& sub, bool busy, std::function<void()> action) {
  std::vector<View> texts{Text(title).font(Font::system(16, Weight::Semibold)).foreground(P::text()).lineLimit(1)};
  if (!sub.isEmpty()) texts.push_back(Text(sub).font(Font::system(13)).foreground(P::muted()).lineLimit(1));
  return Button(HStack({.spacing = 12, .align = VGuide::Center},
                       {
                           icon,
                           VStack({.spacing = 1, .align = HGuide::Leading}, std::move(texts)),
                           Spacer(),
                       })
                    .padding(Insets{8, 14, 8, 14})
                    .contentShape(Rectangle()),
                std::move(action))
      .disabled(busy);
}

}  // namespace

QString RepostSheet::query(const QString& q) { return core::trimSpaceTab(q).toLower(); }

// Expects `query` as query() returns it: names and handles are lower-cased here, but the query is
// not, so a capital letter in it would match nothing.
QList<RpPeer> RepostSheet::peers(const QList<core::DmThread>& threads, const QList<core::Person>& people,
                                 const QString& query) {
  QList<RpPeer> all;
  for (const auto& t : threads)
    all.push_back({t.peer.pub, t.peer.name, t.peer.avatar, t.peer.online, t.peer.handle, t.peer.bot});
  for (const auto& p : people) all.push_back({p.pub, p.name, p.avatar, p.online, p.handle, p.bot});
  // For "@an" the name must contain "@an" but the handle only "an", so the handle "anna" matches.
  // A lone "@" leaves an empty handle text, which every handle contains, so it filters nobody out.
  const QString forHandle = query.startsWith(u'@') ? query.mid(1) : query;
  QSet<QString> seen;
  QList<RpPeer> out;
  for (const auto& e : all) {
    if (e.bot || e.pub.isEmpty() || seen.contains(e.pub)) continue;
    if (!query.isEmpty() && !e.name.toLower().contains(query) && !e.handle.toLower().contains(forHandle)) continue;
    // Marked as seen only after the match: a thread whose stored name misses the query does not
    // hide a contact with the same key whose name fits. When both match, the thread's entry wins.
    seen.insert(e.pub);
    out.push_back(e);
  }
  return out;
}

QList<Channel> RepostSheet::matching(const QList<Channel>& mine, const QString& query) {
  QList<Channel> out;
  for (const auto& c : mine)
    if (query.isEmpty() || c.name.toLower().contains(query)) out.push_back(c);
  return out;
}

View RepostSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const QString from = Channel::parse(ch).id;
  // Keyed by `tries`, so the retry row asks for a new load by changing it, while typing in the
  // search field leaves the key alone.
  c.task(c->tries, [c, &vm, from] { return loadTargets(c, vm, from); });
  const qint64 pid = Post::idOf(p);
  auto close = onClose;
  // Holds copies of the ids and of the close callback rather than this sheet value, since a tap
  // comes after body() has returned. `vm` is held by reference and must outlive the rows.
  auto go = [c, &vm, from, pid, close](QJsonObject body) { send(c, vm, from, pid, std::move(body), close); };

  const QString q = query(c->q);
  const bool busy = c->busy;
  std::vector<View> rows;
  rows.push_back(row(shell::GlyphAvatar{QStringLiteral("star"), 44, core::colorArgb(0xFFFF9F0A), core::colorArgb(0xFFFF375F)},
                     QStringLiteral("В мою историю"), QStringLiteral("картинка с подписью, откуда пост"), busy,
                     [go] { go({{"to", "story"}}); })
                     .id(QStringLiteral("story")));
  // Added beside the other rows, not in place of them: the story and the people stay available
  // when the channels did not load.
  if (!c->failed.isEmpty())
    rows.push_back(shell::loadFailed(c->failed, shell::retryLoad(c, &State::failed, &State::tries), 8)
                       .padding(Insets{10, 14, 10, 14})
                       .id(QStringLiteral("failed")));
  // The "ch:" and "dm:" prefixes keep row ids apart, should a channel id equal a person's key or
  // the word "story".
  for (const auto& t : matching(c->mine, q)) {
    const QString id = t.id;
    rows.push_back(row(ChAvatar{id, t.ava, 44}, t.name, QStringLiteral("в мой канал @") + t.handle,
                       busy, [go, id] { go({{"to", "ch"}, {"dst", id}}); })
                       .id(QStringLiteral("ch:") + id));
  }
  for (const auto& e : peers(vm.threads(), vm.people(), q)) {
    const QString pub = e.pub;
    rows.push_back(row(shell::Avatar{e.pub, e.avatar, e.name, 44, e.online}, e.name,
                       e.handle.isEmpty() ? QStringLiteral("в личные сообщения") : QStringLiteral("@") + e.handle, busy,
                       [go, pub] { go({{"to", "dm"}, {"peer", pub}}); })
                       .id(QStringLiteral("dm:") + pub));
  }
  // Both callbacks below look rows up by index after this function has returned; sharing one
  // constant vector keeps it alive and the keys in step with the views.
  auto shared = std::make_shared<const std::vector<View>>(std::move(rows));
  return shell::FullSheet{QStringLiteral("Репост"), onClose, View(),
                          VStack({.spacing = 0},
                                 {
                                     View(shell::Field{c.bind(&State::q), QStringLiteral("Поиск"), false})
                                         .padding(Insets{6, 14, 6, 14}),
                                     ScrollView(LazyStack({.spacing = 0, .estimate = 60},
                                                          LazyRows{int(shared->size()),
                                                                   [shared](int i) { return (*shared)[std::size_t(i)].key(); },
                                                                   [shared](int i) { return (*shared)[std::size_t(i)]; }})),
                                 })};
}

}  // namespace channels

#include "market/Stores.h"

#include <algorithm>
#include <cmath>

#include "core/AppVm.h"
#include "core/Fmt.h"

namespace market {

QString CollectVmBase::cur() const {
  const QString c = info() ? info()->str(u"cur") : QString();
  return c.isEmpty() ? QStringLiteral("ЦЮ") : c;
}

QString CollectVmBase::balanceText() const {
  if (!told_) return QStringLiteral("…");
  return core::Fmt::n(balance()) + u' ' + cur();
}

void CollectVmBase::tellBalance(qint64 v) {
  told_ = true;
  balance = v;
}

qint64 CollectVmBase::intOr(QStringView key, qint64 def) const {
  return info() && info()->has(key) ? info()->i64(key) : def;
}

double CollectVmBase::dblOr(QStringView key, double def) const {
  return info() && info()->has(key) ? info()->dbl(key) : def;
}

qint64 CollectVmBase::feePct() const {
  const double f = dblOr(u"fee", defaults::kFee) * 100;
  if (!std::isfinite(f) || f < 0 || f > 100) return 5;
  return qint64(std::llround(f));
}

qint64 CollectVmBase::marketFee(qint64 price) const {
  const qint64 pct = feePct();
  if (price < 0 || price > (std::numeric_limits<qint64>::max() - 50) / std::max<qint64>(pct, 1)) return 1;
  const qint64 t = price * pct + 50;
  return t > 99 ? t / 100 : 1;
}

qint64 CollectVmBase::xferFee(qint64 price) const {
  const qint64 min = intOr(u"xfer_min", defaults::kXferMin);
  const double k = dblOr(u"xfer_k", defaults::kXferK);
  const double v = k * double(price);
  const qint64 r = std::isfinite(v) && std::abs(v) < 9e15 ? qint64(std::llround(v)) : 0;
  return std::max(min, r);
}

bool CollectVmBase::readable(const core::Rec& doc) { return doc.isList(u"items") && doc.isInt(u"balance"); }

bool CollectVmBase::apply(const core::Rec& doc) {
  // Only a store document replaces the store: a reply without its list of
  // items (an answer of another kind, a cut one) would wipe what is shown,
  // and one without a balance would show no money.
  if (!readable(doc)) return false;
  ++gen_;
  info = doc;
  takeItems(doc);
  tellBalance(doc.i64(u"balance"));
  return true;
}

async::Task<void> CollectVmBase::load(core::AppVm& vm) {
  auto self = shared_from_this();
  const quint64 at = gen_;
  auto t = vm.call(docPath_, std::nullopt, [this, self, &vm](const QString& why) {
    if (why.isEmpty()) return;
    if (info())
      vm.say(why);
    else
      failed.set(why);
  });
  std::optional<core::Rec> d = co_await t;
  // An action's answer or a later load got in first: that one is newer.
  if (!d || gen_ != at) co_return;
  if (apply(*d)) {
    failed.set(QString());
  } else if (info()) {
    vm.say(core::unreadableText());
  } else {
    failed.set(core::unreadableText());
  }
}

void CollectVmBase::retry(core::AppVm& vm) {
  failed.set(QString());
  auto job = async::spawn([self = shared_from_this(), &vm]() -> async::Task<void> {
    auto t = self->load(vm);
    co_await t;
  });
}

async::Task<std::optional<core::Rec>> CollectVmBase::post(core::AppVm& vm, QString path, QJsonObject body,
                                                          std::function<bool()> went) {
  if (busy()) co_return std::nullopt;
  auto self = shared_from_this();
  busy = true;
  // After a lost answer the store is loaded again before the user may try
  // once more; the request id stays for that try, so nothing moves twice.
  // The account is reloaded too: its balance may have moved.
  auto reload = [self, &vm, went]() -> async::Task<bool> {
    auto t = vm.call(self->docPath_, std::nullopt, [](const QString&) {});
    std::optional<core::Rec> d = co_await t;
    vm.reloadMe();
    if (!d || !self->apply(*d)) co_return false;
    co_return went && went();
  };
  std::optional<core::Rec> out;
  try {
    // Putting a number or a username on sale and taking it off are two
    // choices for one thing: after the other went through, this one is a
    // new request.
    const bool sale = path.endsWith(u"/sell") || path.endsWith(u"/unlist");
    const QString slot = sale ? QStringLiteral("sale\n") + body.value(u"num").toString() + u'\n' +
                                    body.value(u"name").toString()
                              : QString();
    auto t = vm.callOnce(path, body, nullptr, reload, slot);
    core::Once o = co_await t;
    out = o.rec;
    // Settled by the reload: the store document it took stands for the answer.
    if (!out && o.through) out = info();
  } catch (...) {
    busy = false;
    throw;
  }
  if (out) {
    if (!apply(*out)) {
      // Not a store document: the store stays, and is brought up to date.
      auto t = vm.call(docPath_, std::nullopt, [](const QString&) {});
      std::optional<core::Rec> d = co_await t;
      if (d) apply(*d);
    }
    vm.reloadMe();
  }
  busy = false;
  co_return out;
}

void AnonVm::takeItems(const core::Rec& doc) {
  QList<AnonItem> out;
  for (const core::Rec& r : doc.arr(u"items"))
    if (auto a = AnonItem::read(r)) out << std::move(*a);
  items = out;
}

std::optional<AnonItem> AnonVm::item(const QString& num) const {
  for (const auto& a : items())
    if (a.num == num) return a;
  return std::nullopt;
}

std::optional<AnonItem> AnonVm::active() const {
  for (const auto& a : items())
    if (a.active) return a;
  return std::nullopt;
}

QList<core::Rec> AnonVm::odds() const {
  QList<core::Rec> out = info() ? info()->arr(u"odds") : QList<core::Rec>();
  std::stable_sort(out.begin(), out.end(),
                   [](const core::Rec& a, const core::Rec& b) { return a.dbl(u"pct") < b.dbl(u"pct"); });
  return out;
}

void UnameVm::takeItems(const core::Rec& doc) {
  QList<UnameItem> out;
  for (const core::Rec& r : doc.arr(u"items"))
    if (auto u = UnameItem::read(r)) out << std::move(*u);
  items = out;
}

std::optional<UnameItem> UnameVm::item(const QString& name) const {
  const QString key = name.toLower();
  for (const auto& u : items())
    if (u.name.toLower() == key) return u;
  return std::nullopt;
}

}  // namespace market

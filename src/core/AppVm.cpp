// The store itself: construction, the task bookkeeping, the session guard,
// the call wrapper, the action runner and the toast.
#include "core/AppVm.h"

#include "async/Clock.h"
#include "async/Executor.h"
#include "async/Task.h"

namespace core {

void AppVm::Guard::check() const {
  if (!ok()) throw StaleSession{};
}

void throwIfError(const Rec& r) {
  const QString err = r.str(u"error");
  if (!err.isEmpty()) throw ApiError(200, err, false, true);
}

AppVm::AppVm(Prefs& prefs, Net& net) : general(std::make_shared<ConvState>()), prefs_(prefs), net_(net) {}

AppVm::~AppVm() {
  life_->dead = true;
  // Gone before the keychain answered: the client it held goes on without it.
  if (early_) net_.release();
  auto tasks = std::move(tasks_);
  tasks_.clear();
  for (auto& [id, tok] : tasks) tok->cancel();
  // Let the cancelled tasks unwind while the store still exists: a task whose
  // last await finished just before this point resumes with a value, not a
  // cancellation, and may touch the store before its next check.
  async::drain();
}

quint64 AppVm::epoch() const { return life_->epoch; }

async::Token AppVm::run(std::function<async::Task<void>()> fn) {
  if (life_->dead) {
    // Nothing new starts while the store goes away.
    auto none = std::make_shared<async::CancelState>();
    none->cancel();
    return none;
  }
  auto t = async::spawn(std::move(fn));
  if (t.done()) return t.token();
  const quint64 id = ++taskSeq_;
  tasks_.emplace(id, t.token());
  std::weak_ptr<Life> life = life_;
  t.whenDone([this, life, id] {
    auto l = life.lock();
    if (l && !l->dead) tasks_.erase(id);
  });
  return t.token();
}

async::Task<Rec> AppVm::guarded(async::Task<Rec> request) {
  // The request has just started, in this same turn: the guard sees the
  // session it was made for.
  const Guard g = guard();
  std::exception_ptr err;
  Rec r;
  try {
    r = co_await request;
  } catch (...) {
    err = std::current_exception();
  }
  // A reply (or a 401) of a session that has ended meanwhile is dropped.
  g.check();
  if (err) std::rethrow_exception(err);
  co_return r;
}

async::Task<Rec> AppVm::ask(QString path, std::optional<QJsonObject> body) {
  return guarded(net_.call(std::move(path), std::move(body), std::nullopt, 25));
}

async::Task<Rec> AppVm::askUpload(QString path, QByteArray data, QString mime, Progress progress) {
  return guarded(net_.upload(std::move(path), std::move(data), std::move(mime), std::move(progress)));
}

async::Task<std::optional<Rec>> AppVm::call(QString path, std::optional<QJsonObject> body,
                                            std::function<void(const QString&)> fail) {
  return answered(ask(std::move(path), std::move(body)), std::move(fail));
}

async::Task<std::optional<Rec>> AppVm::callMade(QString path, Net::Made make, std::function<void(const QString&)> fail) {
  return answered(guarded(net_.callMade(std::move(path), std::move(make))), std::move(fail));
}

async::Task<std::optional<Rec>> AppVm::answered(async::Task<Rec> request, std::function<void(const QString&)> fail) {
  auto life = life_;
  auto tell = [this, &fail](const QString& text) {
    if (fail)
      fail(text);
    else
      say(text);
  };
  try {
    Rec r = co_await request;
    const QString err = r.str(u"error");
    if (!err.isEmpty()) {
      tell(err);
      co_return std::nullopt;
    }
    co_return r;
  } catch (const AuthError&) {
    dropSession();
  } catch (const async::Cancelled&) {
  } catch (const ApiError& e) {
    tell(e.message);
  } catch (...) {
    tell(QStringLiteral("Не получилось"));
  }
  co_return std::nullopt;
}

async::Task<Once> AppVm::callOnce(QString path, QJsonObject body, std::function<void(const QString&)> fail,
                                  std::function<async::Task<bool>()> reload, QString slot, QString choice) {
  const Guard g = guard();
  auto tell = [this, &fail](const QString& text) {
    if (fail)
      fail(text);
    else
      say(text);
  };
  Intents::Ticket ticket = intents.begin(path, body, slot, choice);
  if (!ticket) co_return Once{.busy = true};
  body.insert(QStringLiteral("rid"), ticket.rid());
  auto sent = sendOnce(
      g, std::move(ticket), [this, path, body] { return ask(path, body); }, tell, QStringLiteral("Не получилось"),
      std::move(reload), false);
  Once out = co_await sent;
  co_return out;
}

std::function<async::Task<bool>()> AppVm::askAgain(QString path, QJsonObject body,
                                                   std::function<void(const Rec&)> answer, QString choice) {
  return [this, life = life_, path, body, answer, choice]() -> async::Task<bool> {
    const QString rid = intents.kept(path, body, choice);
    if (rid.isEmpty() || life->dead) co_return false;
    QJsonObject again = body;
    again.insert(QStringLiteral("rid"), rid);
    auto t = call(path, again, [](const QString&) {});
    const std::optional<Rec> r = co_await t;
    if (!r) co_return false;
    if (answer) answer(*r);
    co_return true;
  };
}

async::Task<Once> AppVm::sendOnce(Guard g, Intents::Ticket ticket, std::function<async::Task<Rec>()> send,
                                  std::function<void(const QString&)> tell, QString fallback,
                                  std::function<async::Task<bool>()> reload, bool emptyErrorFails, bool keepSettled) {
  auto life = life_;
  try {
    auto t = send();
    Rec r = co_await t;
    const QString err = r.str(u"error");
    if (!err.isEmpty() || (emptyErrorFails && r.has(u"error"))) {
      tell(err.isEmpty() ? fallback : err);
      co_return Once{};
    }
    ticket.succeeded();
    co_return Once{.rec = std::move(r)};
  } catch (const AuthError&) {
    dropSession();
    co_return Once{};
  } catch (const async::Cancelled&) {
    co_return Once{};
  } catch (const ApiError& e) {
    if (!e.lost) {
      tell(e.message);
      co_return Once{.missing = e.code == 404 && e.own};
    }
  } catch (...) {
    if (!life->dead) tell(fallback);
    co_return Once{};
  }
  // Here only after a lost answer (every other way out returned above).
  auto settle = afterLost(g, std::move(ticket), std::move(reload), std::move(tell), keepSettled);
  Once out = co_await settle;
  co_return out;
}

async::Task<Once> AppVm::afterLost(Guard g, Intents::Ticket ticket, std::function<async::Task<bool>()> reload,
                                   std::function<void(const QString&)> tell, bool keep) {
  // The ticket stays out meanwhile: a tap during the reload sends nothing.
  Once out{.lost = true};
  if (reload) {
    try {
      auto t = reload();
      out.through = co_await t;
    } catch (const AuthError&) {
      if (g.ok()) dropSession();
      co_return out;
    } catch (const async::Cancelled&) {
      co_return out;
    } catch (...) {
      // What could not be reloaded shows nothing either way.
    }
  }
  if (!g.ok()) co_return out;
  if (out.through) {
    // No answer was read: the id stays for the same picture picked again,
    // which the service then answers from its memory instead of storing it
    // a second time.
    if (!keep) ticket.succeeded();
  } else {
    tell(lostAnswerText());
  }
  co_return out;
}

QString AppVm::failureText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const AuthError&) {
  } catch (const async::Cancelled&) {
  } catch (const ApiError& err) {
    return err.message;
  } catch (...) {
    return QStringLiteral("Не получилось");
  }
  return {};
}

void AppVm::report(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const AuthError&) {
    dropSession();
  } catch (const async::Cancelled&) {
  } catch (const ApiError& err) {
    say(err.message);
  } catch (...) {
    say(QStringLiteral("Не получилось"));
  }
}

void AppVm::act(std::function<async::Task<void>()> op) {
  auto life = life_;
  run([this, life, op = std::move(op)]() -> async::Task<void> {
    std::exception_ptr err;
    try {
      auto t = op();
      co_await t;
    } catch (...) {
      err = std::current_exception();
    }
    if (err && !life->dead) report(err);
  });
}

void AppVm::say(const QString& text) {
  toast.set(text);
  const quint64 seq = ++toastSeq_;
  auto life = life_;
  run([this, life, seq]() -> async::Task<void> {
    co_await async::sleep(2300);
    if (life->dead) co_return;
    // A newer text, the same words said again included, keeps its own time.
    if (seq == toastSeq_) toast.set(std::nullopt);
  });
}

}  // namespace core

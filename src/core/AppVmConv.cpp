// One state per conversation, opening and closing, and deep links.
#include <QStringDecoder>

#include "core/AppVm.h"
#include "core/Tabs.h"

namespace core {

// The general chat lives outside `convs`; every other conversation gets its state on first
// request, so the result for those is never null. Once `dropSession()` has cleared the map, the
// same key yields a fresh, empty state.
std::shared_ptr<ConvState> AppVm::st(const Conv& c) {
  if (c.isGeneral()) return general;
  auto& slot = convs[c.key()];
  if (!slot) slot = std::make_shared<ConvState>();
  return slot;
}

// The selection and tab change at once; the poll and the list reload follow in the background.
void AppVm::open(const Conv& c) {
  // An id that names no conversation opens nothing (and asks the server nothing).
  if (!c.isGeneral() && c.base().isEmpty()) return;
  cur.set(c);
  tab.set(tabs::chats);
  run([this, c]() -> async::Task<void> {
    std::exception_ptr err;
    try {
      auto p = pollConv(c);
      co_await p;
      // Reached only when the poll succeeded, so a failed load leaves the general chat unmarked.
      if (c.isGeneral()) markSeenG();
      auto t = loadThreads();
      co_await t;
    } catch (...) {
      err = std::current_exception();
    }
    if (!err) co_return;
    try {
      std::rethrow_exception(err);
    } catch (const AuthError&) {
      dropSession();
    } catch (const async::Cancelled&) {
    } catch (const ApiError& e) {
      // A conversation that never loaded shows its failure in place.
      if (st(c)->failed().isEmpty()) say(e.message);
    } catch (...) {
      if (st(c)->failed().isEmpty()) say(QStringLiteral("Нет связи"));
    }
  });
}

// Errors from the list reload end here, an `AuthError` included, so closing a conversation does
// not sign the user out.
void AppVm::close() {
  cur.set(std::nullopt);
  run([this]() -> async::Task<void> {
    try {
      auto t = loadThreads();
      co_await t;
    } catch (...) {
    }
  });
}

void AppVm::deeplink(const QString& link) {
  if (authed() && me()) {
    openHash(link);
    return;
  }
  // There is one slot: a second link arriving before the boot ends replaces the first.
  // `bootTask()` opens it.
  pendingHash = link;
}

// Escapes are gathered as bytes and decoded together, since one character may span several:
// "%D0%9F" becomes D0 9F, then "П". A cut-off or non-hex escape, or invalid UTF-8, gives nullopt.
std::optional<QString> pctDecode(const QString& s) {
  QByteArray bytes;
  const QByteArray utf8 = s.toUtf8();
  bytes.reserve(utf8.size());
  auto hex = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const char ch = utf8[i];
    if (ch != '%') {
      bytes.append(ch);
      continue;
    }
    // Both digits must exist: "%4" fails (0 + 2 >= 2), "%41" passes.
    if (i + 2 >= utf8.size()) return std::nullopt;
    const int hi = hex(utf8[i + 1]);
    const int lo = hex(utf8[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.append(char(hi * 16 + lo));
    i += 2;
  }
  // Stateless makes a sequence cut short at the end an error instead of input held for a later
  // call.
  QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString out = dec.decode(bytes);
  if (dec.hasError()) return std::nullopt;
  return out;
}

// Takes a whole link or a bare fragment: "x#dm=a%20b" opens the dm with key "a b". Unknown
// fragments do nothing.
void AppVm::openHash(const QString& link) {
  const qsizetype hash = link.indexOf(u'#');
  const QString frag = hash < 0 ? link : link.mid(hash + 1);
  // Text that cannot be decoded is used as it stands, so "dm=50%" gives the key "50%".
  auto decoded = [](const QString& rest) { return pctDecode(rest).value_or(rest); };

  if (frag.startsWith(u"dm=")) {
    const QString key = decoded(frag.mid(3));
    if (!key.isEmpty()) open(Conv::dm(key));
  } else if (frag.startsWith(u"grp=")) {
    const QString id = decoded(frag.mid(4));
    if (!id.isEmpty()) open(Conv::grp(id));
  } else if (frag == u"general") {
    open(Conv::general());
  } else if (frag.startsWith(u"@")) {
    if (frag.size() > 1) openProfile(frag);
  } else if (frag.startsWith(u"ch=")) {
    const QString ch = decoded(frag.mid(3));
    if (ch.isEmpty()) return;
    cur.set(std::nullopt);
    profilePub.set(std::nullopt);
    profile.set(std::nullopt);
    tab.set(tabs::channels);
    openChannel.set(ch);
  }
}

}  // namespace core

// What makes the demo feel inhabited: people read, type and answer a few
// seconds after the user writes to them, and the weather bot answers at once.
#include "State.h"

#include <QRegularExpression>

namespace standin {

namespace {

const QStringList kGenericReplies{
    QStringLiteral("Ага, понял 👍"),
    QStringLiteral("Интересно! Расскажи подробнее"),
    QStringLiteral("Сейчас не могу говорить, наберу вечером"),
    QStringLiteral("Ха-ха, точно 😄"),
    QStringLiteral("Согласен(на) на все сто"),
    QStringLiteral("Давай обсудим завтра?"),
    QStringLiteral("Отлично, договорились!"),
    QStringLiteral("Хм, надо подумать 🤔"),
};

// Turns a key back into a conversation. Delayed callbacks keep the key and call this when they
// run, because the conversation may be gone by then; null means it no longer exists or the prefix
// is unknown.
Conv* byKey(State& s, const QString& key) {
  if (key.startsWith(u"g:")) return &s.general;
  if (key.startsWith(u"d:")) {
    auto it = s.dms.find(key.mid(2));
    return it == s.dms.end() ? nullptr : &it->second;
  }
  if (key.startsWith(u"p:")) return s.group(key.mid(2));
  return nullptr;
}

// Goes through the person's own lines, or the shared ones if there are none, and starts over at
// the end. Each call moves the cursor: with eight lines, position 9 gives the second.
QString nextReply(Person& p) {
  const QStringList& pool = p.replies.isEmpty() ? kGenericReplies : p.replies;
  const QString r = pool.at(p.replyAt % pool.size());
  ++p.replyAt;
  return r;
}

// The "d" values are what botCallback() compares against, so rename them in both places. The last
// button has a link and no such value.
QJsonArray weatherKb() {
  return QJsonArray{
      QJsonArray{QJsonObject{{"t", "🔄 Обновить"}, {"d", "refresh"}},
                 QJsonObject{{"t", "📅 На неделю"}, {"d", "week"}}},
      QJsonArray{QJsonObject{{"t", "🏙 Сменить город"}, {"d", "city"}},
                 QJsonObject{{"t", "Карта осадков"}, {"d", "", }, {"u", "https://example.org/radar"}}}};
}

// Each label contains a word botAnswer() looks for once lowercased ("погода", "недел", "помощ"),
// so a label sent as text gets a fitting answer.
QJsonObject weatherRk() {
  return {{"rows", QJsonArray{QJsonArray{"Погода", "На неделю"}, QJsonArray{"Помощь"}}},
          {"once", false},
          {"ph", "Спроси про погоду"}};
}

// The same seed gives the same weather. The temperature runs from −3 to −11: seed 10 gives −4 and
// the third sky.
QString weatherNow(qint64 seed) {
  static const QStringList sky{"☁️ облачно", "🌨 снег", "🌤 переменная облачность", "❄️ ясно, морозно"};
  const int t = -3 - int(seed % 9);
  return QStringLiteral("Москва сейчас: %1°C, %2\nВетер 4 м/с, влажность 81%")
      .arg(t)
      .arg(sky.at(int(seed % sky.size())));
}

}  // namespace

// Decides who reacts to a message and schedules it. Direct chats are handled first, then a group's
// bots, then chance answers from members. The callbacks capture keys and copies, never references
// to the conversation or message, because both may be gone when the delay is over.
void State::reactToSend(Conv& c, const Message& sent, const QString& sender) {
  if (!lively || sent.kind == u"system") return;
  const QString key = c.key();
  const int d = replyDelayMs;

  if (c.t == u'd') {
    const QString peerKey = c.members.value(0) == sender ? c.members.value(1) : c.members.value(0);
    Person* peer = person(peerKey);
    // A block in either direction keeps the peer silent: no answer, no read mark, no typing.
    if (!peer || peer->blocked.contains(sender)) return;
    if (const Person* me = person(sender); me && me->blocked.contains(peerKey)) return;
    if (peer->bot && botTakes(*this, *peer, sent)) return;  // users' own bots queue it
    if (peer->bot) {
      const QString text = sent.text;
      // Bots answer after a fifth of the delay; people read after a third and answer after all of
      // it. At 3000 ms that is 600, 1000 and 3000.
      later(d / 5, [this, key, peerKey, sender, text] {
        Conv* cc = byKey(*this, key);
        const Person* bot = person(peerKey);
        if (cc && bot) botAnswer(*cc, *bot, sender, text);
      });
      return;
    }
    if (peer->seenf == u"long" || peer->seenf == u"month") return;  // they are away for real
    // One answer per burst of messages: a reply already on its way covers the rest.
    if (peer->replyAt < 0) return;
    // The cursor is put aside because the field doubles as the "answer pending" mark while it is
    // −1.
    const int saved = peer->replyAt;
    // Set only after all the early returns above, since nothing but the second callback below
    // clears it.
    peer->replyAt = -1;
    later(d / 3, [this, key, peerKey] {
      Conv* cc = byKey(*this, key);
      Person* p = person(peerKey);
      if (!cc || !p) return;
      p->online = true;
      markRead(*cc, peerKey);
      // Someone on holiday reads the message but isn't shown typing.
      if (p->vac.isEmpty()) setTyping(*cc, peerKey, true);
    });
    later(d, [this, key, peerKey, saved] {
      Person* p = person(peerKey);
      if (!p) return;
      // Restored before the conversation is looked up, so that a deleted chat doesn't leave the
      // person marked as busy for good. nextReply() needs the real cursor too.
      p->replyAt = saved;
      Conv* cc = byKey(*this, key);
      if (!cc) return;
      // The holiday notice doesn't use up a line of the person's replies.
      const QString text =
          p->vac.isEmpty()
              ? nextReply(*p)
              : QStringLiteral("Я в отпуске до %1, отвечу, как вернусь 🌴").arg(p->vac.value("date").toString());
      post(*cc, peerKey, QStringLiteral("text"), text);
    });
    return;
  }

  // A bot of the group answers commands and messages that name it.
  if (c.t == u'p') {
    for (const QString& b : c.bots) {
      const Person* bot = person(b);
      if (!bot) continue;
      // A slash command names no bot in particular, so the first known bot of the group takes it.
      // The return below keeps other bots and members from answering as well.
      const bool named = sent.text.startsWith(u'/') ||
                         (!bot->handle.isEmpty() && sent.text.contains(u'@' + bot->handle, Qt::CaseInsensitive));
      if (!named) continue;
      const QString text = sent.text;
      later(d / 5, [this, key, b, sender, text] {
        Conv* cc = byKey(*this, key);
        const Person* p = person(b);
        // The bot may have been removed from the group during the delay, so its membership is
        // checked again.
        if (cc && p && cc->bots.contains(b)) botAnswer(*cc, *p, sender, text);
      });
      return;
    }
  }

  // Groups answer every second message, the general chat every third, each
  // time from the next online member in turn.
  int& turn = c.t == u'p' ? turnGroup : turnGeneral;
  ++turn;
  // One counter serves all groups together, so the second message may come from a different group
  // than the first.
  if (turn % (c.t == u'p' ? 2 : 3) != 0) return;
  QStringList candidates;
  if (c.t == u'p') {
    for (const auto& k : c.members)
      if (const Person* p = person(k); p && k != sender && !p->bot && !p->official && p->online) candidates << k;
  } else {
    for (const auto& k : order)
      if (const Person* p = person(k); p && k != sender && !p->bot && !p->official && p->online) candidates << k;
  }
  if (candidates.isEmpty()) return;
  const QString who = candidates.at(turn % candidates.size());
  // Copied now, because the message reference doesn't outlive this call.
  const qint64 replyTo = sent.id;
  later(d / 3, [this, key, who] {
    if (Conv* cc = byKey(*this, key)) setTyping(*cc, who, true);
  });
  later(d, [this, key, who, replyTo] {
    Conv* cc = byKey(*this, key);
    Person* p = person(who);
    // The member may have lost access to the conversation during the delay.
    if (!cc || !p || !canSee(*cc, who)) return;
    // If the quoted message has been deleted meanwhile, the answer is posted without a quote.
    post(*cc, who, QStringLiteral("text"), nextReply(*p), {}, cc->find(replyTo) ? replyTo : 0);
  });
}

// The first matching branch wins, so "/start погода" gets the greeting. The text is lowercased
// first, which makes the words match in any case.
void State::botAnswer(Conv& c, const Person& bot, const QString& sender, const QString& text) {
  const QString t = text.trimmed().toLower();
  QJsonObject extra{{"kb", weatherKb()}, {"rk", weatherRk()}};
  QString answer;
  if (t.startsWith(u"/start")) {
    const Person* u = person(sender);
    answer = QStringLiteral("Привет, %1! Я %2 ☀️\nПокажу погоду в твоём городе. Жми кнопки ниже.")
                 .arg(u ? u->display() : QStringLiteral("друг"), bot.display());
  } else if (t.startsWith(u"/pogoda") || t.contains(u"погода")) {
    // The seed is the current minute, so repeated questions within it get the same weather.
    answer = weatherNow(nowS() / 60);
  } else if (t.contains(u"недел")) {
    answer = QStringLiteral("Прогноз на неделю:\nПн −4° 🌨\nВт −6° ☁️\nСр −9° ❄️\nЧт −7° 🌤\nПт −3° 🌨");
  } else if (t.startsWith(u"/help") || t.contains(u"помощ")) {
    answer = QStringLiteral("Команды:\n/pogoda — погода сейчас\n/start — начать сначала\n/help — эта справка");
    // Help comes without the inline buttons but keeps the reply keyboard.
    extra.remove("kb");
  } else {
    answer = QStringLiteral("Не понял 🙃 Напиши «погода» или нажми кнопку.");
  }
  QJsonArray ents;
  // Formatting is added only for words that occur in the answer; an empty result means there is
  // nothing to mark.
  if (const auto e = ent(answer, QStringLiteral("Москва"), "b"); !e.isEmpty()) ents.append(e);
  if (const auto e = ent(answer, QStringLiteral("/pogoda"), "c"); !e.isEmpty()) ents.append(e);
  if (!ents.isEmpty()) extra.insert("ents", ents);
  post(c, bot.pub, QStringLiteral("text"), answer, extra);
}

// Returns the notice to show for a pressed button. An empty string means the answer arrives as a
// message instead.
std::optional<QString> State::botCallback(Conv& c, const Message& m, const QString& data,
                                          const QString& viewer) {
  const Person* bot = person(m.author);
  if (!bot || !bot->bot) return QStringLiteral("Бот не отвечает");
  if (data == u"refresh") {
    if (Message* mm = c.find(m.id)) {
      // The seed changes every seven seconds here, so pressing the button again soon shows
      // different weather.
      mm->text = weatherNow(nowMs() / 1000 / 7);
      QJsonArray ents;
      if (const auto e = ent(mm->text, QStringLiteral("Москва"), "b"); !e.isEmpty()) ents.append(e);
      // Replaces the old formatting even when the new list is empty, since it belonged to the
      // previous text.
      mm->extra.insert("ents", ents);
      mm->edited = true;
      // Comes last, once text, formatting and the edited mark are all in place.
      touch(c, *mm);
    }
    return QStringLiteral("Обновлено");
  }
  if (data == u"week") {
    // The word contains "недел", which leads botAnswer() to the weekly forecast.
    botAnswer(c, *bot, viewer, QStringLiteral("неделя"));
    return QString();
  }
  if (data == u"city") return QStringLiteral("Пока знаю только Москву");
  return QStringLiteral("Кнопка больше не работает");
}

}  // namespace standin

#pragma once
// The public gift pack: the catalogue the app refreshes from. Version "1" is
// the pack the app ships; the stand-in serves version "2" (the rose's picture
// changed to a tea rose, a new gift added), and answers "same" to a client
// that already holds it. With KELVO_STANDIN_GIFTPACK=html it serves a third
// pack that carries its own renderer page ("html"), which the app runs in
// its restricted web profile.
#include <QJsonObject>
#include <optional>

namespace standin {

struct Req;
struct Reply;

// The pack a version asks for: the current one, or {"same": true}.
QJsonObject giftPack(const QString& askedVersion, bool withHtml);
// GET /api/public/gift-pack[?v=...]; nothing for any other path.
std::optional<Reply> giftPackRoute(Req& r);

}  // namespace standin

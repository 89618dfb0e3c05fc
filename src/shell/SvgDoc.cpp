#include "shell/SvgDoc.h"

#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <mutex>

#include "core/Color.h"
#include "shell/SvgDraw.h"

namespace shell {

namespace {

// Deeper elements than this are left out of the tree (the parse still checks
// that the rest is well formed). Real pictures nest a handful of groups; the
// limit keeps the recursive drawing and tear-down of hostile input bounded.
constexpr int kMaxDepth = 64;

std::optional<QString> findIn(const QList<std::pair<QString, QString>>& attrs, QStringView key) {
  for (const auto& [k, v] : attrs)
    if (k == key) return v;
  return std::nullopt;
}

// Receives the reader's events for one parse.
struct SVGParser {
  std::vector<SVGNode*> stack;
  std::unique_ptr<SVGNode> root;
  QHash<QString, SVGGrad> grads;
  std::optional<QString> curGrad;
  int skipped = 0;  // open elements below the depth limit

  void start(QXmlStreamReader& r) {
    if (skipped > 0 || int(stack.size()) >= kMaxDepth) {
      ++skipped;
      return;
    }
    auto node = std::make_unique<SVGNode>();
    node->name = r.qualifiedName().toString();
    const QXmlStreamAttributes xa = r.attributes();
    node->attrs.reserve(xa.size());
    for (const QXmlStreamAttribute& a : xa)
      node->attrs.append({a.qualifiedName().toString(), a.value().toString()});
    if (node->name == u"path") node->path = SVGDraw::parsePath(node->attr(u"d"));
    SVGNode* raw = node.get();
    if (!stack.empty()) {
      stack.back()->children.push_back(std::move(node));
    } else if (!root) {
      root = std::move(node);
    }
    stack.push_back(raw);

    if (raw->name == u"linearGradient" || raw->name == u"radialGradient") {
      if (auto id = raw->find(u"id")) {
        SVGGrad g;
        g.radial = raw->name == u"radialGradient";
        g.a = raw->attrs;
        grads.insert(*id, g);
        curGrad = *id;
      }
    } else if (raw->name == u"stop" && curGrad) {
      auto it = grads.find(*curGrad);
      if (it == grads.end()) return;
      SVGStop s;
      if (auto off = raw->find(u"offset")) {
        if (off->endsWith(u'%'))
          s.offset = readNumber(QStringView(*off).chopped(1)).value_or(0) / 100.0;
        else
          s.offset = readNumber(*off).value_or(0);
      }
      s.color = raw->find(u"stop-color").value_or(QStringLiteral("#000"));
      s.opacity = readNumber(raw->find(u"stop-opacity").value_or(QStringLiteral("1"))).value_or(1);
      it->stops.append(s);
    }
  }

  void end(QXmlStreamReader& r) {
    if (skipped > 0) {
      --skipped;
      return;
    }
    const QStringView name = r.qualifiedName();
    if (name == u"linearGradient" || name == u"radialGradient") curGrad.reset();
    if (!stack.empty()) stack.pop_back();
  }

  void chars(QXmlStreamReader& r) {
    // CDATA sections are not character data for this renderer.
    if (r.isCDATA() || skipped > 0 || stack.empty()) return;
    stack.back()->text += r.text();
  }
};

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// For a decimal already checked against the number grammar that is out of a
// double's range: whether it is too large (rather than too small).
bool overflows(QStringView t) {
  qsizetype i = (t[0] == u'+' || t[0] == u'-') ? 1 : 0;
  qsizetype lead = 0;  // decimal exponent of the first non-zero digit
  bool found = false;
  qsizetype intLen = 0;
  while (i + intLen < t.size() && isDigit(t[i + intLen])) ++intLen;
  for (qsizetype k = 0; k < intLen && !found; ++k)
    if (t[i + k] != u'0') lead = intLen - k - 1, found = true;
  i += intLen;
  if (i < t.size() && t[i] == u'.') {
    ++i;
    for (qsizetype k = 0; i + k < t.size() && isDigit(t[i + k]); ++k)
      if (!found && t[i + k] != u'0') lead = -(k + 1), found = true;
    while (i < t.size() && isDigit(t[i])) ++i;
  }
  if (!found) return false;
  qsizetype exp = 0;
  if (i < t.size()) {  // the exponent
    ++i;
    bool neg = false;
    if (t[i] == u'+' || t[i] == u'-') neg = t[i++] == u'-';
    for (; i < t.size(); ++i) exp = std::min<qsizetype>(exp * 10 + (t[i].unicode() - u'0'), 100000);
    if (neg) exp = -exp;
  }
  return lead + exp > 0;
}

struct Cache {
  std::mutex lock;
  QHash<QString, SVGDocRef> docs;
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

bool SVGNode::has(QStringView key) const { return findIn(attrs, key).has_value(); }
QString SVGNode::attr(QStringView key) const { return findIn(attrs, key).value_or(QString()); }
std::optional<QString> SVGNode::find(QStringView key) const { return findIn(attrs, key); }
std::optional<QString> SVGGrad::attr(QStringView key) const { return findIn(a, key); }

std::optional<double> readNumber(QStringView t) {
  // Grammar: [+-]? (digits [. digits*] | . digits) ([eE] [+-]? digits)?
  const qsizetype n = t.size();
  if (n == 0) return std::nullopt;
  qsizetype i = 0;
  if (t[i] == u'+' || t[i] == u'-') ++i;
  qsizetype intDigits = 0, fracDigits = 0;
  while (i < n && isDigit(t[i])) ++i, ++intDigits;
  if (i < n && t[i] == u'.') {
    ++i;
    while (i < n && isDigit(t[i])) ++i, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return std::nullopt;
  if (i < n && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    qsizetype expDigits = 0;
    while (i < n && isDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;

  // Only ASCII is left. Short numbers (all real ones) go through a stack
  // buffer: this runs for every number of every path, so no allocation.
  if (n < 64) {
    char buf[64];
    const qsizetype from = t[0] == u'+' ? 1 : 0;
    qsizetype len = 0;
    for (qsizetype k = from; k < n; ++k) buf[len++] = char(t[k].unicode());
    double v = 0;
    const auto [end, ec] = std::from_chars(buf, buf + len, v);
    if (ec == std::errc() && end == buf + len && std::isfinite(v)) return v;
    if (ec != std::errc::result_out_of_range) return std::nullopt;
    // Out of range: an underflow is harmless (0), an overflow is no number.
    return overflows(t) ? std::nullopt : std::optional<double>(0.0);
  }
  // The grammar is checked above, so the C-locale reader sees only plain
  // decimals; it reports overflow (an infinity) and underflow (0) as failures.
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (ok && std::isfinite(v)) return v;
  if (v == 0) return 0.0;
  return std::nullopt;
}

QStringList splitList(QStringView text) {
  QStringList out;
  qsizetype start = -1;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool sep = i == text.size() || text[i] == u' ' || text[i] == u',';
    if (sep) {
      if (start >= 0) out.append(text.mid(start, i - start).toString());
      start = -1;
    } else if (start < 0) {
      start = i;
    }
  }
  return out;
}

QColor hexColor(QStringView hex, const QColor& fallback) { return core::colorHex(hex, fallback); }

SVGDocRef parseSvg(const QString& svg) {
  QXmlStreamReader r(svg.toUtf8());
  r.setNamespaceProcessing(false);
  SVGParser p;
  while (!r.atEnd()) {
    switch (r.readNext()) {
      case QXmlStreamReader::StartElement: p.start(r); break;
      case QXmlStreamReader::EndElement: p.end(r); break;
      case QXmlStreamReader::Characters: p.chars(r); break;
      default: break;
    }
  }
  if (r.hasError() || !p.root) return nullptr;

  auto doc = std::make_shared<SVGDoc>();
  if (auto vb = p.root->find(u"viewBox")) {
    QList<double> nums;
    for (const QString& piece : splitList(*vb))
      if (auto v = readNumber(piece)) nums.append(*v);
    if (nums.size() == 4) doc->viewBox = QRectF(nums[0], nums[1], nums[2], nums[3]);
  }
  doc->slice = p.root->attr(u"preserveAspectRatio").contains(u"slice");
  doc->root = std::move(p.root);
  doc->grads = std::move(p.grads);
  return doc;
}

SVGDocRef SVGStore::doc(const QString& svg) {
  Cache& c = cache();
  std::lock_guard g(c.lock);
  auto it = c.docs.constFind(svg);
  if (it != c.docs.constEnd()) return *it;
  SVGDocRef d = parseSvg(svg);
  if (d) c.docs.insert(svg, d);
  return d;
}

qsizetype SVGStore::size() {
  Cache& c = cache();
  std::lock_guard g(c.lock);
  return c.docs.size();
}

void SVGStore::clearForTesting() {
  Cache& c = cache();
  std::lock_guard g(c.lock);
  c.docs.clear();
}

void Style::apply(const SVGNode& n) {
  for (const auto& [k, v] : n.attrs) {
    if (k == u"fill") {
      fill = v;
    } else if (k == u"stroke") {
      stroke = v;
    } else if (k == u"stroke-width") {
      if (auto x = readNumber(v)) sw = *x;
    } else if (k == u"stroke-linecap") {
      cap = v == u"round" ? Cap::Round : v == u"square" ? Cap::Square : Cap::Butt;
    } else if (k == u"stroke-linejoin") {
      join = v == u"round" ? Join::Round : v == u"bevel" ? Join::Bevel : Join::Miter;
    } else if (k == u"fill-opacity") {
      if (auto x = readNumber(v)) fo = *x;
    } else if (k == u"stroke-opacity") {
      if (auto x = readNumber(v)) so = *x;
    }
  }
}

}  // namespace shell

#include "runner/runner_source.h"

#include "core/native_path.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace brivalo {

QString runner_template() {
    QFile file(u":/brivalo/runner/Quenmark.py"_s);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The runner template is missing from the resources");
    return QString::fromUtf8(file.readAll());
}

QString python_string_literal(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        const bool paired = c.isHighSurrogate()
                                ? i + 1 < text.size() && text[i + 1].isLowSurrogate()
                                : c.isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate();
        if (u == u'\\' || u == u'"') {
            out += u'\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            out += u"\\x%1"_s.arg(uint(u), 2, 16, QChar(u'0'));
        } else if (c.isSurrogate() && !paired) { // UTF-8 has no form for it
            out += u"\\u%1"_s.arg(uint(u), 4, 16, QChar(u'0'));
        } else {
            out += c;
        }
    }
    out += u'"';
    return out;
}

namespace {

QString blocks_literal(const BlockList& blocks) {
    QStringList items;
    items.reserve(blocks.size());
    for (const QString& name : blocks)
        items.append(python_string_literal(name));
    return u'[' + items.join(u", "_s) + u']';
}

QString limits_literal(const LimitMap& limits) {
    QStringList items;
    items.reserve(limits.size());
    for (const auto& [name, limit] : limits)
        items.append(python_string_literal(name) + u": "_s +
                     (limit ? python_string_literal(*limit) : u"None"_s));
    return u'{' + items.join(u", "_s) + u'}';
}

} // namespace

QString render_runner_source(const BlockList& gold_blocks, const LimitMap& gold_limits,
                             const QString& target_folder) {
    static const QRegularExpression placeholders(
        u"__GOLD_BLOCKS__|__GOLD_LIMITS__|__TARGET_FOLDER__"_s);
    const QString values[] = {blocks_literal(gold_blocks), limits_literal(gold_limits),
                              python_string_literal(target_folder)};
    const QString source = runner_template();
    // One pass: inserted text is never searched for placeholders again.
    QString out;
    qsizetype copied = 0;
    for (const auto& match : placeholders.globalMatch(source)) {
        out += QStringView(source).mid(copied, match.capturedStart() - copied);
        const QStringView name = match.capturedView();
        out += name == u"__GOLD_BLOCKS__"   ? values[0]
               : name == u"__GOLD_LIMITS__" ? values[1]
                                            : values[2];
        copied = match.capturedEnd();
    }
    out += QStringView(source).mid(copied);
    return out;
}

QString render_runner_source(const BlockList& gold_blocks, const LimitMap& gold_limits,
                             const std::filesystem::path& target_folder) {
    return render_runner_source(gold_blocks, gold_limits, exact_path_text(target_folder));
}

} // namespace brivalo

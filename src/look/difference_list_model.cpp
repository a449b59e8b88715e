#include "look/difference_list_model.h"

#include <QFontMetrics>
#include <QSize>

#include <algorithm>
#include <utility>

namespace brivalo {

namespace {

// The row's length without describing it, its UTF-8 counted for its characters: what varies is
// the block name, the limits and the positions; everything else is less than the constant.
qsizetype estimated_length(const Difference& difference, const LogNames& names) {
    const auto limit = [](const std::optional<QByteArrayView>& l) { return l ? l->size() : 8; };
    return 48 + difference.block.size() + limit(difference.golden_limit) +
           limit(difference.target_limit) + names.golden.size() + names.target.size();
}

} // namespace

DifferenceListModel::DifferenceListModel(DifferenceList list, const QFont& font, QObject* parent)
    : QAbstractListModel(parent), _list(std::move(list)) {
    // Every row is as wide as the widest, so the view sizes one row and scrolls over all.
    const Difference* widest = nullptr;
    qsizetype longest = -1;
    for (const Difference& difference : std::as_const(_list.items)) // shared, not copied
        if (const qsizetype length = estimated_length(difference, _list.names); length > longest)
            longest = length, widest = &difference;
    const QFontMetrics metrics(font);
    _height = metrics.height() + 2;
    if (widest)
        _widest = metrics.horizontalAdvance(describe(*widest, _list.names)) +
                  metrics.averageCharWidth() * 2;
}

int DifferenceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_list.items.size());
}

QVariant DifferenceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _list.items.size())
        return {};
    if (role == Qt::DisplayRole)
        return describe(_list.items[index.row()], _list.names);
    if (role == Qt::SizeHintRole)
        return QSize(_widest, _height);
    return {};
}

QByteArray DifferenceListModel::selected_text(const QItemSelection& selection) const {
    QList<std::pair<int, int>> ranges; // first and last row of each
    ranges.reserve(selection.size());
    for (const QItemSelectionRange& range : selection)
        if (range.isValid() && range.model() == this)
            ranges.append({range.top(), std::min(range.bottom(), int(_list.items.size()) - 1)});
    std::sort(ranges.begin(), ranges.end());
    // Each row once, in order: a range may overlap, or lie within, those before it.
    int next = 0; // the first row that no range before has taken
    for (auto& [top, bottom] : ranges) {
        top = std::max(top, next);
        next = std::max(next, bottom + 1);
    }
    // Room for them all at once, with what the writer asks for beyond the last row: a million
    // rows are a few hundred megabytes, too many to copy again as the text grows.
    qsizetype room = 0, longest = 0;
    for (const auto& [top, bottom] : std::as_const(ranges))
        for (int row = top; row <= bottom; ++row) {
            const qsizetype length = estimated_length(_list.items[row], _list.names);
            room += length + 1;
            longest = std::max(longest, length);
        }
    QByteArray text;
    text.reserve(room + 4 * longest + 160);
    const DifferenceWriter writer(_list.names);
    for (const auto& [top, bottom] : std::as_const(ranges))
        for (int row = top; row <= bottom; ++row) {
            if (!text.isEmpty())
                text += '\n';
            writer.append(text, _list.items[row]);
        }
    return text;
}

} // namespace brivalo

#pragma once

#include "core/verdict.h"

#include <QAbstractListModel>
#include <QFont>
#include <QItemSelection>

namespace brivalo {

// A False verdict's differences as rows of text. Rows are described only when a view shows
// them, so a list of a million opens at once.
class DifferenceListModel final : public QAbstractListModel {
public:
    DifferenceListModel(DifferenceList list, const QFont& font, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const DifferenceList& list() const { return _list; }
    // The selected rows as they are shown, in list order, one a line, in UTF-8; a row selected
    // twice over is there once.
    QByteArray selected_text(const QItemSelection& selection) const;
    // The width in pixels of the widest row, in the font given.
    int widest_row() const { return _widest; }
    int row_height() const { return _height; }

private:
    DifferenceList _list;
    int _widest = 0;
    int _height = 0;
};

} // namespace brivalo

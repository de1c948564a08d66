// SPDX-License-Identifier: GPL-3.0-or-later
#include "memorymodel.h"

#include <QColor>
#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <array>

namespace {

// Two hex digits per byte value, made once: a cell hands out a shared copy.
const QString &byteText(quint8 value)
{
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> made;
        for (int i = 0; i < 256; ++i)
            made[size_t(i)] = QString::number(i, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        return made;
    }();
    return texts[value];
}

// The system's fixed-pitch font. Where the platform names none (offscreen),
// "monospace", which fontconfig resolves to a monospaced family, and the
// typewriter hint for font matchers that do not know that name.
QFont fixedPitchFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!QFontInfo(font).fixedPitch()) {
        font.setFamily(QStringLiteral("monospace"));
        font.setStyleHint(QFont::TypeWriter);
    }
    return font;
}

QChar asciiChar(char byte)
{
    return byte >= 0x20 && byte <= 0x7E ? QLatin1Char(byte) : QLatin1Char('.');
}

} // namespace

MemoryModel::MemoryModel(QObject *parent)
    : QAbstractTableModel(parent), fixedFont(fixedPitchFont()), dimmed(QColor(150, 150, 150)),
      highlight(QColor(255, 176, 176))
{
}

void MemoryModel::setImage(const QByteArray &bytes, const MemoryStretches &namedStretches, int pageSize)
{
    beginResetModel();
    image = bytes;
    named = clippedStretches(namedStretches, bytes.size());
    shownDifferences.clear();
    page = qMax(1, pageSize);
    rows = int((qint64(pageCount()) * page + bytesPerRow - 1) / bytesPerRow);
    endResetModel();
}

void MemoryModel::setDifferences(const MemoryDifferences &differences)
{
    shownDifferences.clear();
    for (const MemoryDifference &d : differences) {
        if (d.address >= 0 && d.address < span())
            shownDifferences.append(d);
    }
    std::stable_sort(
        shownDifferences.begin(), shownDifferences.end(),
        [](const MemoryDifference &a, const MemoryDifference &b) { return a.address < b.address; });
    if (rows > 0)
        emit dataChanged(index(0, FirstByteColumn), index(rows - 1, AsciiColumn - 1),
                         {Qt::ForegroundRole, Qt::BackgroundRole, Qt::ToolTipRole});
}

void MemoryModel::clear()
{
    setImage(QByteArray(), MemoryStretches(), page);
}

int MemoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows;
}

int MemoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : AsciiColumn + 1;
}

QVariant MemoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows)
        return QVariant();
    const int column = index.column();
    const bool byteColumn = column >= FirstByteColumn && column < AsciiColumn;
    const int address = index.row() * bytesPerRow + column - FirstByteColumn;
    switch (role) {
    case Qt::DisplayRole:
        return display(index.row(), column);
    case Qt::ForegroundRole:
        return foreground(index.row(), column);
    case Qt::BackgroundRole:
        return byteColumn && differenceAt(address) ? QVariant(highlight) : QVariant();
    case Qt::ToolTipRole:
        if (const MemoryDifference *d = byteColumn ? differenceAt(address) : nullptr)
            return tr("読み出し%1、期待値%2").arg(byteText(d->read), byteText(d->expected));
        return QVariant();
    case Qt::FontRole:
        return fixedFont;
    case Qt::TextAlignmentRole:
        return byteColumn ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant MemoryModel::display(int row, int column) const
{
    const int rowStart = row * bytesPerRow;
    if (column == AddressColumn)
        return addressText(rowStart, span());
    if (column == AsciiColumn) {
        const int end = qMin(image.size(), rowStart + bytesPerRow);
        QString text;
        text.reserve(bytesPerRow);
        for (int a = rowStart; a < end; ++a)
            text.append(asciiChar(image.at(a)));
        return text;
    }
    const int address = rowStart + column - FirstByteColumn;
    return address < image.size() ? QVariant(byteText(quint8(image.at(address)))) : QVariant();
}

// Dimmed: what the source did not name, and the rows of the last page beyond
// the image's end. A highlighted byte keeps dark text on its light background.
QVariant MemoryModel::foreground(int row, int column) const
{
    const int rowStart = row * bytesPerRow;
    if (column == AddressColumn)
        return rowStart >= image.size() ? QVariant(dimmed) : QVariant();
    if (column == AsciiColumn)
        return anyNamed(rowStart, rowStart + bytesPerRow) ? QVariant() : QVariant(dimmed);
    const int address = rowStart + column - FirstByteColumn;
    if (differenceAt(address))
        return QBrush(Qt::black);
    return isNamed(address) ? QVariant() : QVariant(dimmed);
}

QVariant MemoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        if (section == AddressColumn)
            return tr("アドレス");
        if (section == AsciiColumn)
            return tr("文字");
        return QString::number(section - FirstByteColumn, 16).toUpper();
    case Qt::FontRole:
        return fixedFont;
    case Qt::TextAlignmentRole:
        return section == AddressColumn || section == AsciiColumn ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                                                  : int(Qt::AlignCenter);
    default:
        return QVariant();
    }
}

int MemoryModel::pageCount() const
{
    return int((qint64(image.size()) + page - 1) / page);
}

QModelIndex MemoryModel::indexOf(int address) const
{
    if (address < 0 || address >= span())
        return QModelIndex();
    return index(address / bytesPerRow, FirstByteColumn + address % bytesPerRow);
}

QVector<PageState> MemoryModel::pageStates() const
{
    QVector<PageState> states(pageCount(), PageState::Empty);
    const char *bytes = image.constData();
    for (const MemoryStretch &s : named) {
        for (int a = s.start; a < s.end();) {
            const int p = a / page;
            const int pageEnd = qMin(s.end(), (p + 1) * page);
            if (std::any_of(bytes + a, bytes + pageEnd, [](char c) { return c != char(0xFF); }))
                states[p] = PageState::Data;
            a = pageEnd;
        }
    }
    for (const MemoryDifference &d : shownDifferences) {
        if (d.address / page < states.size())
            states[d.address / page] = PageState::Difference;
    }
    return states;
}

QString MemoryModel::addressText(int address, int span)
{
    const int digits = span > 0x10000 ? 5 : 4;
    return QString::number(address, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

bool MemoryModel::isNamed(int address) const
{
    return anyNamed(address, address + 1);
}

// Whether a named stretch reaches into [from, to): the first stretch that ends
// after from, found by halving since the ends rise with the starts.
bool MemoryModel::anyNamed(int from, int to) const
{
    const auto it = std::lower_bound(named.cbegin(), named.cend(), from,
                                     [](const MemoryStretch &s, int a) { return s.end() <= a; });
    return it != named.cend() && it->start < to;
}

const MemoryDifference *MemoryModel::differenceAt(int address) const
{
    const auto it = std::lower_bound(shownDifferences.cbegin(), shownDifferences.cend(), address,
                                     [](const MemoryDifference &d, int a) { return d.address < a; });
    return it != shownDifferences.cend() && it->address == address ? &*it : nullptr;
}

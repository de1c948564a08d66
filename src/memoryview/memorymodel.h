// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagecomparison.h"
#include "memorystretch.h"
#include "pagestate.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QByteArray>
#include <QFont>
#include <QVector>

// A hex dump of one memory image: a row of 16 bytes after its address, then
// the same bytes as text. Cells are computed when asked for, so setting an
// image of any size costs no more than sorting what names its bytes.
class MemoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int bytesPerRow = 16;
    enum Column { AddressColumn = 0, FirstByteColumn = 1, AsciiColumn = FirstByteColumn + bytesPerRow };

    explicit MemoryModel(QObject *parent = nullptr);

    // bytes: byte 0 at address 0. named: the stretches the source named (the
    // others show dimmed). The rows run to the end of the last page, so that
    // the table and the page map cover the same addresses. Clears the
    // differences.
    void setImage(const QByteArray &bytes, const MemoryStretches &named, int pageSize);
    // Highlights these bytes (any order); addresses outside the rows are left out.
    void setDifferences(const MemoryDifferences &differences);
    void clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int pageSize() const { return page; }
    int pageCount() const;
    // The cell of the byte at address (invalid outside the rows).
    QModelIndex indexOf(int address) const;
    // The highlighted differences, in address order.
    const MemoryDifferences &differences() const { return shownDifferences; }
    // What each page holds, page 0 first.
    QVector<PageState> pageStates() const;
    // An address as the table writes it: four hex digits, five when the
    // memory spans more than 64 KiB.
    static QString addressText(int address, int span);

private:
    int span() const { return rows * bytesPerRow; }
    bool isNamed(int address) const;
    bool anyNamed(int from, int to) const;
    const MemoryDifference *differenceAt(int address) const;
    QVariant display(int row, int column) const;
    QVariant foreground(int row, int column) const;

    QByteArray image;
    MemoryStretches named; // sorted, disjoint, inside the image
    MemoryDifferences shownDifferences;
    int page = 1;
    int rows = 0;
    QFont fixedFont;
    QBrush dimmed;
    QBrush highlight;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagecomparison.h"
#include "memorystretch.h"

#include <QWidget>

class MemoryModel;
class PageMap;
class QLabel;
class QTableView;

// One memory shown as a hex dump: its title, the page map and the table. Made
// to sit in a dock or a tab: its size hints fit a whole row of 16 bytes.
class MemoryView : public QWidget
{
    Q_OBJECT

public:
    explicit MemoryView(QWidget *parent = nullptr);

    // title: what is shown, e.g. "FLASH samples/blink.hex". Clears the differences.
    void showImage(const QString &title, const QByteArray &bytes, const MemoryStretches &named, int pageSize);
    // Highlights the bytes a verification read differently and selects the
    // first of them, scrolled into view.
    void showDifferences(const MemoryDifferences &differences);
    void clear();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void scrollToPage(int page);
    void updateTitle();
    void fitColumns();
    QSize sizeFor(int rows) const;

    QString title;
    MemoryModel *model;
    QLabel *titleLabel;
    PageMap *pageMap;
    QTableView *table;
    int rowWidth = 0; // the columns' widths together
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pagestate.h"

#include <QVector>
#include <QWidget>

// One line of cells, one per page of the shown memory across the width;
// where there are more pages than pixels, neighbouring pages share a cell,
// which shows the heaviest state among them. A click names the cell's first
// page; a tooltip names its pages and their addresses.
class PageMap : public QWidget
{
    Q_OBJECT

public:
    explicit PageMap(QWidget *parent = nullptr);

    void setPages(const QVector<PageState> &states, int pageSize);

    int cellCount() const;
    PageState cellState(int cell) const;
    // The first page of the cell under x, -1 when there is none.
    int pageAt(int x) const;
    static QColor stateColor(PageState state);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void pageClicked(int page);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int firstPage(int cell) const;
    int cellAt(int x) const;
    QString cellToolTip(int cell) const;

    QVector<PageState> pages;
    int pageSize = 1;
};

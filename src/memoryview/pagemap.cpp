// SPDX-License-Identifier: GPL-3.0-or-later
#include "pagemap.h"
#include "memorymodel.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

PageMap::PageMap(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PageMap::setPages(const QVector<PageState> &states, int size)
{
    pages = states;
    pageSize = qMax(1, size);
    update();
}

int PageMap::cellCount() const
{
    return qMin(pages.size(), qMax(1, width()));
}

int PageMap::firstPage(int cell) const
{
    return int(qint64(cell) * pages.size() / cellCount());
}

PageState PageMap::cellState(int cell) const
{
    if (cell < 0 || cell >= cellCount())
        return PageState::Empty;
    const auto first = pages.cbegin() + firstPage(cell);
    const auto last = pages.cbegin() + firstPage(cell + 1);
    return *std::max_element(first, last);
}

int PageMap::cellAt(int x) const
{
    if (pages.isEmpty() || x < 0 || x >= width())
        return -1;
    return int(qint64(x) * cellCount() / width());
}

int PageMap::pageAt(int x) const
{
    const int cell = cellAt(x);
    return cell < 0 ? -1 : firstPage(cell);
}

QColor PageMap::stateColor(PageState state)
{
    switch (state) {
    case PageState::Data:
        return QColor(64, 120, 200);
    case PageState::Difference:
        return QColor(220, 40, 40);
    case PageState::Empty:
        break;
    }
    return QColor(222, 222, 222);
}

QSize PageMap::sizeHint() const
{
    return QSize(256, fontMetrics().height() * 3 / 4);
}

QSize PageMap::minimumSizeHint() const
{
    return QSize(64, fontMetrics().height() * 3 / 4);
}

bool PageMap::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int cell = cellAt(help->pos().x());
        if (cell < 0)
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), cellToolTip(cell), this);
        return true;
    }
    return QWidget::event(event);
}

void PageMap::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int cells = cellCount();
    if (pages.isEmpty()) {
        painter.fillRect(rect(), stateColor(PageState::Empty));
        return;
    }
    // Cells wide enough to tell apart keep a pixel of the background between them.
    const bool gaps = width() / cells >= 6;
    for (int cell = 0; cell < cells; ++cell) {
        const int left = int(qint64(cell) * width() / cells);
        const int right = int(qint64(cell + 1) * width() / cells) - (gaps ? 1 : 0);
        painter.fillRect(left, 0, right - left, height(), stateColor(cellState(cell)));
    }
}

void PageMap::mousePressEvent(QMouseEvent *event)
{
    const int page = event->button() == Qt::LeftButton ? pageAt(event->pos().x()) : -1;
    if (page >= 0)
        emit pageClicked(page);
    QWidget::mousePressEvent(event);
}

QString PageMap::cellToolTip(int cell) const
{
    const int first = firstPage(cell);
    const int last = firstPage(cell + 1) - 1;
    const int span = pages.size() * pageSize;
    const QString from = MemoryModel::addressText(first * pageSize, span);
    const QString to = MemoryModel::addressText((last + 1) * pageSize - 1, span);
    QString text = first == last ? tr("ページ%1 (%2–%3)").arg(first).arg(from, to)
                                 : tr("ページ%1–%2 (%3–%4)").arg(first).arg(last).arg(from, to);
    switch (cellState(cell)) {
    case PageState::Data:
        return text + QLatin1Char('\n') + tr("データあり");
    case PageState::Difference:
        return text + QLatin1Char('\n') + tr("照合で相違あり");
    case PageState::Empty:
        break;
    }
    return text + QLatin1Char('\n') + tr("データなし");
}

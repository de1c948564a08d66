// SPDX-License-Identifier: GPL-3.0-or-later
#include "memoryview.h"
#include "memorymodel.h"
#include "pagemap.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

MemoryView::MemoryView(QWidget *parent)
    : QWidget(parent), model(new MemoryModel(this)), titleLabel(new QLabel(this)), pageMap(new PageMap(this)),
      table(new QTableView(this))
{
    titleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path is cut off rather than widening the dock.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    table->setModel(model);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Sizes come from the font alone: no header measures the rows, which for
    // a large memory would mean thousands of cells before the first paint.
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setHighlightSections(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(titleLabel);
    layout->addWidget(pageMap);
    layout->addWidget(table, 1);

    connect(pageMap, &PageMap::pageClicked, this, &MemoryView::scrollToPage);
    fitColumns();
    updateTitle();
}

void MemoryView::showImage(const QString &newTitle, const QByteArray &bytes, const MemoryStretches &named,
                           int pageSize)
{
    title = newTitle;
    model->setImage(bytes, named, pageSize);
    pageMap->setPages(model->pageStates(), model->pageSize());
    fitColumns();
    updateTitle();
    // The table would lay out its new rows at the next turn of the event
    // loop; a scroll before that (to a difference, to a page) needs the
    // scroll range now.
    table->doItemsLayout();
}

void MemoryView::showDifferences(const MemoryDifferences &differences)
{
    model->setDifferences(differences);
    pageMap->setPages(model->pageStates(), model->pageSize());
    updateTitle();
    if (model->differences().isEmpty())
        return;
    const QModelIndex first = model->indexOf(model->differences().first().address);
    table->setCurrentIndex(first);
    table->scrollTo(first, QAbstractItemView::PositionAtCenter);
}

void MemoryView::clear()
{
    title.clear();
    model->clear();
    pageMap->setPages(QVector<PageState>(), 1);
    updateTitle();
}

void MemoryView::scrollToPage(int page)
{
    const QModelIndex index = model->indexOf(page * model->pageSize());
    if (index.isValid())
        table->scrollTo(index.siblingAtColumn(MemoryModel::AddressColumn), QAbstractItemView::PositionAtTop);
}

void MemoryView::updateTitle()
{
    if (title.isEmpty() && model->rowCount() == 0)
        titleLabel->setText(tr("表示するメモリはありません"));
    else if (model->differences().isEmpty())
        titleLabel->setText(title);
    else
        titleLabel->setText(tr("%1 — 相違%2バイト").arg(title).arg(model->differences().size()));
}

// Widths from the fixed font: two digits per byte, the address's digits or
// the header's word, whichever is wider, and 16 characters of text.
void MemoryView::fitColumns()
{
    const QFontMetrics metrics(model->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>());
    const int pad = metrics.horizontalAdvance(QLatin1Char('0'));
    const int rows = model->rowCount();
    const QString lastAddress = MemoryModel::addressText(qMax(0, rows - 1) * MemoryModel::bytesPerRow,
                                                         rows * MemoryModel::bytesPerRow);
    const QString addressHeader = model->headerData(MemoryModel::AddressColumn, Qt::Horizontal).toString();
    const int addressWidth =
        qMax(metrics.horizontalAdvance(lastAddress), metrics.horizontalAdvance(addressHeader)) + 2 * pad;
    const int byteWidth = metrics.horizontalAdvance(QStringLiteral("00")) + pad;
    const int textWidth =
        metrics.horizontalAdvance(QString(MemoryModel::bytesPerRow, QLatin1Char('W'))) + 2 * pad;

    QHeaderView *header = table->horizontalHeader();
    header->setMinimumSectionSize(1);
    header->resizeSection(MemoryModel::AddressColumn, addressWidth);
    for (int c = MemoryModel::FirstByteColumn; c < MemoryModel::AsciiColumn; ++c)
        header->resizeSection(c, byteWidth);
    header->resizeSection(MemoryModel::AsciiColumn, textWidth);
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
    rowWidth = addressWidth + MemoryModel::bytesPerRow * byteWidth + textWidth;
    updateGeometry();
}

// The whole row, the table's frame and its scroll bar across; the title, the
// map, the header and the given number of rows down.
QSize MemoryView::sizeFor(int rows) const
{
    const QMargins margins = layout()->contentsMargins();
    const int frame = 2 * table->frameWidth();
    const int width =
        margins.left() + margins.right() + frame + rowWidth + table->verticalScrollBar()->sizeHint().width();
    const int height = margins.top() + margins.bottom() + 2 * layout()->spacing() +
                       titleLabel->sizeHint().height() + pageMap->sizeHint().height() + frame +
                       table->horizontalHeader()->sizeHint().height() +
                       rows * table->verticalHeader()->defaultSectionSize();
    return QSize(width, height);
}

QSize MemoryView::sizeHint() const
{
    return sizeFor(16);
}

QSize MemoryView::minimumSizeHint() const
{
    return sizeFor(4);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "memorymodel.h"
#include "memoryview.h"
#include "pagemap.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QToolTip>
#include <QtTest>

// Checks the memory model, the table view on top of it and the page map against small images whose
// texts, dimming and page states can be worked out by hand. The model tests hand an image, its
// named stretches and a page size straight to MemoryModel; the view tests go through MemoryView
// and find its table, label and map as child widgets. Most cases come from data tables, and these
// declarations let the project's own types travel in their columns.
Q_DECLARE_METATYPE(MemoryDifferences)
Q_DECLARE_METATYPE(QVector<PageState>)

namespace {

// 40 bytes in pages of 32: four rows, the last one and a half past the end.
// Bytes 20 to 23 are not named.
QByteArray smallImage()
{
    // The text fills bytes 0 to 10 and the hex bytes 11 to 17, on both sides of the printable
    // range 20 to 7E. From 18 on each byte is a letter given by its address: byte 20 is 41 + 20 =
    // 55 hex, "U", and byte 39 is 41 + 13 = 4E hex, "N".
    QByteArray bytes("Hello, AVR!");
    bytes += QByteArray::fromHex("007F1F207E80FF");
    while (bytes.size() < 40)
        bytes += char(0x41 + bytes.size() % 26);
    return bytes;
}

// Each stretch is a start and a length: 24 to 39 and 0 to 19. The higher one stands first, so the
// expected cells also hold for stretches out of address order.
const MemoryStretches smallNamed{{24, 16}, {0, 20}};

QString cellText(const MemoryModel &model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role).toString();
}

// A cell counts as dimmed when the model gives it a text colour at all; an ordinary cell returns
// an invalid value and keeps the view's colour.
bool isDimmed(const MemoryModel &model, int row, int column)
{
    return model.data(model.index(row, column), Qt::ForegroundRole).isValid();
}

// A page map of 16 pages of 64 bytes: data on pages 0, 5 and 15; page 2
// named but erased (0xFF); page 9 holds bytes no one named; a difference on
// the unnamed page 12.
struct SparseImage {
    QByteArray bytes = QByteArray(1024, char(0xFF));
    // Bytes 330 to 333 lie in page 5 (320 to 383) and 1000 to 1023 in page 15, so a few named
    // bytes are enough to make a page count as data.
    MemoryStretches named{{0, 64}, {128, 64}, {330, 4}, {1000, 24}};
    MemoryDifferences differences{{800, 0x12, 0xFF}};

    SparseImage()
    {
        bytes[10] = 1;
        bytes[332] = 2;
        // 600 / 64 is page 9, outside every named stretch: the page must stay empty although its
        // byte is not FF.
        bytes[600] = 3;
        bytes[1020] = 4;
    }
};

// One state per page, from page 0. Page 12 is a difference because byte 800 / 64 falls there, even
// though nothing on it is named.
const QVector<PageState> sparseStates{
    PageState::Data,       PageState::Empty, PageState::Empty, PageState::Empty,
    PageState::Empty,      PageState::Data,  PageState::Empty, PageState::Empty,
    PageState::Empty,      PageState::Empty, PageState::Empty, PageState::Empty,
    PageState::Difference, PageState::Empty, PageState::Empty, PageState::Data};

} // namespace

class TestMemoryView : public QObject
{
    Q_OBJECT

private slots:
    void cells_data();
    void cells();
    void addressDigits_data();
    void addressDigits();
    void listsDifferences_data();
    void listsDifferences();
    void differencesHighlightedAndFirstSelected();
    void pageStatesOfASparseImage();
    void pageMapCells_data();
    void pageMapCells();
    void clickOnTheMapScrollsToThePage();
    void minimumSizeShowsAWholeRow_data();
    void minimumSizeShowsAWholeRow();
    void clearShowsNothing();
};

void TestMemoryView::cells_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dimmed");

    const int byte0 = MemoryModel::FirstByteColumn;
    const int ascii = MemoryModel::AsciiColumn;
    QTest::newRow("first address") << 0 << 0 << "0000" << false;
    QTest::newRow("address of the row with unnamed bytes") << 1 << 0 << "0010" << false;
    // Row 3 starts at byte 48, beyond the 40 bytes of the image; it exists only because the last
    // page is filled up.
    QTest::newRow("address of the row past the end") << 3 << 0 << "0030" << true;
    QTest::newRow("named byte") << 0 << byte0 + 1 << "65" << false;
    QTest::newRow("named zero") << 0 << byte0 + 11 << "00" << false;
    QTest::newRow("last named before the gap") << 1 << byte0 + 3 << "54" << false;
    // Row 1, fifth byte: 16 + 4 = 20, the first of the gap. Its value is still shown, only dimmed.
    QTest::newRow("unnamed byte") << 1 << byte0 + 4 << "55" << true;
    QTest::newRow("named after the gap") << 1 << byte0 + 8 << "59" << false;
    QTest::newRow("last byte") << 2 << byte0 + 7 << "4E" << false;
    QTest::newRow("past the end in the last row") << 2 << byte0 + 8 << "" << true;
    QTest::newRow("past the end in a whole row") << 3 << byte0 << "" << true;
    QTest::newRow("text: printable as is, the rest as dots") << 0 << ascii << "Hello, AVR!... ~" << false;
    // The text column is not dimmed as a whole when some of its bytes are unnamed. The two dots
    // are the bytes 80 and FF.
    QTest::newRow("text with unnamed bytes") << 1 << ascii << "..STUVWXYZABCDEF" << false;
    QTest::newRow("text of the last row stops at the end") << 2 << ascii << "GHIJKLMN" << false;
    QTest::newRow("text past the end") << 3 << ascii << "" << true;
}

void TestMemoryView::cells()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, dimmed);

    MemoryModel model;
    model.setImage(smallImage(), smallNamed, 32);
    // 40 bytes take two pages of 32, which makes 64 bytes or four rows of 16.
    QCOMPARE(model.rowCount(), 4);
    // The address, 16 bytes and the text.
    QCOMPARE(model.columnCount(), 18);
    QCOMPARE(cellText(model, row, column), text);
    QCOMPARE(isDimmed(model, row, column), dimmed);
    // QFontInfo describes the font really used, not just the one asked for.
    QVERIFY(QFontInfo(model.data(model.index(row, column), Qt::FontRole).value<QFont>()).fixedPitch());
}

void TestMemoryView::addressDigits_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("address");

    QTest::newRow("64 KiB: first row") << 0x10000 << 0 << "0000";
    QTest::newRow("64 KiB: last row") << 0x10000 << 0xFFF << "FFF0";
    // Filled up to whole pages of 256, the image ends at FFFF, so four digits still do.
    QTest::newRow("64 KiB less a few bytes: last row") << 0xFFFA << 0xFFF << "FFF0";
    // The last address now needs five digits, and the first row takes the same width.
    QTest::newRow("a byte more: first row") << 0x10001 << 0 << "00000";
    QTest::newRow("a byte more: the byte's row") << 0x10001 << 0x1000 << "10000";
    QTest::newRow("128 KiB: last row") << 0x20000 << 0x1FFF << "1FFF0";
}

void TestMemoryView::addressDigits()
{
    QFETCH(int, size);
    QFETCH(int, row);
    QFETCH(QString, address);

    MemoryModel model;
    model.setImage(QByteArray(size, '\0'), {{0, size}}, 256);
    QCOMPARE(cellText(model, row, MemoryModel::AddressColumn), address);
}

void TestMemoryView::listsDifferences_data()
{
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QByteArray>("reference");
    QTest::addColumn<MemoryDifferences>("differences");

    // The lengths are given because a QByteArray made from a bare literal would stop at the first
    // zero byte.
    QTest::newRow("equal") << QByteArray("\x01\x02", 2) << QByteArray("\x01\x02", 2) << MemoryDifferences();
    // Each entry holds the address, the byte read and the byte expected.
    QTest::newRow("two bytes") << QByteArray("\x01\x02\x03\x04", 4) << QByteArray("\x01\x22\x03\x44", 4)
                               << MemoryDifferences{{1, 0x02, 0x22}, {3, 0x04, 0x44}};
    // Byte 1 is missing from the read but expected as 0, so it is no difference; byte 2 compares 0
    // with 5 and is listed.
    QTest::newRow("read shorter: the rest compares as 0")
        << QByteArray("\x01", 1) << QByteArray("\x01\x00\x05", 3) << MemoryDifferences{{2, 0x00, 0x05}};
    QTest::newRow("read longer: the rest is not compared")
        << QByteArray("\x01\x02\x03", 3) << QByteArray("\x01", 1) << MemoryDifferences();
}

void TestMemoryView::listsDifferences()
{
    QFETCH(QByteArray, read);
    QFETCH(QByteArray, reference);
    QFETCH(MemoryDifferences, differences);

    QCOMPARE(memoryDifferences(read, reference), differences);
}

void TestMemoryView::differencesHighlightedAndFirstSelected()
{
    MemoryView view;
    view.resize(view.sizeHint());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *table = view.findChild<QTableView *>();
    auto *model = qobject_cast<MemoryModel *>(table->model());
    const QByteArray bytes(4096, '\x5A');
    view.showImage(QStringLiteral("FLASH test.hex"), bytes, {{0, 4096}}, 128);
    // The addresses are out of order and 99999 lies past the 4096 bytes: two differences must
    // remain, and the lower one, 3000, must be selected although it comes second.
    view.showDifferences({{3500, 0x12, 0x5A}, {3000, 0xAB, 0x5A}, {99999, 0, 0}});

    QCOMPARE(model->differences().size(), 2);
    const QModelIndex first = model->indexOf(3000);
    QVERIFY(model->data(first, Qt::BackgroundRole).isValid());
    QVERIFY(model->data(model->indexOf(3500), Qt::BackgroundRole).isValid());
    QVERIFY(!model->data(model->indexOf(3001), Qt::BackgroundRole).isValid());
    QVERIFY(!model->data(model->indexOf(2999), Qt::BackgroundRole).isValid());
    QCOMPARE(cellText(*model, first.row(), first.column(), Qt::ToolTipRole),
             QStringLiteral("読み出しAB、期待値5A"));
    QVERIFY(cellText(*model, first.row(), first.column() + 1, Qt::ToolTipRole).isEmpty());

    QCOMPARE(table->currentIndex(), first);
    QCOMPARE(table->selectionModel()->selectedIndexes(), QModelIndexList{first});
    // The selected cell has to be in view as well; byte 3000 is in row 187, so the table must have
    // scrolled.
    QVERIFY(table->viewport()->rect().contains(table->visualRect(first)));
    QVERIFY(table->verticalScrollBar()->value() > 0);
    QCOMPARE(view.findChild<QLabel *>()->text(), QStringLiteral("FLASH test.hex — 相違2バイト"));

    // Showing an image again, even the same one, must drop the differences of the last comparison.
    view.showImage(QStringLiteral("FLASH test.hex"), bytes, {{0, 4096}}, 128);
    QVERIFY(model->differences().isEmpty());
    QVERIFY(!model->data(first, Qt::BackgroundRole).isValid());
}

void TestMemoryView::pageStatesOfASparseImage()
{
    const SparseImage sparse;
    MemoryModel model;
    model.setImage(sparse.bytes, sparse.named, 64);
    model.setDifferences(sparse.differences);
    QCOMPARE(model.pageStates(), sparseStates);
}

void TestMemoryView::pageMapCells_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QVector<PageState>>("cells");

    QTest::newRow("a cell per page") << 160 << sparseStates;
    // Pages 12 to 15 share the last cell; the difference on page 12 wins over the data on page 15.
    QTest::newRow("four pages per cell: the heaviest state wins")
        << 4 << QVector<PageState>{PageState::Data, PageState::Data, PageState::Empty, PageState::Difference};
    // Cells starting at pages 0, 3, 6, 9 and 12 give this row: page 5 falls in the second cell,
    // page 12 in the last.
    QTest::newRow("uneven: 16 pages in 5 cells")
        << 5
        << QVector<PageState>{PageState::Data, PageState::Data, PageState::Empty, PageState::Empty,
                              PageState::Difference};
}

// Looks at the painted pixels in the middle of each cell.
void TestMemoryView::pageMapCells()
{
    QFETCH(int, width);
    QFETCH(QVector<PageState>, cells);

    PageMap map;
    map.resize(width, 10);
    map.setPages(sparseStates, 64);
    QCOMPARE(map.cellCount(), cells.size());
    const QImage image = map.grab().toImage();
    for (int cell = 0; cell < cells.size(); ++cell) {
        QCOMPARE(map.cellState(cell), cells[cell]);
        // The middle between the cell's first and last pixel. With 16 cells on 160 pixels, cell 1
        // covers 10 to 19 and is sampled at 14; at one pixel per cell this is the pixel itself.
        const int x = (cell * width / cells.size() + ((cell + 1) * width / cells.size() - 1)) / 2;
        QCOMPARE(image.pixelColor(x, 5), PageMap::stateColor(cells[cell]));
    }
}

void TestMemoryView::clickOnTheMapScrollsToThePage()
{
    MemoryView view;
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.showImage(QStringLiteral("FLASH"), QByteArray(8192, '\x11'), {{0, 8192}}, 128);
    auto *map = view.findChild<PageMap *>();
    auto *table = view.findChild<QTableView *>();
    QCOMPARE(map->cellCount(), 64);
    QCOMPARE(table->rowAt(0), 0);

    // The middle of cell 40 of 64: on a map 640 pixels wide, (25600 + 320) / 64 = 405, within 400
    // to 409.
    const int x = (40 * map->width() + map->width() / 2) / 64;
    QCOMPARE(map->pageAt(x), 40);
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, QPoint(x, map->height() / 2));
    // Page 40 starts at byte 5120, which is row 320; the click must bring that row to the top.
    QCOMPARE(table->rowAt(0), 40 * 128 / 16);

    // Sent by hand, so the test need not wait for the pointer to rest. Page 40 runs from 5120
    // (1400 hex) over 128 bytes to 147F.
    QHelpEvent help(QEvent::ToolTip, QPoint(x, 1), map->mapToGlobal(QPoint(x, 1)));
    QApplication::sendEvent(map, &help);
    QCOMPARE(QToolTip::text(), QStringLiteral("ページ40 (1400–147F)\nデータあり"));
}

void TestMemoryView::minimumSizeShowsAWholeRow_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("four-digit addresses") << 0x8000;
    QTest::newRow("five-digit addresses") << 0x20000;
}

// At its minimum size, as in a narrow dock, the row of 16 bytes and its text
// fit beside the scroll bar.
void TestMemoryView::minimumSizeShowsAWholeRow()
{
    QFETCH(int, size);

    MemoryView view;
    // The image goes in before the size is asked for, so that the hint can allow for its address
    // digits.
    view.showImage(QStringLiteral("FLASH read 12:03"), QByteArray(size, '\0'), {{0, size}}, 128);
    view.resize(view.minimumSizeHint());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *table = view.findChild<QTableView *>();
    // The vertical bar must be there, otherwise the width it takes away would go untested.
    QVERIFY(table->verticalScrollBar()->isVisible());
    // A maximum of 0 means there is nothing to scroll sideways.
    QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
    QVERIFY(table->viewport()->height() >= 4 * table->rowHeight(0));
    // The last row has the highest address: for 20000 hex bytes it is row 8191, "1FFF0".
    const QString lastAddress = cellText(*qobject_cast<MemoryModel *>(table->model()), size / 16 - 1, 0);
    QVERIFY(table->fontMetrics().horizontalAdvance(lastAddress) < table->columnWidth(0));
}

void TestMemoryView::clearShowsNothing()
{
    MemoryView view;
    view.showImage(QStringLiteral("EEPROM"), QByteArray(64, '\0'), {{0, 64}}, 4);
    // Gives clear a difference to remove besides the rows, the page cells and the title.
    view.showDifferences({{3, 1, 0}});
    view.clear();
    auto *table = view.findChild<QTableView *>();
    QCOMPARE(table->model()->rowCount(), 0);
    QCOMPARE(view.findChild<PageMap *>()->cellCount(), 0);
    QCOMPARE(view.findChild<QLabel *>()->text(), QStringLiteral("表示するメモリはありません"));
}

QTEST_MAIN(TestMemoryView)
#include "tst_memoryview.moc"

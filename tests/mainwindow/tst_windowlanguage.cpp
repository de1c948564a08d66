// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"
#include "messagekind.h"
#include "ui_mainwindow.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDomDocument>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

namespace {

// Kana, kanji, Japanese punctuation and full-width forms.
const QRegularExpression japanese(
    QStringLiteral("[\\x{3000}-\\x{30FF}\\x{3400}-\\x{4DBF}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));

// Every text root and the widgets and actions in it show, hidden ones too,
// each as "objectName: text".
QStringList shownTexts(QWidget *root)
{
    QStringList texts;
    auto add = [&texts](const QObject *object, const QString &text) {
        if (!text.isEmpty())
            texts << object->objectName() + QStringLiteral(": ") + text;
    };
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : qAsConst(widgets)) {
        if (w->isWindow())
            add(w, w->windowTitle());
        add(w, w->toolTip());
        add(w, w->statusTip());
        add(w, w->whatsThis());
        if (auto *label = qobject_cast<QLabel *>(w))
            add(w, label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            add(w, button->text());
        if (auto *group = qobject_cast<QGroupBox *>(w))
            add(w, group->title());
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            add(w, edit->text());
            add(w, edit->placeholderText());
        }
        if (auto *box = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < box->count(); ++i)
                add(w, box->itemText(i));
        }
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(w, tabs->tabText(i));
        }
        if (auto *edit = qobject_cast<QTextEdit *>(w))
            add(w, edit->toPlainText());
    }
    for (const QAction *action : root->findChildren<QAction *>()) {
        add(action, action->text());
        add(action, action->toolTip());
    }
    return texts;
}

// Where w is left uncut by the widgets around it, in its window's
// coordinates; inside a scroll area only the sides count, since the area
// scrolls its content up and down.
QRect uncutPart(const QWidget *w, bool *scrolled)
{
    const QWidget *window = w->window();
    QRect part(w->mapTo(window, QPoint(0, 0)), w->size());
    *scrolled = false;
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        const QRect around(p->mapTo(window, QPoint(0, 0)), p->size());
        if (qobject_cast<const QScrollArea *>(p->parentWidget())) {
            *scrolled = true;
            part.setLeft(qMax(part.left(), around.left()));
            part.setRight(qMin(part.right(), around.right()));
        } else if (!*scrolled) {
            part &= around;
        }
    }
    return part;
}

// The labels, buttons and combo boxes of root that cannot show their whole
// text: smaller than their size hint (a combo box: narrower than its field
// needs for the current item), or cut by what holds them; in a scroll area
// only when scrolledToo.
QStringList cutTexts(QWidget *root, bool scrolledToo = true)
{
    QStringList cut;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        const auto *label = qobject_cast<QLabel *>(w);
        const auto *button = qobject_cast<QAbstractButton *>(w);
        const auto *box = qobject_cast<QComboBox *>(w);
        if ((!label && !button && !box) || !w->isVisibleTo(root))
            continue;
        const QString text = label ? label->text() : button ? button->text() : box->currentText();
        if (text.isEmpty())
            continue;
        QSize needed = w->sizeHint();
        if (box) {
            // The field the current item is drawn in.
            QStyleOptionComboBox option;
            option.initFrom(box);
            option.editable = box->isEditable();
            const QRect field =
                box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
            needed = QSize(box->width() - field.width() + box->fontMetrics().horizontalAdvance(text), 0);
        }
        if (label && label->wordWrap())
            needed.setHeight(label->heightForWidth(w->width()));
        // A button the form holds narrower than the style's minimum ("...")
        // needs only its text's room.
        if (button && w->maximumWidth() < needed.width())
            needed.setWidth(w->fontMetrics().horizontalAdvance(text) +
                            2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin));
        bool scrolled = false;
        const QRect part = uncutPart(w, &scrolled);
        if (scrolled && !scrolledToo)
            continue;
        const QSize shown(qMin(w->width(), part.width()),
                          scrolled ? w->height() : qMin(w->height(), part.height()));
        if (shown.width() < needed.width() || shown.height() < needed.height())
            cut << QStringLiteral("%1 \"%2\": %3x%4 shown, %5x%6 needed")
                       .arg(w->objectName(), text)
                       .arg(shown.width())
                       .arg(shown.height())
                       .arg(needed.width())
                       .arg(needed.height());
    }
    return cut;
}

struct FormText {
    QString name;     // the widget, action or tab page
    QString property; // text, title, windowTitle, or tab for a page's title
    QString text;
};

// The translated texts a designer form gives its widgets, actions and tab pages.
QVector<FormText> formTexts(const QString &path)
{
    QVector<FormText> texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    QDomDocument document;
    document.setContent(&file);
    QVector<QDomElement> elements{document.documentElement()};
    while (!elements.isEmpty()) {
        const QDomElement element = elements.takeLast();
        for (QDomElement child = element.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement())
            elements.append(child);
        const bool property = element.tagName() == QLatin1String("property");
        if (!property && element.tagName() != QLatin1String("attribute"))
            continue;
        const QDomElement string = element.firstChildElement(QStringLiteral("string"));
        if (string.isNull() || string.text().isEmpty() || string.attribute(QStringLiteral("notr")) == "true")
            continue;
        texts.append({element.parentNode().toElement().attribute(QStringLiteral("name")),
                      property ? element.attribute(QStringLiteral("name")) : QStringLiteral("tab"),
                      string.text()});
    }
    return texts;
}

// What root shows for a form text, by the widget's name.
QString liveText(QWidget *root, const FormText &form)
{
    QObject *object = root->objectName() == form.name ? root : root->findChild<QObject *>(form.name);
    if (!object)
        return QStringLiteral("(no %1)").arg(form.name);
    if (form.property != QLatin1String("tab"))
        return object->property(form.property.toLatin1().constData()).toString();
    auto *page = qobject_cast<QWidget *>(object);
    for (QWidget *p = page->parentWidget(); p; p = p->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(p))
            return tabs->tabText(tabs->indexOf(page));
    }
    return QString();
}

} // namespace

// The window, its settings dialog and its about box speak the chosen
// language through and through, and show every text whole in either.
class TestWindowLanguage : public QObject, public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formTextsInTheChosenLanguage_data();
    void formTextsInTheChosenLanguage();
    void writeWithVerificationTold_data();
    void writeWithVerificationTold();
    void englishLeavesNoJapanese();
    void textsFit_data();
    void textsFit();

private:
    // The story of the README: a write of the sample with verification and a fuse read.
    void writeAndReadFuses();
    // The settings dialog and the about box, each handed to look while it is open.
    void lookAtDialogs(const std::function<void(QDialog *)> &look);
};

void TestWindowLanguage::initTestCase()
{
    setUpProcess();
}

void TestWindowLanguage::init()
{
    setUpTest();
}

void TestWindowLanguage::cleanup()
{
    tearDownTest();
    setLanguage(QStringLiteral("ja"));
}

void TestWindowLanguage::writeAndReadFuses()
{
    ui()->edtFlashWrite->setText(QStringLiteral(KIPLO_SAMPLE_HEX));
    ui()->chkVerify->setChecked(true);
    click(ui()->btnWrite);
    QTRY_VERIFY_WITH_TIMEOUT(ui()->btnWrite->isEnabled(), 60000);
    click(ui()->btnReadFuse);
}

void TestWindowLanguage::lookAtDialogs(const std::function<void(QDialog *)> &look)
{
    handleDialogs([look](QDialog *dialog) {
        look(dialog);
        dialog->reject();
    });
    ui()->actionConfig->trigger();
    ui()->actionAbout->trigger();
}

void TestWindowLanguage::formTextsInTheChosenLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("ja") << "ja";
    QTest::newRow("en") << "en";
}

// In Japanese every text of the forms is shown as the form writes it; in
// English none is.
void TestWindowLanguage::formTextsInTheChosenLanguage()
{
    QFETCH(QString, language);
    setLanguage(language);
    writeIni({{"config/connectonboot", false}});
    open();
    const QString forms = QStringLiteral(KIPLO_SOURCES);
    const QVector<FormText> windowForm = formTexts(forms + QStringLiteral("/ui/mainwindow.ui"));
    const QVector<FormText> dialogForm = formTexts(forms + QStringLiteral("/settings/configdialog.ui"));
    QVERIFY(windowForm.size() > 20);
    QVERIFY(dialogForm.size() > 20);
    QStringList differing;
    auto compare = [&](QWidget *root, const QVector<FormText> &form) {
        for (const FormText &text : form) {
            const QString shown = liveText(root, text);
            if ((shown == text.text) != (language == QLatin1String("ja")))
                differing << text.name + QLatin1Char('.') + text.property + QStringLiteral(": ") + shown;
        }
    };
    compare(window.data(), windowForm);
    bool dialogSeen = false;
    handleDialogs([&](QDialog *dialog) {
        if (dialog->objectName() == QLatin1String("ConfigDialog")) {
            compare(dialog, dialogForm);
            dialogSeen = true;
        }
        dialog->reject();
    });
    ui()->actionConfig->trigger();
    QVERIFY(dialogSeen);
    QVERIFY2(differing.isEmpty(), qPrintable(differing.join(QLatin1Char('\n'))));
}

void TestWindowLanguage::writeWithVerificationTold_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("bit7");
    QTest::addColumn<QString>("method");

    const QString sample = QStringLiteral(KIPLO_SAMPLE_HEX);
    QTest::newRow("ja") << "ja"
                        << QStringList{"COMポートを開きました。 SIM 115200bps",
                                       "Bridge version:3",
                                       "ターゲット識標1E950F",
                                       "発振器校正値 8F",
                                       "Flash204バイトを書き込みます。",
                                       "照合成功。" + sample,
                                       "ヒューズを読み込みました。"}
                        << "ヒューズ下位"
                        << "7: クロック分周初期値 (1:1/1, 0:1/8)"
                        << "調歩同期";
    QTest::newRow("en") << "en"
                        << QStringList{"Serial port opened. SIM 115200bps",
                                       "Bridge version:3",
                                       "Target signature: 1E950F",
                                       "Oscillator calibration: 8F",
                                       "Writing 204 bytes of flash.",
                                       "Verify OK: " + sample,
                                       "Fuses read."}
                        << "Low fuse"
                        << "7: Initial clock division (1: 1/1, 0: 1/8)"
                        << "Asynchronous (bridge)";
}

// The console's lines, the fuse panel and the settings of the README's story.
void TestWindowLanguage::writeWithVerificationTold()
{
    QFETCH(QString, language);
    QFETCH(QStringList, messages);
    setLanguage(language);
    open();
    writeAndReadFuses();
    QTRY_COMPARE(lines(AppMessage), messages);
    QVERIFY(lines(Error).isEmpty());
    QTEST(fuseBox(7)->text(), "bit7");
    QStringList methods;
    lookAtDialogs([&methods](QDialog *dialog) {
        if (auto *box = dialog->findChild<QComboBox *>(QStringLiteral("cmbSynchMode")))
            methods << box->itemText(0);
    });
    QTEST(methods.value(0), "method");
    QFETCH(QString, caption);
    bool captionShown = false;
    for (const QLabel *label : ui()->scrFuses->findChildren<QLabel *>())
        captionShown = captionShown || label->text() == caption;
    QVERIFY(captionShown);
}

// Every text the window, its settings dialog and its about box hold, after a
// write with verification, a fuse read and a refused write.
void TestWindowLanguage::englishLeavesNoJapanese()
{
    setLanguage(QStringLiteral("en"));
    open();
    writeAndReadFuses();
    QTRY_COMPARE(lines(AppMessage).size(), 7);
    ui()->edtFlashWrite->setText(filePath(QStringLiteral("missing.hex")));
    click(ui()->btnWrite);
    QTRY_COMPARE(lines(Error).size(), 1);

    QStringList texts = shownTexts(window.data());
    int dialogs = 0;
    lookAtDialogs([&](QDialog *dialog) {
        texts += shownTexts(dialog);
        ++dialogs;
    });
    QCOMPARE(dialogs, 2);
    QVERIFY(texts.size() > 100);
    QStringList inJapanese;
    for (const QString &text : qAsConst(texts)) {
        if (text.contains(japanese))
            inJapanese << text;
    }
    QVERIFY2(inJapanese.isEmpty(), qPrintable(inJapanese.join(QLatin1Char('\n'))));
}

void TestWindowLanguage::textsFit_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("ja") << "ja";
    QTest::newRow("en") << "en";
}

// At a first start, with the found chip's bit texts, and in each page of the
// settings dialog and the about box as they open. The test screen is 800
// pixels wide: there the fuse pane scrolls sideways; on a small laptop's
// screen of 1280 its boxes show whole too.
void TestWindowLanguage::textsFit()
{
    QFETCH(QString, language);
    setLanguage(language);
    open();
    // The dialogs are not pushed past the screen's edge either.
    const int screenWidth = window->screen()->availableGeometry().width();
    QStringList cut = cutTexts(window.data(), false);
    fitToScreen(QSize(1280, 800));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(window->width() <= 1280);
    cut += cutTexts(window.data());
    lookAtDialogs([&cut, screenWidth](QDialog *dialog) {
        if (dialog->width() > screenWidth)
            cut << dialog->objectName() + QStringLiteral(" wider than the screen");
        auto *tabs = dialog->findChild<QTabWidget *>();
        for (int page = 0; page < (tabs ? tabs->count() : 1); ++page) {
            if (tabs) {
                tabs->setCurrentIndex(page);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            }
            cut += cutTexts(dialog);
        }
    });
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestWindowLanguage)
#include "tst_windowlanguage.moc"

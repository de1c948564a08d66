// SPDX-License-Identifier: GPL-3.0-or-later
#include "functionbutton.h"
#include "kiplo.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

using Emitted = QList<int>; // the states emitted, in order

Emitted statesOf(const QSignalSpy &spy, int number)
{
    Emitted states;
    for (const QList<QVariant> &call : spy) {
        if (call.at(0).toInt() != number)
            return {-1};
        states << call.at(1).toInt();
    }
    return states;
}

QString styleFor(int r1, int g1, int b1, int r2, int g2, int b2)
{
    return QStringLiteral(
               "QPushButton{width:24px; height:24px; border: 3px solid darkgray; border-style: outset;} "
               "QPushButton:pressed{border-style:inset;}"
               "QPushButton{background-color:rgb(%1,%2,%3);color:white;} "
               "QPushButton:pressed{background-color:rgb(%4,%5,%6); color:white;}")
        .arg(r1)
        .arg(g1)
        .arg(b1)
        .arg(r2)
        .arg(g2)
        .arg(b2);
}

} // namespace

class TestFunctionButton : public QObject
{
    Q_OBJECT

private slots:
    void constructionLooksLikeAHighOutput();
    void mouseDrivesOutputs_data();
    void mouseDrivesOutputs();
    void alternateLatchesAndReleases();
    void inputsShowLevelsAndKeepTheirMode_data();
    void inputsShowLevelsAndKeepTheirMode();
    void disabledPinIsGreyAndDeaf();
};

void TestFunctionButton::constructionLooksLikeAHighOutput()
{
    FunctionButton button(2);
    QCOMPARE(button.number, 2);
    QCOMPARE(button.function, int(PinFunction::Momentary));
    QCOMPARE(button.releasedState, int(PinState::High));
    QCOMPARE(button.pushedState, int(PinState::Low));
    QCOMPARE(button.currentState, int(PinState::High));
    QCOMPARE(button.text(), QString());
    QCOMPARE(button.styleSheet(), styleFor(255, 192, 192, 128, 64, 64));
}

void TestFunctionButton::mouseDrivesOutputs_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("released");
    QTest::addColumn<int>("pushed");
    QTest::addColumn<int>("mouseButton");
    QTest::addColumn<QString>("textBefore");
    QTest::addColumn<Emitted>("onPress");
    QTest::addColumn<QString>("textHeld");
    QTest::addColumn<Emitted>("onRelease");
    QTest::addColumn<QString>("textAfter");

    const int low = PinState::Low;
    const int high = PinState::High;
    QTest::newRow("momentary released High, pushed Low")
        << int(PinFunction::Momentary) << high << low << int(Qt::LeftButton) << "H" << Emitted{low} << "L"
        << Emitted{low, high} << "H";
    QTest::newRow("momentary right click sends only the released state")
        << int(PinFunction::Momentary) << high << low << int(Qt::RightButton) << "H" << Emitted{} << "H"
        << Emitted{high} << "H";
    QTest::newRow("alternate from the defaults")
        << int(PinFunction::Alternate) << low << high << int(Qt::LeftButton) << "L" << Emitted{high} << "H"
        << Emitted{high} << "H";
    QTest::newRow("alternate ignores the right button")
        << int(PinFunction::Alternate) << low << high << int(Qt::RightButton) << "L" << Emitted{} << "L"
        << Emitted{} << "L";
    QTest::newRow("input ignores the mouse")
        << int(PinFunction::Input) << int(PinState::PullUp) << int(PinState::PullUp) << int(Qt::LeftButton)
        << "L" << Emitted{} << "L" << Emitted{} << "L";
    QTest::newRow("link indicator ignores the mouse")
        << int(PinFunction::LinkIndicator) << low << high << int(Qt::LeftButton) << "L" << Emitted{} << "L"
        << Emitted{} << "L";
}

void TestFunctionButton::mouseDrivesOutputs()
{
    QFETCH(int, function);
    QFETCH(int, released);
    QFETCH(int, pushed);
    QFETCH(int, mouseButton);
    QFETCH(QString, textBefore);
    QFETCH(Emitted, onPress);
    QFETCH(QString, textHeld);
    QFETCH(Emitted, onRelease);
    QFETCH(QString, textAfter);

    FunctionButton button(1);
    button.setFunction(function);
    button.setStates(released, pushed);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy spy(&button, &FunctionButton::pinStateChanged);
    QCOMPARE(button.text(), textBefore);

    QTest::mousePress(&button, Qt::MouseButton(mouseButton));
    QCOMPARE(statesOf(spy, 1), onPress);
    QCOMPARE(button.text(), textHeld);
    if (!onPress.isEmpty())
        QCOMPARE(button.currentState, onPress.last());

    QTest::mouseRelease(&button, Qt::MouseButton(mouseButton));
    QCOMPARE(statesOf(spy, 1), onRelease);
    QCOMPARE(button.text(), textAfter);
    if (!onRelease.isEmpty())
        QCOMPARE(button.currentState, onRelease.last());
}

void TestFunctionButton::alternateLatchesAndReleases()
{
    FunctionButton button(3);
    button.setFunction(PinFunction::Alternate);
    button.setStates(PinState::Low, PinState::High);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy spy(&button, &FunctionButton::pinStateChanged);
    QVERIFY(button.isCheckable());
    QCOMPARE(button.styleSheet(), styleFor(128, 64, 64, 255, 192, 192));

    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(button.isChecked());
    QCOMPARE(button.text(), QString("H"));
    QCOMPARE(button.styleSheet(), styleFor(255, 192, 192, 255, 192, 192));
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(!button.isChecked());
    QCOMPARE(button.text(), QString("L"));
    QCOMPARE(statesOf(spy, 3), (Emitted{PinState::High, PinState::Low}));
    QCOMPARE(button.levelForBridge(), int(PinState::Low));

    // New settings start from the released state again.
    QTest::mouseClick(&button, Qt::LeftButton);
    button.setStates(PinState::Low, PinState::High);
    QVERIFY(!button.isChecked());
    QCOMPARE(button.text(), QString("L"));
    QCOMPARE(button.currentState, int(PinState::Low));
}

void TestFunctionButton::inputsShowLevelsAndKeepTheirMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("pull-up") << int(PinState::PullUp);
    QTest::newRow("high impedance") << int(PinState::HiZ);
}

void TestFunctionButton::inputsShowLevelsAndKeepTheirMode()
{
    QFETCH(int, mode);

    FunctionButton button(0);
    button.setFunction(PinFunction::Input);
    QVERIFY(!button.isCheckable());
    QCOMPARE(button.styleSheet(), styleFor(64, 128, 64, 64, 128, 64));
    button.setStates(mode, PinState::High);
    QCOMPARE(button.currentState, mode);
    QCOMPARE(button.pushedState, mode);
    QCOMPARE(button.text(), QString("L"));

    button.setState(PinState::High);
    QCOMPARE(button.text(), QString("H"));
    QCOMPARE(button.styleSheet(), styleFor(192, 255, 192, 192, 255, 192));
    button.setState(PinState::Low);
    QCOMPARE(button.currentState, int(PinState::Low));
    // The level polled is shown; the bridge keeps being sent the mode.
    QCOMPARE(button.levelForBridge(), mode);

    // Outputs are not set from outside.
    FunctionButton output(1);
    output.setFunction(PinFunction::Alternate);
    output.setStates(PinState::Low, PinState::High);
    output.setState(PinState::High);
    QCOMPARE(output.currentState, int(PinState::Low));
    QCOMPARE(output.text(), QString("L"));
}

void TestFunctionButton::disabledPinIsGreyAndDeaf()
{
    FunctionButton button(2);
    button.setFunction(PinFunction::Disabled);
    button.setStates(PinState::High, PinState::Low);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy spy(&button, &FunctionButton::pinStateChanged);
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(spy.isEmpty());
    QCOMPARE(button.text(), QString());
    QVERIFY(!button.isCheckable());
    QCOMPARE(button.styleSheet(), styleFor(160, 160, 160, 160, 160, 160));
    QCOMPARE(button.levelForBridge(), int(PinState::High));
}

QTEST_MAIN(TestFunctionButton)
#include "tst_functionbutton.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QMap>
#include <QPushButton>

// A small square button for one pin of the bridge (PORTB,0 … 3), one modem
// input (DSR, CTS) or the link indicator. An output button drives its pin:
// held down for a momentary pulse or latched on and off, announcing each new
// state with pinStateChanged. An input button shows the level it is given.
// Functions and states are PinFunction and PinState values.
class FunctionButton : public QPushButton
{
    Q_OBJECT

public:
    FunctionButton(int number, QWidget *parent = nullptr);

    void setFunction(int function);
    void setStates(int releasedState, int pushedState);
    // Shows a level; only input buttons and the link indicator take it.
    void setState(int state);
    // What the bridge is sent for this pin: the state shown, except for an
    // input, which keeps its configured mode (HiZ or PullUp) whatever level
    // was last polled, so that a pull-up stays on.
    int levelForBridge() const;
    // Called by a receiver of pinStateChanged that does not pass the change
    // on to the bridge: the button goes back to what it showed before, and a
    // refused press neither latches nor announces its release.
    void refuseChange();

    // Read by the window.
    const int number;
    int function;
    int releasedState;
    int pushedState;
    int currentState;

signals:
    void pinStateChanged(int number, int pinstate);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Shows state and announces it; false, with the button as it was, when a
    // receiver refused it.
    bool changeState(int state);
    void applyColors(int normalState, int pressedState);
    QColor colorOf(int state) const;
    void showState(int state);

    QColor outputHigh;
    QColor outputLow;
    QColor inputHigh;
    QColor inputLow;
    QColor linkHigh;
    QColor linkLow;
    QColor disabledColor;
    QMap<int, QString> stateText;
    bool changeRefused = false;
    // The press now held down was refused: its release is not a change.
    bool pressRefused = false;
};

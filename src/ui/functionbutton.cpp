// SPDX-License-Identifier: GPL-3.0-or-later
#include "functionbutton.h"

#include "kiplo.h"

#include <QMouseEvent>

FunctionButton::FunctionButton(int number, QWidget *parent)
    : QPushButton(parent), number(number), function(PinFunction::Momentary), releasedState(PinState::High),
      pushedState(PinState::Low), currentState(PinState::High), outputHigh(255, 192, 192),
      outputLow(128, 64, 64), inputHigh(192, 255, 192), inputLow(64, 128, 64), linkHigh(192, 192, 255),
      linkLow(64, 64, 128), disabledColor(160, 160, 160)
{
    stateText.insert(PinState::High, QStringLiteral("H"));
    stateText.insert(PinState::Low, QStringLiteral("L"));
    applyColors(PinState::High, PinState::Low);
}

void FunctionButton::setFunction(int newFunction)
{
    function = newFunction;
    switch (function) {
    case PinFunction::Disabled:
        setCheckable(false);
        setText(QString());
        applyColors(currentState, currentState);
        break;
    case PinFunction::Momentary:
        setCheckable(false);
        break;
    case PinFunction::Alternate:
        setCheckable(true);
        break;
    case PinFunction::Input:
        setCheckable(false);
        applyColors(PinState::Low, PinState::Low);
        setText(stateText.value(PinState::Low));
        break;
    case PinFunction::LinkIndicator:
        setCheckable(false);
        applyColors(PinState::Low, PinState::Low);
        setText(QString());
        break;
    default:
        break;
    }
}

void FunctionButton::setStates(int newReleasedState, int newPushedState)
{
    if (function == PinFunction::Input || function == PinFunction::Disabled) {
        releasedState = pushedState = currentState = newReleasedState;
        return;
    }
    pushedState = newPushedState;
    releasedState = newReleasedState;
    applyColors(releasedState, pushedState);
    setText(stateText.value(releasedState));
    currentState = releasedState;
    setChecked(false);
}

void FunctionButton::setState(int state)
{
    if (function != PinFunction::Input && function != PinFunction::LinkIndicator)
        return;
    currentState = state;
    showState(state);
}

int FunctionButton::levelForBridge() const
{
    return function == PinFunction::Input ? releasedState : currentState;
}

void FunctionButton::refuseChange()
{
    changeRefused = true;
}

void FunctionButton::mousePressEvent(QMouseEvent *event)
{
    if (function == PinFunction::Disabled || function == PinFunction::Input ||
        function == PinFunction::LinkIndicator)
        return;
    pressRefused = false;
    const bool output = function == PinFunction::Momentary || function == PinFunction::Alternate;
    if (output && event->button() == Qt::LeftButton) {
        // An alternate button's check state toggles on release, through the
        // ordinary click; a momentary one shows the pushed state while held.
        const bool latched = function == PinFunction::Alternate && isChecked();
        if (!changeState(latched ? releasedState : pushedState)) {
            // Not passed on: the button is not pressed down, so no click follows.
            pressRefused = true;
            return;
        }
    }
    QPushButton::mousePressEvent(event);
}

void FunctionButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (function == PinFunction::Disabled || function == PinFunction::Input)
        return;
    if (pressRefused) {
        pressRefused = false;
        return;
    }
    if (function == PinFunction::Momentary)
        changeState(releasedState);
    QPushButton::mouseReleaseEvent(event);
}

bool FunctionButton::changeState(int state)
{
    const QString textBefore = text();
    const QString styleBefore = styleSheet();
    const int stateBefore = currentState;
    // A momentary button keeps its colours: the pressed look comes from the style.
    if (function == PinFunction::Alternate)
        showState(state);
    else
        setText(stateText.value(state));
    currentState = state;
    changeRefused = false;
    emit pinStateChanged(number, state);
    if (!changeRefused)
        return true;
    changeRefused = false;
    setText(textBefore);
    setStyleSheet(styleBefore);
    currentState = stateBefore;
    return false;
}

void FunctionButton::showState(int state)
{
    applyColors(state, state);
    setText(stateText.value(state));
}

QColor FunctionButton::colorOf(int state) const
{
    switch (function) {
    case PinFunction::Disabled:
        // Grey: not a pin that can be driven or read.
        return disabledColor;
    case PinFunction::Input:
        return state == PinState::High ? inputHigh : inputLow;
    case PinFunction::LinkIndicator:
        return state == PinState::High ? linkHigh : linkLow;
    default:
        if (state == PinState::High)
            return outputHigh;
        return state == PinState::Low ? outputLow : QColor();
    }
}

void FunctionButton::applyColors(int normalState, int pressedState)
{
    const QColor normal = colorOf(normalState);
    const QColor pressed = colorOf(pressedState);
    setStyleSheet(
        QStringLiteral(
            "QPushButton{width:24px; height:24px; border: 3px solid darkgray; border-style: outset;} "
            "QPushButton:pressed{border-style:inset;}") +
        QStringLiteral("QPushButton{background-color:rgb(%1,%2,%3);color:white;} "
                       "QPushButton:pressed{background-color:rgb(%4,%5,%6); color:white;}")
            .arg(normal.red())
            .arg(normal.green())
            .arg(normal.blue())
            .arg(pressed.red())
            .arg(pressed.green())
            .arg(pressed.blue()));
}

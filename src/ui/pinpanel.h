// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "configdata.h"

#include <QObject>

class FunctionButton;
class QGridLayout;
class QLabel;
class QWidget;

// The pin row: the link indicator, the bridge's four pins (PB0 … PB3) and the
// DSR and CTS inputs, each a FunctionButton under its label, configured from
// the settings.
class PinPanel : public QObject
{
    Q_OBJECT

public:
    // Fills grid with the labels (row 0) and the buttons (row 1); the
    // widgets belong to parent.
    PinPanel(QGridLayout *grid, QWidget *parent);

    // Labels, functions and states from the settings.
    void configure(const ConfigData &settings);
    // What the bridge is sent for the four pins: directions (the functions)
    // and levels.
    void functions(int out[4]) const;
    void levels(int out[4]) const;
    // A poll's outcome: the input buttons show their levels, the indicator
    // that the link answered; or that it did not.
    void showLevels(const int states[6]);
    void showLinkLost();

    FunctionButton *button(int pin) const { return buttons[pin]; }
    QLabel *label(int pin) const { return labels[pin]; }
    FunctionButton *linkIndicator() const { return link; }

private:
    FunctionButton *link;
    QLabel *labels[6];
    FunctionButton *buttons[6];
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "pinpanel.h"

#include "functionbutton.h"
#include "kiplo.h"

#include <QGridLayout>
#include <QLabel>

PinPanel::PinPanel(QGridLayout *grid, QWidget *parent) : QObject(parent)
{
    grid->addWidget(new QLabel(QStringLiteral("Link"), parent), 0, 0, Qt::AlignHCenter);
    link = new FunctionButton(PinFunction::LinkIndicator, parent);
    link->setFunction(PinFunction::LinkIndicator);
    grid->addWidget(link, 1, 0, Qt::AlignHCenter);
    const char *names[6] = {"B0", "B1", "B2", "B3", "DSR", "CTS"};
    for (int i = 0; i < 6; ++i) {
        labels[i] = new QLabel(QString::fromLatin1(names[i]), parent);
        grid->addWidget(labels[i], 0, i + 1, Qt::AlignHCenter);
        buttons[i] = new FunctionButton(i, parent);
        grid->addWidget(buttons[i], 1, i + 1, Qt::AlignHCenter);
    }
    buttons[4]->setFunction(PinFunction::Input);
    buttons[5]->setFunction(PinFunction::Input);
}

void PinPanel::configure(const ConfigData &settings)
{
    for (int i = 0; i < 6; ++i)
        labels[i]->setText(settings.value(SettingsKey::pinName(i)).toString());
    for (int p = 0; p < 4; ++p) {
        buttons[p]->setFunction(settings.value(SettingsKey::pinConf(p, 0)).toInt());
        buttons[p]->setStates(settings.value(SettingsKey::pinConf(p, 1)).toInt(),
                              settings.value(SettingsKey::pinConf(p, 2)).toInt());
    }
}

void PinPanel::functions(int out[4]) const
{
    for (int p = 0; p < 4; ++p)
        out[p] = buttons[p]->function;
}

void PinPanel::levels(int out[4]) const
{
    for (int p = 0; p < 4; ++p)
        out[p] = buttons[p]->levelForBridge();
}

void PinPanel::showLevels(const int states[6])
{
    link->setState(PinState::High);
    for (int i = 0; i < 6; ++i) {
        if (buttons[i]->function == PinFunction::Input)
            buttons[i]->setState(states[i]);
    }
}

void PinPanel::showLinkLost()
{
    link->setState(PinState::Low);
}

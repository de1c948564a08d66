// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace Ui {
class VersionDialog;
}

// The small modal box of the about action: the program's name and version.
class VersionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit VersionDialog(QWidget *parent = nullptr);
    ~VersionDialog() override;

    void setVersionText(const QString &text);

private:
    Ui::VersionDialog *ui;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "versiondialog.h"
#include "ui_versiondialog.h"

VersionDialog::VersionDialog(QWidget *parent) : QDialog(parent), ui(new Ui::VersionDialog)
{
    ui->setupUi(this);
    ui->txtVersion->setOpenExternalLinks(true);
}

VersionDialog::~VersionDialog()
{
    delete ui;
}

void VersionDialog::setVersionText(const QString &text)
{
    ui->txtVersion->setText(text);
}

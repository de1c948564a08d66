// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "configdata.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLineEdit;
class QSettings;
class QStringList;
struct MethodInfo;

namespace Ui {
class ConfigDialog;
}

// The modal dialog in which the user edits the settings record; it also holds
// the master copy of that record. Showing loads the widgets from the record,
// OK rebuilds the record from the widgets, Cancel changes nothing.
class ConfigDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigDialog(QWidget *parent = nullptr);
    ~ConfigDialog() override;

    // *warnings (when given) receives a line for each value brought into its bounds.
    void loadConfig(QSettings &settings, QStringList *warnings = nullptr);
    void saveConfig(QSettings &settings);
    ConfigData configData() const;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void onPinFuncActivatedSlot(int index);
    void onMethodActivated();
    void on_btnOKCancel_accepted();
    void on_btnOKCancel_rejected();

private:
    void updatePinRow(QComboBox *functionBox, int index);
    // The chosen method's variants in their box, disabled for a method
    // without.
    void fillVariants();
    // The method and variant the boxes show; the variant box only counts
    // for a method with variants.
    const MethodInfo *chosenMethod() const;
    // The port the box names: an offered port's name, or the text typed.
    QString chosenPort() const;

    ConfigData config;
    // The method the boxes showed before the user's last choice.
    const MethodInfo *shownMethod = nullptr;
    QList<QComboBox *> functionBoxes;
    QList<QComboBox *> initialBoxes;
    QList<QComboBox *> pushedBoxes;
    QList<QLineEdit *> nameEdits;
    Ui::ConfigDialog *ui;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>

// The words both faces say (the session, the image and catalogue messages,
// the methods' names): Messages::tr("tr_...") looks them up in the context
// "Messages" of the translation catalogue.
class Messages
{
    Q_DECLARE_TR_FUNCTIONS(Messages)
};
